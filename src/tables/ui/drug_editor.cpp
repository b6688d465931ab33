/*
 * Builds the drug table window on top of the shared record editor and adds clearing, exporting and
 * a batch renewal of the pinyin initials. The constructor calls two helpers that create the tool
 * row and the input fields, arranges them around the grid, and lists the drugs last. Listing,
 * searching, editing and deleting one row run through inherited actions, which use the overrides
 * here to move values between row, fields and database. Clearing, exporting and renewing start
 * from their own buttons, and each does nothing while the list is empty. A save or a cancel both
 * end in the same state: add mode, with the text fields cleared.
 */
#include "tables/ui/drug_editor.h"

#include "app/session.h"
#include "platform/db/database.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/ui/key_filters.h"
#include "store/audited_rows.h"
#include "store/table_layout.h"
#include "tables/drug_export.h"
#include "tables/drug_rules.h"
#include "tables/ui/editor_widgets.h"
#include "widgets/data_grid.h"
#include "widgets/initials_follower.h"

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

// One entry per line of the label. The spaces at the start of an entry are part of the layout, as
// they line the examples up.
const char *const kInstructions[] = {
    "1、静脉药品只添写名称、规格，不需添写用法用量",
    "   如：药品名称：青霉素针　药品规格：960万",
    "",
    "2、口服及其它药品添写格式：",
    "如：药品名称：阿莫西林片　",
    "　　药品规格：0.25x24",
    "    用法用量：0.5 Tid",
};

// The first unit is the one preselected in a new window, so reordering the list changes the
// default.
const char *const kUnits[] = {"盒", "瓶", "袋", "管", "片", "粒", "支", "克", "毫克", "毫升"};

// Gives one column of a listed row as text, looked up by its Chinese column name; a null value
// comes back as an empty string.
QString text(const LazyRowModel *rows, int row, const char *field) {
    return rows->value(row, QString::fromUtf8(field)).toString();
}

} // namespace

// Column titles may differ from the names in the table: 编码 is shown as 药品编码, while loadFields()
// still reads it as 编码. As the base is constructed before drugs_, the row SQL comes from
// drugEditorListSql() directly.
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
    // The database is looked up at each call, not kept. The explicit this-> is needed because the
    // parameter named session hides the inherited function.
    setListings({[this] { return drugs_.all(this->session().db()); },
                 [this](const QString &typed) { return drugs_.search(this->session().db(), typed); }});
    // Covers only changing and deleting a single drug. Clearing and exporting ask for their own
    // permissions in deleteAll() and exportList().
    setPermissions({Permission::EditDrug, Permission::DeleteDrug});

    auto *body = new QVBoxLayout;
    // toolRow() and, below, fieldGroup() also create the widgets they lay out. Both must run
    // before the tab order and the first focus are set, since those use the members they fill.
    body->addLayout(toolRow());
    auto *middle = new QHBoxLayout;
    middle->addWidget(listGrid(), 1);
    middle->addWidget(fieldGroup());
    body->addLayout(middle, 1);

    instructions_ = new QLabel(this);
    instructions_->setObjectName(QStringLiteral("instructions"));
    QStringList lines;
    for (const char *line : kInstructions)
        lines << QString::fromUtf8(line);
    instructions_->setText(lines.join(QLatin1Char('\n')));
    instructions_->setStyleSheet(QStringLiteral("color: blue;"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Gauge1"));
    // Only a resting scale: renewInitials() replaces the maximum with the number of drugs to be
    // done.
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    // A click on a usage word comes back through this callback with the word's caption.
    usagePanel_ = usagePanel(this, usageAbbreviationRows(), QStringLiteral("常用药品使用方法"),
                             [this](const QString &caption) { addUsage(caption); });
    usagePanel_->setObjectName(QStringLiteral("usage"));
    auto *lower = new QHBoxLayout;
    lower->addWidget(instructions_);
    auto *right = new QVBoxLayout;
    right->addWidget(progress_);
    right->addWidget(usagePanel_);
    lower->addLayout(right, 1);
    body->addLayout(lower);
    setBody(body);

    // Follows the order of typing: name, initials, code, unit, strength, usage, then the buttons.
    // It sets the code after the initials.
    setTabOrder(name_, pinyin_);
    setTabOrder(pinyin_, code_);
    setTabOrder(code_, unit_);
    setTabOrder(unit_, spec_);
    setTabOrder(spec_, howToTake_);
    setTabOrder(howToTake_, saveButton_);
    setTabOrder(saveButton_, cancelButton_);
    setTabOrder(cancelButton_, pinyinButton_);
    setFirstFocus(name_);

    // Qt returns an empty path when it can't determine the documents folder; the home folder then
    // takes its place. setExportFolder() can still replace either.
    exportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (exportFolder_.isEmpty())
        exportFolder_ = QDir::homePath();
    // Needs the listings, the grid and the finished layout, so it stays the last step.
    listAll();
}

// Returns a layout without a parent; the constructor's addLayout() takes it over. The buttons and
// the search box already belong to the window.
QLayout *DrugEditor::toolRow() {
    refreshButton_ =
        editorButton(this, QStringLiteral("刷新"), "BtnListA", QStringLiteral("显示所有药品记录"));
    editButton_ = editorButton(this, QStringLiteral("修改"), "BtnEdit", QStringLiteral("修改当前选中药品"));
    deleteButton_ = editorButton(this, QStringLiteral("删除"), "BtnDel", QStringLiteral("删除当前选中药品"));
    clearAllButton_ = editorButton(this, QStringLiteral("清空"), "btnDelAll");
    exportButton_ = editorButton(this, QStringLiteral("导出"), "BtnAcToEx",
                                 QStringLiteral("将所有药品导出到Excel电子表格中"));
    search_ = fieldEdit(this, "Edt1");
    auto *row = new QHBoxLayout;
    for (QPushButton *b : {refreshButton_, editButton_, deleteButton_, clearAllButton_, exportButton_})
        row->addWidget(b);
    row->addWidget(fieldLabel(this, QStringLiteral("按药品拼音规格检索"), search_, true));
    row->addWidget(search_, 1);

    connect(refreshButton_, &QPushButton::clicked, this, &DrugEditor::listAll);
    // textChanged also fires when code sets or clears the box, not just when the user types, so
    // such changes search too.
    connect(search_, &QLineEdit::textChanged, this, &DrugEditor::search);
    connect(editButton_, &QPushButton::clicked, this, &DrugEditor::editCurrent);
    connect(deleteButton_, &QPushButton::clicked, this, &DrugEditor::deleteCurrent);
    connect(clearAllButton_, &QPushButton::clicked, this, &DrugEditor::deleteAll);
    connect(exportButton_, &QPushButton::clicked, this, &DrugEditor::exportList);
    return row;
}

QWidget *DrugEditor::fieldGroup() {
    // The length limits of the text boxes come from the table's own layout, so a changed column
    // limit reaches the editor without an edit here.
    const TableLayout &t = drugTable();
    auto *group = new QGroupBox(QStringLiteral("添加药品"), this);
    group->setObjectName(QStringLiteral("fieldGroup"));
    name_ = fieldEdit(group, "YPmc", t.column(QStringLiteral("名称")).byteLimit);
    pinyin_ = fieldEdit(group, "Yppy", t.column(QStringLiteral("拼音")).byteLimit);
    code_ = fieldEdit(group, "Ypbm", t.column(QStringLiteral("编码")).byteLimit);
    unit_ = new QComboBox(group);
    unit_->setObjectName(QStringLiteral("dw"));
    // Editable, so a unit outside the list can be typed; NoInsert keeps such a unit from being
    // added to the choices when Enter is pressed.
    unit_->setEditable(true);
    unit_->setInsertPolicy(QComboBox::NoInsert);
    for (const char *unit : kUnits)
        unit_->addItem(QString::fromUtf8(unit));
    unit_->setCurrentIndex(0);
    spec_ = fieldEdit(group, "Ypgh", t.column(QStringLiteral("规格")).byteLimit);
    howToTake_ = fieldEdit(group, "Yfyl", t.column(QStringLiteral("用法")).byteLimit);
    // The casts give the list one element type: the compiler can't settle on a common one for line
    // edits mixed with a combo box.
    for (QWidget *w :
         {static_cast<QWidget *>(name_), static_cast<QWidget *>(pinyin_), static_cast<QWidget *>(code_),
          static_cast<QWidget *>(unit_), static_cast<QWidget *>(spec_), static_cast<QWidget *>(howToTake_)})
        enterMovesToNext(w);
    // Ties the initials box to the name box, so code that sets both should set the name first.
    fillInitialsFromName(name_, pinyin_);

    auto *form = new QFormLayout;
    form->addRow(fieldLabel(group, QStringLiteral("药品名称:"), name_), name_);
    form->addRow(fieldLabel(group, QStringLiteral("药品拼音:"), pinyin_), pinyin_);
    form->addRow(fieldLabel(group, QStringLiteral("药品编码:"), code_), code_);
    form->addRow(fieldLabel(group, QStringLiteral("单位："), unit_), unit_);
    form->addRow(fieldLabel(group, QStringLiteral("药品规格:"), spec_), spec_);
    form->addRow(fieldLabel(group, QStringLiteral("用法用量:"), howToTake_), howToTake_);

    saveButton_ =
        editorButton(group, QStringLiteral("保存(&S)"), "BtnSave", QStringLiteral("保存当前药品信息"));
    cancelButton_ = editorButton(group, QStringLiteral("取消"), "btnCancel",
                                 QStringLiteral("将当前修改操作变成添加操作"));
    pinyinButton_ = editorButton(group, QStringLiteral("批量拼音"), "BtnPy");
    exitButton_ =
        editorButton(group, QStringLiteral("返回(X)"), "btnExit", QStringLiteral("退出当前药品维护窗口"));
    // Keeps the button out of the Tab round while a click can still focus it.
    exitButton_->setFocusPolicy(Qt::ClickFocus);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {saveButton_, cancelButton_, pinyinButton_, exitButton_})
        buttons->addWidget(b);
    form->addRow(buttons);
    group->setLayout(form);

    connect(saveButton_, &QPushButton::clicked, this, &DrugEditor::saveFields);
    connect(cancelButton_, &QPushButton::clicked, this, &DrugEditor::cancelEditing);
    connect(pinyinButton_, &QPushButton::clicked, this, &DrugEditor::renewInitials);
    connect(exitButton_, &QPushButton::clicked, this, &DrugEditor::reject);
    setReturnButton(exitButton_);
    return group;
}

// The initials are set after the name, so the row's stored initials stand, whatever the follower
// wrote when the name changed. The unit goes in with setEditText(), which also takes a unit that
// isn't among the choices.
void DrugEditor::loadFields(int row) {
    const LazyRowModel *rows = list()->rows();
    name_->setText(text(rows, row, "名称"));
    code_->setText(text(rows, row, "编码"));
    spec_->setText(text(rows, row, "规格"));
    howToTake_->setText(text(rows, row, "用法"));
    pinyin_->setText(text(rows, row, "拼音"));
    unit_->setEditText(text(rows, row, "单位"));
}

// Matched by position with initials ahead of the code, unlike the order in loadFields(). The
// values are all strings, so a swap would compile unnoticed. For the unit, currentText() gives
// what stands in the box, typed or chosen.
SaveResult DrugEditor::storeFields(EditMode &mode) {
    return saveDrug(session().db(), mode,
                    {name_->text(), pinyin_->text(), code_->text(), unit_->currentText(), spec_->text(),
                     howToTake_->text()});
}

// The field number is ignored: whichever field a save complains about, the user is sent to the
// name.
void DrugEditor::focusField(int) {
    name_->setFocus();
}

// After a change as after an addition, the editor is back in add mode, so the next save makes a
// new drug.
void DrugEditor::afterSave(const SaveResult &) {
    cancelEditing();
}

// Leaves edit mode before emptying the boxes, so the emptied fields are never tied to the drug
// that was being changed.
void DrugEditor::cancelEditing() {
    startAdding();
    clearFields();
    name_->setFocus();
}

// The name is cleared before the initials, so anything the follower writes in response is cleared
// as well. The unit isn't in the list and keeps its value.
void DrugEditor::clearFields() {
    for (QLineEdit *e : {name_, code_, pinyin_, spec_, howToTake_})
        e->clear();
}

// Uses the listed row, since the input boxes may hold another drug. The strength is named too, as
// it tells apart drugs of the same name.
QString DrugEditor::deleteQuestion(int row) const {
    const LazyRowModel *rows = list()->rows();
    return drugDeleteQuestion(text(rows, row, "名称"), text(rows, row, "规格"));
}

// Passes no deletion of its own, unlike the caution rule editor, and leaves the removal to
// deleteLogged().
void DrugEditor::deleteRow(qint64 key) {
    deleteLogged(session().db(), drugTable(), key);
}

// Joins the word on without a space and at the end, wherever the cursor stands: "0.5 " and "Tid"
// give "0.5 Tid", but "0.5" and "Tid" give "0.5Tid".
void DrugEditor::addUsage(const QString &caption) {
    howToTake_->setText(howToTake_->text() + caption);
}

// The checks run from cheapest to final: an empty list ends it silently, then comes the
// permission, and only a permitted user sees the question. The deletion gets no keys, so drugs
// hidden by a search go too.
void DrugEditor::deleteAll() {
    if (list()->count() == 0)
        return;
    if (!session().allows(this, Permission::DeleteAllDrugs))
        return;
    if (!session().prompter().askBeforeLoss(this, QStringLiteral("询问"),
                                            QStringLiteral("确实要清空所有药品记录吗？")))
        return;
    // A failure returns before the list is cleared and before the notice, so the window never
    // shows an empty table that wasn't emptied.
    try {
        deleteAllDrugs(session().db());
    } catch (const DbError &e) {
        showDatabaseError(e.explained());
        return;
    }
    list()->clear();
    session().prompter().notice(this, QStringLiteral("提示"), QStringLiteral("已经清空所有药品记录 ！"));
}

// Exports the rows the list holds, in their order: after a search that found 12 drugs, those 12
// keys are handed over.
void DrugEditor::exportList() {
    if (list()->count() == 0)
        return;
    if (!session().allows(this, Permission::ExportDrugs))
        return;
    const LazyRowModel *rows = list()->rows();
    // Only the keys are collected. The vector is moved into exportDrugs() below and must not be
    // used after that.
    std::vector<qint64> ids;
    ids.reserve(std::size_t(rows->rowCount()));
    for (int i = 0; i < rows->rowCount(); ++i)
        ids.push_back(rows->keyAt(i));
    const Services &s = session().services();
    // Takes the export folder as it is at this moment, so a setExportFolder() call counts from the
    // next export on.
    ExportGrid grid({s.prompter, s.launcher, s.clock, exportFolder_, this, s.files});
    grid.useListSettings();
    exportDrugs(grid, session().db(), std::move(ids));
}

// The batch gets the database and no keys, so a search in the list doesn't narrow it. The list is
// only tested for being empty.
void DrugEditor::renewInitials() {
    if (list()->count() == 0)
        return;
    const auto progress = [this](qint64 done, qint64 total) {
        // With a maximum of 0 Qt would show a busy bar, so a total of 0 is raised to 1. At 50 of
        // 200 the bar stands at a quarter.
        progress_->setMaximum(int(std::max<qint64>(total, 1)));
        progress_->setValue(int(done));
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
    // Reached only when nothing was thrown; a failure shows the database error and then its own
    // closing message under the same title.
    session().prompter().show(this, {title, Icon::None, QStringLiteral("拼音转换完成"), Ok});
}

} // namespace qm
