#include "tables/ui/formula_editor.h"

#include "app/session.h"
#include "platform/database.h"
#include "platform/line_breaks.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/ui/key_filters.h"
#include "store/audited_rows.h"
#include "store/reference_rows.h"
#include "store/table_layout.h"
#include "tables/formula_rules.h"
#include "tables/ui/editor_widgets.h"
#include "tables/ui/table_editors.h"
#include "ui/click_label.h"
#include "ui/data_grid.h"
#include "ui/initials_follower.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

QString field(const RowList *list, int row, const char *name) {
    return list->rows()->value(row, QString::fromUtf8(name)).toString();
}

} // namespace

FormulaEditor::FormulaEditor(Session &session, QWidget *parent)
    : RecordEditor(session,
                   {.windowName = "TFrmYfb",
                    .caption = QStringLiteral("验方表维护"),
                    .clientSize = {637, 593},
                    .rowSql = formulaEditorListSql().row,
                    .columns = {{QStringLiteral("名称"), QStringLiteral("验方名称"), 112},
                                {QStringLiteral("拼音"), {}, 67},
                                {QStringLiteral("诊断"), {}, 111},
                                {QStringLiteral("验方"), QStringLiteral("验方内容"), 286, CellKind::Memo}},
                    .gridName = "DbGrdYfb",
                    .countText = QStringLiteral(" 验方列表中共有:%1 条记录"),
                    .countWidth = 300},
                   parent),
      formulas_(formulaEditorListSql(), MatchFrom::Anywhere),
      drugs_(drugEditorListSql(), MatchFrom::Anywhere),
      diagnoses_(termEditorListSql(term_kind::Diagnosis), MatchFrom::Start),
      drugList_(new RowList(session.db(), session.prompter(), drugEditorListSql().row,
                            {{QStringLiteral("名称"), QStringLiteral("药品名称"), 87},
                             {QStringLiteral("单位"), {}, 32},
                             {QStringLiteral("规格"), {}, 77},
                             {QStringLiteral("用法"), {}, 137}},
                            "Ypb1", this)),
      pickList_(nullptr) {
    setListings({[this] { return formulas_.all(this->session().db()); },
                 [this](const QString &typed) { return formulas_.search(this->session().db(), typed); }});
    DbGrdYfb = listGrid();
    DbGrdYfb->setToolTip(QStringLiteral("双击进行修改操作"));
    Ypb1 = drugList_->grid();

    auto *body = new QVBoxLayout;
    body->addLayout(toolRow());
    formulaGroup = new QGroupBox(QStringLiteral("验方列表"), this);
    auto *listLayout = new QVBoxLayout(formulaGroup);
    listLayout->addWidget(DbGrdYfb);
    body->addWidget(formulaGroup, 1);
    body->addWidget(composeArea(), 1);
    body->addWidget(usageRows());
    BtnSave = editorButton(this, QStringLiteral("保存(&S)"), "BtnSave", QStringLiteral("保存当前验方"));
    btnExit = editorButton(this, QStringLiteral("返回(X)"), "btnExit", QStringLiteral("退出当前窗口"));
    btnExit->setFocusPolicy(Qt::ClickFocus);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnSave);
    buttons->addWidget(btnExit);
    body->addLayout(buttons);
    buildPickList();
    setBody(body);

    setTabOrder(Yfmc, Yfpy);
    setTabOrder(Yfpy, Zd);
    setTabOrder(Zd, Ypb1);
    setTabOrder(Ypb1, Memo1);
    setTabOrder(Memo1, CB1);
    setTabOrder(CB1, BtnSave);
    setFirstFocus(Yfmc);

    connect(BtnSave, &QPushButton::clicked, this, &FormulaEditor::saveFields);
    connect(btnExit, &QPushButton::clicked, this, &FormulaEditor::reject);
    setReturnButton(btnExit);

    listAll();
    listDrugs();
}

QLayout *FormulaEditor::toolRow() {
    btnListAllRec =
        editorButton(this, QStringLiteral("刷新"), "btnListAllRec", QStringLiteral("显示所有验方"));
    BtnEdit = editorButton(this, QStringLiteral("修改"), "BtnEdit", QStringLiteral("修改当前选中验方"));
    BtnDel = editorButton(this, QStringLiteral("删除"), "BtnDel", QStringLiteral("删除当前选中验方"));
    Edt2 = fieldEdit(this, "Edt2");
    Edt2->setFocusPolicy(Qt::ClickFocus);
    auto *row = new QHBoxLayout;
    for (QPushButton *b : {btnListAllRec, BtnEdit, BtnDel})
        row->addWidget(b);
    row->addWidget(fieldLabel(this, QStringLiteral("按验方拼音、诊断查询:"), Edt2));
    row->addWidget(Edt2, 1);
    connect(btnListAllRec, &QPushButton::clicked, this, &FormulaEditor::listAll);
    connect(Edt2, &QLineEdit::textChanged, this, &FormulaEditor::search);
    connect(BtnEdit, &QPushButton::clicked, this, &FormulaEditor::editCurrent);
    connect(BtnDel, &QPushButton::clicked, this, &FormulaEditor::deleteCurrent);
    return row;
}

QWidget *FormulaEditor::composeArea() {
    composeGroup = new QGroupBox(QStringLiteral("药方编辑"), this);
    composeGroup->setObjectName(QStringLiteral("composeGroup"));
    composeGroup->setStyleSheet(QStringLiteral("QGroupBox { color: blue; font-weight: bold; }"));

    BtnListA = editorButton(composeGroup, QStringLiteral("刷新"), "BtnListA", QStringLiteral("显示所有药品"));
    Edt1 = fieldEdit(composeGroup, "Edt1");
    Edt1->setFocusPolicy(Qt::ClickFocus);
    auto *search = new QHBoxLayout;
    search->addWidget(BtnListA);
    search->addWidget(fieldLabel(composeGroup, QStringLiteral("按药品拼音、规格查询:"), Edt1));
    search->addWidget(Edt1, 1);
    auto *left = new QVBoxLayout;
    left->addLayout(search);
    left->addWidget(Ypb1, 1);

    // A formula's name, initials and diagnosis have no entry limit: a long
    // diagnosis is kept whole.
    Yfmc = fieldEdit(composeGroup, "Yfmc");
    Yfpy = fieldEdit(composeGroup, "Yfpy");
    Zd = fieldEdit(composeGroup, "Zd");
    for (QLineEdit *e : {Yfmc, Yfpy, Zd})
        enterMovesToNext(e);
    fillInitialsFromName(Yfmc, Yfpy);
    lbl2 = new ClickLabel(QStringLiteral("初步诊断:"), composeGroup);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setStyleSheet(QStringLiteral("color: blue;"));
    lbl2->setToolTip(QStringLiteral("单击添加诊断名称"));
    BtnListZd = new QToolButton(composeGroup);
    BtnListZd->setObjectName(QStringLiteral("BtnListZd"));
    BtnListZd->setText(QStringLiteral("…"));
    BtnListZd->setFocusPolicy(Qt::NoFocus);
    lbl1 = new QLabel(QStringLiteral("验方用药:"), composeGroup);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    CB1 = new QCheckBox(QStringLiteral("中药处方"), composeGroup);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->setCursor(Qt::PointingHandCursor);
    Memo1 = new QTextEdit(composeGroup);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAcceptRichText(false);
    Memo1->setTabChangesFocus(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setStyleSheet(QStringLiteral("QTextEdit { color: blue; font-weight: bold; }"));

    auto *diagnosis = new QHBoxLayout;
    diagnosis->addWidget(Zd, 1);
    diagnosis->addWidget(BtnListZd);
    auto *form = new QFormLayout;
    form->addRow(fieldLabel(composeGroup, QStringLiteral("验方名称:"), Yfmc), Yfmc);
    form->addRow(fieldLabel(composeGroup, QStringLiteral("验方拼音:"), Yfpy), Yfpy);
    form->addRow(lbl2, diagnosis);
    auto *memoHead = new QHBoxLayout;
    memoHead->addWidget(lbl1);
    memoHead->addStretch(1);
    memoHead->addWidget(CB1);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(memoHead);
    right->addWidget(Memo1, 1);

    auto *layout = new QHBoxLayout(composeGroup);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    connect(BtnListA, &QPushButton::clicked, this, &FormulaEditor::listDrugs);
    connect(Edt1, &QLineEdit::textChanged, this, &FormulaEditor::searchDrugs);
    connect(Ypb1, &DataGrid::cellClicked, this, &FormulaEditor::addDrug);
    connect(lbl2, &ClickLabel::clicked, this, &FormulaEditor::maintainDiagnoses);
    connect(BtnListZd, &QToolButton::clicked, this, &FormulaEditor::openPickList);
    return composeGroup;
}

QWidget *FormulaEditor::usageRows() {
    QList<QList<UsageLabel>> rows = usageAbbreviationRows().mid(0, 2);
    QList<UsageLabel> abbreviations = rows[0] + rows[1];
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto insert = [this](const QString &caption) { insertUsage(caption); };
    layout->addWidget(usagePanel(box, {abbreviations}, QStringLiteral("药品使用方法"), insert));
    layout->addWidget(usagePanel(box, {usagePhrases()}, QStringLiteral("药品使用方法"), insert));
    return box;
}

void FormulaEditor::buildPickList() {
    PnList = new QFrame(this);
    PnList->setObjectName(QStringLiteral("PnList"));
    PnList->setFrameShape(QFrame::Box);
    PnList->setAutoFillBackground(true);
    BtnExit2 = editorButton(PnList, QStringLiteral("关闭"), "BtnExit2");
    EdtList = fieldEdit(PnList, "EdtList");
    pickList_ = new RowList(session().db(), session().prompter(), termEditorListSql(term_kind::Diagnosis).row,
                            {{QStringLiteral("名称"), QStringLiteral("诊断"), 194}}, "DbGList", PnList);
    DbGList = pickList_->grid();
    auto *top = new QHBoxLayout;
    top->addWidget(fieldLabel(PnList, QStringLiteral("按拼音检索"), EdtList));
    top->addWidget(EdtList, 1);
    top->addWidget(BtnExit2);
    auto *layout = new QVBoxLayout(PnList);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(DbGList, 1);
    PnList->hide();

    connect(EdtList, &QLineEdit::textChanged, this, &FormulaEditor::filterPickList);
    connect(DbGList, &DataGrid::cellClicked, this, &FormulaEditor::pickDiagnosis);
    connect(BtnExit2, &QPushButton::clicked, this, &FormulaEditor::closePickList);
    pickListKeys(EdtList, DbGList, [this] { pickDiagnosis(); });
}

// Over the lower right of the window, where the formula text is.
void FormulaEditor::placePickList() {
    const QSize size = scaled({230, 260});
    PnList->setGeometry(width() - size.width() - 8, height() - size.height() - 60, size.width(),
                        size.height());
}

void FormulaEditor::resizeEvent(QResizeEvent *event) {
    RecordEditor::resizeEvent(event);
    placePickList();
}

void FormulaEditor::listDrugs() {
    drugList_->show([this] { return drugs_.all(session().db()); });
}

void FormulaEditor::searchDrugs(const QString &text) {
    drugList_->show([&] { return drugs_.search(session().db(), text); });
}

void FormulaEditor::addDrug() {
    const int row = drugList_->actionRow();
    if (row < 0)
        return;
    const QString added =
        textAddedByDrug(Memo1->toPlainText(), field(drugList_, row, "名称"), field(drugList_, row, "规格"),
                        field(drugList_, row, "用法"), CB1->isChecked(), kFormulaUsageIndent);
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added);
}

void FormulaEditor::openPickList() {
    if (!pickList_->show([this] { return diagnoses_.all(session().db()); }) || pickList_->count() == 0)
        return;
    placePickList();
    PnList->show();
    PnList->raise();
    EdtList->setFocus();
}

void FormulaEditor::filterPickList(const QString &text) {
    pickList_->show([&] { return diagnoses_.search(session().db(), text); });
}

void FormulaEditor::pickDiagnosis() {
    const int row = pickList_->actionRow();
    if (row < 0)
        return;
    Zd->setText(withPickedTerm(term_kind::Diagnosis, Zd->text(), field(pickList_, row, "名称")));
}

void FormulaEditor::closePickList() {
    PnList->hide();
}

void FormulaEditor::maintainDiagnoses() {
    if (session().allows(this, Permission::DiagnosisTable))
        openTermEditor(session(), this, term_kind::Diagnosis);
}

void FormulaEditor::insertUsage(const QString &caption) {
    QTextCursor cursor = Memo1->textCursor();
    cursor.insertText(caption);
    Memo1->setTextCursor(cursor);
}

void FormulaEditor::loadFields(int row) {
    Yfmc->setText(field(list(), row, "名称"));
    Yfpy->setText(field(list(), row, "拼音"));
    Zd->setText(field(list(), row, "诊断"));
    Memo1->setPlainText(editorLineBreaks(field(list(), row, "验方")));
}

void FormulaEditor::afterEditStarted() {
    Yfmc->setFocus();
}

SaveResult FormulaEditor::storeFields(EditMode &mode) {
    return saveFormula(session().db(), mode, {Yfmc->text(), Yfpy->text(), Zd->text(), Memo1->toPlainText()});
}

void FormulaEditor::focusField(int which) {
    switch (which) {
    case FormulaInitialsField:
        Yfpy->setFocus();
        break;
    case FormulaDiagnosisField:
        Zd->setFocus();
        break;
    case FormulaTextField:
        Memo1->setFocus();
        break;
    default:
        Yfmc->setFocus();
    }
}

void FormulaEditor::afterSave(const SaveResult &result) {
    // The diagnosis stays for the next formula of the same illness.
    Yfmc->clear();
    Yfpy->clear();
    Memo1->clear();
    Yfmc->setFocus();
    const QString text =
        result.kind == SaveResult::Added ? QStringLiteral("验方添加成功!") : QStringLiteral("验方修改成功!");
    session().prompter().show(this, {programTitle(), Icon::None, text, Ok});
}

QString FormulaEditor::deleteQuestion(int row) const {
    return formulaDeleteQuestion(field(list(), row, "名称"));
}

void FormulaEditor::deleteRow(qint64 key) {
    deleteLogged(session().db(), formulaTable(), key);
}

} // namespace qm
