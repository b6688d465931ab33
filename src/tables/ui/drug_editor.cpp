#include "tables/ui/drug_editor.h"

#include "app/session.h"
#include "platform/database.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/ui/key_filters.h"
#include "store/audited_rows.h"
#include "store/table_layout.h"
#include "tables/drug_export.h"
#include "tables/drug_rules.h"
#include "tables/ui/editor_widgets.h"
#include "ui/data_grid.h"
#include "ui/initials_follower.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace qm {

namespace {

const char *const kInstructions[] = {
    "1、静脉药品只添写名称、规格，不需添写用法用量",
    "   如：药品名称：青霉素针　药品规格：960万",
    "",
    "2、口服及其它药品添写格式：",
    "如：药品名称：阿莫西林片　",
    "　　药品规格：0.25x24",
    "    用法用量：0.5 Tid",
};

const char *const kUnits[] = {"盒", "瓶", "袋", "管", "片", "粒", "支", "克", "毫克", "毫升"};

QString text(const LazyRowModel *rows, int row, const char *field) {
    return rows->value(row, QString::fromUtf8(field)).toString();
}

} // namespace

DrugEditor::DrugEditor(Session &session, QWidget *parent)
    : RecordEditor(session,
                   {.windowName = "TFrmYPb",
                    .caption = QStringLiteral("药品表维护"),
                    .clientSize = {692, 473},
                    .rowSql = drugEditorListSql().row,
                    .columns = {{QStringLiteral("编码"), QStringLiteral("药品编码"), 62},
                                {QStringLiteral("名称"), QStringLiteral("药品名称"), 94},
                                {QStringLiteral("单位"), {}, 32},
                                {QStringLiteral("规格"), {}, 77},
                                {QStringLiteral("用法"), {}, 94},
                                {QStringLiteral("拼音"), {}, 74}},
                    .gridName = "Ypb",
                    .countText = QStringLiteral(" 列表中共有:%1 种药品"),
                    .countWidth = 345},
                   parent),
      drugs_(drugEditorListSql(), MatchFrom::Anywhere) {
    setListings({[this] { return drugs_.all(this->session().db()); },
                 [this](const QString &typed) { return drugs_.search(this->session().db(), typed); }});
    setPermissions({Permission::EditDrug, Permission::DeleteDrug});

    auto *body = new QVBoxLayout;
    body->addLayout(toolRow());
    auto *middle = new QHBoxLayout;
    middle->addWidget(listGrid(), 1);
    middle->addWidget(fieldGroup());
    body->addLayout(middle, 1);

    instructions = new QLabel(this);
    instructions->setObjectName(QStringLiteral("instructions"));
    QStringList lines;
    for (const char *line : kInstructions)
        lines << QString::fromUtf8(line);
    instructions->setText(lines.join(QLatin1Char('\n')));
    instructions->setStyleSheet(QStringLiteral("color: blue;"));
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    usage = usagePanel(this, usageAbbreviationRows(), QStringLiteral("常用药品使用方法"),
                       [this](const QString &caption) { addUsage(caption); });
    usage->setObjectName(QStringLiteral("usage"));
    auto *lower = new QHBoxLayout;
    lower->addWidget(instructions);
    auto *right = new QVBoxLayout;
    right->addWidget(Gauge1);
    right->addWidget(usage);
    lower->addLayout(right, 1);
    body->addLayout(lower);
    setBody(body);

    setTabOrder(YPmc, Yppy);
    setTabOrder(Yppy, Ypbm);
    setTabOrder(Ypbm, dw);
    setTabOrder(dw, Ypgh);
    setTabOrder(Ypgh, Yfyl);
    setTabOrder(Yfyl, BtnSave);
    setTabOrder(BtnSave, btnCancel);
    setTabOrder(btnCancel, BtnPy);
    setFirstFocus(YPmc);

    exportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (exportFolder_.isEmpty())
        exportFolder_ = QDir::homePath();
    listAll();
}

QLayout *DrugEditor::toolRow() {
    BtnListA = editorButton(this, QStringLiteral("刷新"), "BtnListA", QStringLiteral("显示所有药品记录"));
    BtnEdit = editorButton(this, QStringLiteral("修改"), "BtnEdit", QStringLiteral("修改当前选中药品"));
    BtnDel = editorButton(this, QStringLiteral("删除"), "BtnDel", QStringLiteral("删除当前选中药品"));
    btnDelAll = editorButton(this, QStringLiteral("清空"), "btnDelAll");
    BtnAcToEx = editorButton(this, QStringLiteral("导出"), "BtnAcToEx",
                             QStringLiteral("将所有药品导出到Excel电子表格中"));
    Edt1 = fieldEdit(this, "Edt1");
    auto *row = new QHBoxLayout;
    for (QPushButton *b : {BtnListA, BtnEdit, BtnDel, btnDelAll, BtnAcToEx})
        row->addWidget(b);
    row->addWidget(fieldLabel(this, QStringLiteral("按药品拼音规格检索"), Edt1, true));
    row->addWidget(Edt1, 1);

    connect(BtnListA, &QPushButton::clicked, this, &DrugEditor::listAll);
    connect(Edt1, &QLineEdit::textChanged, this, &DrugEditor::search);
    connect(BtnEdit, &QPushButton::clicked, this, &DrugEditor::editCurrent);
    connect(BtnDel, &QPushButton::clicked, this, &DrugEditor::deleteCurrent);
    connect(btnDelAll, &QPushButton::clicked, this, &DrugEditor::deleteAll);
    connect(BtnAcToEx, &QPushButton::clicked, this, &DrugEditor::exportList);
    return row;
}

QWidget *DrugEditor::fieldGroup() {
    const TableLayout &t = drugTable();
    auto *group = new QGroupBox(QStringLiteral("添加药品"), this);
    group->setObjectName(QStringLiteral("fieldGroup"));
    YPmc = fieldEdit(group, "YPmc", t.column(QStringLiteral("名称")).byteLimit);
    Yppy = fieldEdit(group, "Yppy", t.column(QStringLiteral("拼音")).byteLimit);
    Ypbm = fieldEdit(group, "Ypbm", t.column(QStringLiteral("编码")).byteLimit);
    dw = new QComboBox(group);
    dw->setObjectName(QStringLiteral("dw"));
    dw->setEditable(true);
    dw->setInsertPolicy(QComboBox::NoInsert);
    for (const char *unit : kUnits)
        dw->addItem(QString::fromUtf8(unit));
    dw->setCurrentIndex(0);
    Ypgh = fieldEdit(group, "Ypgh", t.column(QStringLiteral("规格")).byteLimit);
    Yfyl = fieldEdit(group, "Yfyl", t.column(QStringLiteral("用法")).byteLimit);
    for (QWidget *w :
         {static_cast<QWidget *>(YPmc), static_cast<QWidget *>(Yppy), static_cast<QWidget *>(Ypbm),
          static_cast<QWidget *>(dw), static_cast<QWidget *>(Ypgh), static_cast<QWidget *>(Yfyl)})
        enterMovesToNext(w);
    fillInitialsFromName(YPmc, Yppy);

    auto *form = new QFormLayout;
    form->addRow(fieldLabel(group, QStringLiteral("药品名称:"), YPmc), YPmc);
    form->addRow(fieldLabel(group, QStringLiteral("药品拼音:"), Yppy), Yppy);
    form->addRow(fieldLabel(group, QStringLiteral("药品编码:"), Ypbm), Ypbm);
    form->addRow(fieldLabel(group, QStringLiteral("单位："), dw), dw);
    form->addRow(fieldLabel(group, QStringLiteral("药品规格:"), Ypgh), Ypgh);
    form->addRow(fieldLabel(group, QStringLiteral("用法用量:"), Yfyl), Yfyl);

    BtnSave = editorButton(group, QStringLiteral("保存(&S)"), "BtnSave", QStringLiteral("保存当前药品信息"));
    btnCancel = editorButton(group, QStringLiteral("取消"), "btnCancel",
                             QStringLiteral("将当前修改操作变成添加操作"));
    BtnPy = editorButton(group, QStringLiteral("批量拼音"), "BtnPy");
    btnExit =
        editorButton(group, QStringLiteral("返回(X)"), "btnExit", QStringLiteral("退出当前药品维护窗口"));
    btnExit->setFocusPolicy(Qt::ClickFocus);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtnSave, btnCancel, BtnPy, btnExit})
        buttons->addWidget(b);
    form->addRow(buttons);
    group->setLayout(form);

    connect(BtnSave, &QPushButton::clicked, this, &DrugEditor::saveFields);
    connect(btnCancel, &QPushButton::clicked, this, &DrugEditor::cancelEditing);
    connect(BtnPy, &QPushButton::clicked, this, &DrugEditor::renewInitials);
    connect(btnExit, &QPushButton::clicked, this, &DrugEditor::reject);
    setReturnButton(btnExit);
    return group;
}

void DrugEditor::loadFields(int row) {
    const LazyRowModel *rows = list()->rows();
    YPmc->setText(text(rows, row, "名称"));
    Ypbm->setText(text(rows, row, "编码"));
    Ypgh->setText(text(rows, row, "规格"));
    Yfyl->setText(text(rows, row, "用法"));
    Yppy->setText(text(rows, row, "拼音"));
    dw->setEditText(text(rows, row, "单位"));
}

SaveResult DrugEditor::storeFields(EditMode &mode) {
    return saveDrug(
        session().db(), mode,
        {YPmc->text(), Yppy->text(), Ypbm->text(), dw->currentText(), Ypgh->text(), Yfyl->text()});
}

void DrugEditor::focusField(int) {
    YPmc->setFocus();
}

void DrugEditor::afterSave(const SaveResult &) {
    cancelEditing();
}

void DrugEditor::cancelEditing() {
    startAdding();
    clearFields();
    YPmc->setFocus();
}

void DrugEditor::clearFields() {
    for (QLineEdit *e : {YPmc, Ypbm, Yppy, Ypgh, Yfyl})
        e->clear();
}

QString DrugEditor::deleteQuestion(int row) const {
    const LazyRowModel *rows = list()->rows();
    return drugDeleteQuestion(text(rows, row, "名称"), text(rows, row, "规格"));
}

void DrugEditor::deleteRow(qint64 key) {
    deleteLogged(session().db(), drugTable(), key);
}

void DrugEditor::addUsage(const QString &caption) {
    Yfyl->setText(Yfyl->text() + caption);
}

void DrugEditor::deleteAll() {
    if (list()->count() == 0)
        return;
    if (!session().allows(this, Permission::DeleteAllDrugs))
        return;
    if (!session().prompter().askBeforeLoss(this, QStringLiteral("询问"), QStringLiteral("确实要清空所有药品记录吗？")))
        return;
    try {
        deleteAllDrugs(session().db());
    } catch (const DbError &e) {
        showDatabaseError(e.explained());
        return;
    }
    list()->clear();
    session().prompter().notice(this, QStringLiteral("提示"), QStringLiteral("已经清空所有药品记录 ！"));
}

void DrugEditor::exportList() {
    if (list()->count() == 0)
        return;
    if (!session().allows(this, Permission::ExportDrugs))
        return;
    const LazyRowModel *rows = list()->rows();
    std::vector<qint64> ids;
    ids.reserve(std::size_t(rows->rowCount()));
    for (int i = 0; i < rows->rowCount(); ++i)
        ids.push_back(rows->keyAt(i));
    const Services &s = session().services();
    ExportGrid grid({s.prompter, s.launcher, s.clock, exportFolder_, this, s.files});
    grid.useListSettings();
    exportDrugs(grid, session().db(), std::move(ids));
}

void DrugEditor::renewInitials() {
    if (list()->count() == 0)
        return;
    const auto progress = [this](qint64 done, qint64 total) {
        Gauge1->setMaximum(int(std::max<qint64>(total, 1)));
        Gauge1->setValue(int(done));
        // Let the window repaint while the batch runs; the user's keys and clicks wait.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    };
    const QString title = programTitle();
    try {
        renewDrugInitials(session().db(), progress);
    } catch (const DbError &e) {
        // Rolled back: every drug keeps the initials it had.
        showDatabaseError(e.explained());
        session().prompter().show(this, {title, Icon::None, QStringLiteral("拼音转换不成功"), Ok});
        return;
    }
    session().prompter().show(this, {title, Icon::None, QStringLiteral("拼音转换完成"), Ok});
}

} // namespace qm
