/*
 * Shows the stored formulas in a grid and, below it, the fields in which one formula is composed
 * or changed. Each of the three lists (formulas, drugs, diagnosis terms) pairs an EditorList,
 * which fetches all rows or those matching a typed text, with a RowList that shows them. Clicks on
 * drugs and usage words write into one shared text box, and storeFields() hands that text to
 * saveFormula() with the name, initials and diagnosis. The buttons start the inherited list, edit,
 * save and delete actions, for which the overrides supply the parts that belong to formulas.
 */
#include "tables/ui/formula_editor.h"

#include "app/session.h"
#include "platform/db/database.h"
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
#include "widgets/click_label.h"
#include "widgets/data_grid.h"
#include "widgets/initials_follower.h"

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

// Reads a cell by column name as text; a null value comes out as an empty string. The names are
// Chinese, hence fromUtf8(). The row goes on unchecked, so callers with a row from actionRow()
// first turn away a negative one.
QString field(const RowList *list, int row, const char *name) {
    return list->rows()->value(row, QString::fromUtf8(name)).toString();
}

} // namespace

// Formulas and drugs match a typed text anywhere, diagnoses only from the start. drugList_ is made
// here because composeArea() needs its grid, while pickList_ stays null until buildPickList() has
// made the panel it belongs to.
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
    // The first function lists everything, the second what matches the typed text. They write
    // this->session() because the constructor's parameter session hides the method of that name.
    setListings({[this] { return formulas_.all(this->session().db()); },
                 [this](const QString &typed) { return formulas_.search(this->session().db(), typed); }});
    formulaGrid_ = listGrid();
    formulaGrid_->setToolTip(QStringLiteral("双击进行修改操作"));
    // Has to be set before composeArea(), which puts this grid into its layout.
    drugGrid_ = drugList_->grid();

    auto *body = new QVBoxLayout;
    body->addLayout(toolRow());
    formulaGroup_ = new QGroupBox(QStringLiteral("验方列表"), this);
    formulaGroup_->setObjectName(QStringLiteral("formulaGroup"));
    auto *listLayout = new QVBoxLayout(formulaGroup_);
    listLayout->addWidget(formulaGrid_);
    // The formula list and the composing group both have stretch 1 and share the spare height
    // equally; the rows without a stretch keep their own height.
    body->addWidget(formulaGroup_, 1);
    body->addWidget(composeArea(), 1);
    body->addWidget(usageRows());
    saveButton_ = editorButton(this, QStringLiteral("保存(&S)"), "BtnSave", QStringLiteral("保存当前验方"));
    exitButton_ = editorButton(this, QStringLiteral("返回(X)"), "btnExit", QStringLiteral("退出当前窗口"));
    // Takes the focus by a click only, so Tab does not stop on it.
    exitButton_->setFocusPolicy(Qt::ClickFocus);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    buttons->addWidget(exitButton_);
    body->addLayout(buttons);
    // The panel is in no layout and floats over the others. It must exist before the first resize
    // event, since placePickList() uses it.
    buildPickList();
    setBody(body);

    // Each call places its second widget right after its first, so the calls must follow the chain
    // from its start: name, initials, diagnosis, drug grid, formula text, checkbox, save.
    setTabOrder(formulaName_, formulaPinyin_);
    setTabOrder(formulaPinyin_, diagnosis_);
    setTabOrder(diagnosis_, drugGrid_);
    setTabOrder(drugGrid_, formulaDrugs_);
    setTabOrder(formulaDrugs_, herbal_);
    setTabOrder(herbal_, saveButton_);
    setFirstFocus(formulaName_);

    connect(saveButton_, &QPushButton::clicked, this, &FormulaEditor::saveFields);
    connect(exitButton_, &QPushButton::clicked, this, &FormulaEditor::reject);
    setReturnButton(exitButton_);

    // Filled last, when the listings are set and the grids are in place.
    listAll();
    listDrugs();
}

// Returns a layout without a parent; the constructor's addLayout() takes it over. The widgets
// already belong to the window.
QLayout *FormulaEditor::toolRow() {
    refreshButton_ =
        editorButton(this, QStringLiteral("刷新"), "btnListAllRec", QStringLiteral("显示所有验方"));
    editButton_ = editorButton(this, QStringLiteral("修改"), "BtnEdit", QStringLiteral("修改当前选中验方"));
    deleteButton_ = editorButton(this, QStringLiteral("删除"), "BtnDel", QStringLiteral("删除当前选中验方"));
    formulaSearch_ = fieldEdit(this, "Edt2");
    // Left out of the Tab chain: searching is started with the mouse, and Tab stays among the
    // fields of the formula.
    formulaSearch_->setFocusPolicy(Qt::ClickFocus);
    auto *row = new QHBoxLayout;
    for (QPushButton *b : {refreshButton_, editButton_, deleteButton_})
        row->addWidget(b);
    row->addWidget(fieldLabel(this, QStringLiteral("按验方拼音、诊断查询:"), formulaSearch_));
    row->addWidget(formulaSearch_, 1);
    connect(refreshButton_, &QPushButton::clicked, this, &FormulaEditor::listAll);
    // textChanged also reports changes made by code, so clearing the box by either way starts a
    // search as typing does.
    connect(formulaSearch_, &QLineEdit::textChanged, this, &FormulaEditor::search);
    connect(editButton_, &QPushButton::clicked, this, &FormulaEditor::editCurrent);
    connect(deleteButton_, &QPushButton::clicked, this, &FormulaEditor::deleteCurrent);
    return row;
}

// Puts the drug search and drug grid on the left and the formula's fields and text on the right,
// each taking half the width. The group is a child of the window, and drugGrid_ must already be
// set.
QWidget *FormulaEditor::composeArea() {
    composeGroup_ = new QGroupBox(QStringLiteral("药方编辑"), this);
    composeGroup_->setObjectName(QStringLiteral("composeGroup"));
    // Naming QGroupBox keeps the style to the group box; a bare colour and font would apply to the
    // child widgets too.
    composeGroup_->setStyleSheet(QStringLiteral("QGroupBox { color: blue; font-weight: bold; }"));

    refreshDrugsButton_ =
        editorButton(composeGroup_, QStringLiteral("刷新"), "BtnListA", QStringLiteral("显示所有药品"));
    drugSearch_ = fieldEdit(composeGroup_, "Edt1");
    drugSearch_->setFocusPolicy(Qt::ClickFocus);
    auto *search = new QHBoxLayout;
    search->addWidget(refreshDrugsButton_);
    search->addWidget(fieldLabel(composeGroup_, QStringLiteral("按药品拼音、规格查询:"), drugSearch_));
    search->addWidget(drugSearch_, 1);
    auto *left = new QVBoxLayout;
    left->addLayout(search);
    left->addWidget(drugGrid_, 1);

    // A formula's name, initials and diagnosis have no entry limit: a long
    // diagnosis is kept whole.
    formulaName_ = fieldEdit(composeGroup_, "Yfmc");
    formulaPinyin_ = fieldEdit(composeGroup_, "Yfpy");
    diagnosis_ = fieldEdit(composeGroup_, "Zd");
    for (QLineEdit *e : {formulaName_, formulaPinyin_, diagnosis_})
        enterMovesToNext(e);
    // From here on the initials are tied to the name, which is why loadFields() sets the name
    // first and the initials after it.
    fillInitialsFromName(formulaName_, formulaPinyin_);
    // A clickable caption in place of fieldLabel(): a click on it opens the diagnosis editor,
    // while the small button beside the field opens the pick list.
    diagnosisCaption_ = new ClickLabel(QStringLiteral("初步诊断:"), composeGroup_);
    diagnosisCaption_->setObjectName(QStringLiteral("lbl2"));
    diagnosisCaption_->setStyleSheet(QStringLiteral("color: blue;"));
    diagnosisCaption_->setToolTip(QStringLiteral("单击添加诊断名称"));
    diagnosisListButton_ = new QToolButton(composeGroup_);
    diagnosisListButton_->setObjectName(QStringLiteral("BtnListZd"));
    diagnosisListButton_->setText(QStringLiteral("…"));
    // A click on the button leaves the focus where it is; openPickList() moves it to the search
    // box only when the panel really opens.
    diagnosisListButton_->setFocusPolicy(Qt::NoFocus);
    drugsCaption_ = new QLabel(QStringLiteral("验方用药:"), composeGroup_);
    drugsCaption_->setObjectName(QStringLiteral("lbl1"));
    herbal_ = new QCheckBox(QStringLiteral("中药处方"), composeGroup_);
    herbal_->setObjectName(QStringLiteral("CB1"));
    herbal_->setCursor(Qt::PointingHandCursor);
    formulaDrugs_ = new QTextEdit(composeGroup_);
    formulaDrugs_->setObjectName(QStringLiteral("Memo1"));
    // Pasted text loses its formatting, in line with saving, which reads the box with
    // toPlainText().
    formulaDrugs_->setAcceptRichText(false);
    // Tab types a tab character into the formula text and does not move on to the next widget.
    formulaDrugs_->setTabChangesFocus(false);
    formulaDrugs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    formulaDrugs_->setStyleSheet(QStringLiteral("QTextEdit { color: blue; font-weight: bold; }"));

    auto *diagnosis = new QHBoxLayout;
    diagnosis->addWidget(diagnosis_, 1);
    diagnosis->addWidget(diagnosisListButton_);
    auto *form = new QFormLayout;
    form->addRow(fieldLabel(composeGroup_, QStringLiteral("验方名称:"), formulaName_), formulaName_);
    form->addRow(fieldLabel(composeGroup_, QStringLiteral("验方拼音:"), formulaPinyin_), formulaPinyin_);
    form->addRow(diagnosisCaption_, diagnosis);
    auto *memoHead = new QHBoxLayout;
    memoHead->addWidget(drugsCaption_);
    memoHead->addStretch(1);
    memoHead->addWidget(herbal_);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(memoHead);
    right->addWidget(formulaDrugs_, 1);

    auto *layout = new QHBoxLayout(composeGroup_);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    connect(refreshDrugsButton_, &QPushButton::clicked, this, &FormulaEditor::listDrugs);
    connect(drugSearch_, &QLineEdit::textChanged, this, &FormulaEditor::searchDrugs);
    // One click is enough to add a drug, and a second click on the same drug runs addDrug() again.
    connect(drugGrid_, &DataGrid::cellClicked, this, &FormulaEditor::addDrug);
    connect(diagnosisCaption_, &ClickLabel::clicked, this, &FormulaEditor::maintainDiagnoses);
    connect(diagnosisListButton_, &QToolButton::clicked, this, &FormulaEditor::openPickList);
    return composeGroup_;
}

// Joins the first two abbreviation rows into a single line and puts the phrases in a second one.
// Rows of 5 and 4 words, for example, give one line of 9. Indexing rows[0] and rows[1] requires
// usageAbbreviationRows() to have at least two rows.
QWidget *FormulaEditor::usageRows() {
    QList<QList<UsageLabel>> rows = usageAbbreviationRows().mid(0, 2);
    QList<UsageLabel> abbreviations = rows[0] + rows[1];
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto insert = [this](const QString &caption) { insertUsage(caption); };
    // The inner braces make a list holding one row, as usagePanel() takes a list of rows.
    layout->addWidget(usagePanel(box, {abbreviations}, QStringLiteral("药品使用方法"), insert));
    layout->addWidget(usagePanel(box, {usagePhrases()}, QStringLiteral("药品使用方法"), insert));
    return box;
}

// Builds the panel with its own search box, list and close button, and leaves it hidden until
// openPickList().
void FormulaEditor::buildPickList() {
    pickPanel_ = new QFrame(this);
    pickPanel_->setObjectName(QStringLiteral("PnList"));
    pickPanel_->setFrameShape(QFrame::Box);
    // Without a filled background the widgets below would show through the panel.
    pickPanel_->setAutoFillBackground(true);
    closePickButton_ = editorButton(pickPanel_, QStringLiteral("关闭"), "BtnExit2");
    pickSearch_ = fieldEdit(pickPanel_, "EdtList");
    pickList_ = new RowList(session().db(), session().prompter(), termEditorListSql(term_kind::Diagnosis).row,
                            {{QStringLiteral("名称"), QStringLiteral("诊断"), 194}}, "DbGList", pickPanel_);
    pickGrid_ = pickList_->grid();
    auto *top = new QHBoxLayout;
    top->addWidget(fieldLabel(pickPanel_, QStringLiteral("按拼音检索"), pickSearch_));
    top->addWidget(pickSearch_, 1);
    top->addWidget(closePickButton_);
    auto *layout = new QVBoxLayout(pickPanel_);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(pickGrid_, 1);
    // Hidden explicitly, or the panel would appear along with the window as its other children do.
    pickPanel_->hide();

    connect(pickSearch_, &QLineEdit::textChanged, this, &FormulaEditor::filterPickList);
    connect(pickGrid_, &DataGrid::cellClicked, this, &FormulaEditor::pickDiagnosis);
    connect(closePickButton_, &QPushButton::clicked, this, &FormulaEditor::closePickList);
    // Gives the search box and the grid the same pick action as a click on a cell.
    pickListKeys(pickSearch_, pickGrid_, [this] { pickDiagnosis(); });
}

// Over the lower right of the window, where the formula text is.
void FormulaEditor::placePickList() {
    // Keeps 8 pixels free on the right and 60 at the bottom. If scaled() leaves the size at 230 by
    // 260, a window of 637 by 593 puts the panel at x = 637 - 230 - 8 = 399 and y = 593 - 260 - 60
    // = 273.
    const QSize size = scaled({230, 260});
    pickPanel_->setGeometry(width() - size.width() - 8, height() - size.height() - 60, size.width(),
                            size.height());
}

// No layout moves the panel, so it is placed again after each change of the window's size, whether
// it is visible or not.
void FormulaEditor::resizeEvent(QResizeEvent *event) {
    RecordEditor::resizeEvent(event);
    placePickList();
}

void FormulaEditor::listDrugs() {
    drugList_->show([this] { return drugs_.all(session().db()); });
}

// The function refers to text by reference, so it may run only while this call lasts.
void FormulaEditor::searchDrugs(const QString &text) {
    drugList_->show([&] { return drugs_.search(session().db(), text); });
}

// Appends the drug at the end of the text wherever the caret is, unlike insertUsage().
// textAddedByDrug() gets the whole present text and the state of the checkbox along with the
// drug's name, specification and usage, and returns only the piece to add.
void FormulaEditor::addDrug() {
    const int row = drugList_->actionRow();
    if (row < 0)
        return;
    const QString added = textAddedByDrug(formulaDrugs_->toPlainText(), field(drugList_, row, "名称"),
                                          field(drugList_, row, "规格"), field(drugList_, row, "用法"),
                                          herbal_->isChecked(), kFormulaUsageIndent);
    // A cursor of its own leaves the box's caret and selection unset by this code. Inserting also
    // keeps the undo history, which setPlainText() would drop.
    QTextCursor cursor(formulaDrugs_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added);
}

// Fetches the full list first and leaves the panel closed when show() returns false or there are
// no rows; count() is asked only after show() has succeeded.
void FormulaEditor::openPickList() {
    if (!pickList_->show([this] { return diagnoses_.all(session().db()); }) || pickList_->count() == 0)
        return;
    placePickList();
    pickPanel_->show();
    // The panel overlaps its sibling widgets and has to be drawn above them.
    pickPanel_->raise();
    pickSearch_->setFocus();
}

void FormulaEditor::filterPickList(const QString &text) {
    pickList_->show([&] { return diagnoses_.search(session().db(), text); });
}

// Lets withPickedTerm() work out the new field text from the present one and the picked name. The
// panel is not hidden here, so another diagnosis can be picked straight after.
void FormulaEditor::pickDiagnosis() {
    const int row = pickList_->actionRow();
    if (row < 0)
        return;
    diagnosis_->setText(
        withPickedTerm(term_kind::Diagnosis, diagnosis_->text(), field(pickList_, row, "名称")));
}

void FormulaEditor::closePickList() {
    pickPanel_->hide();
}

// The permission is checked here because openTermEditor() leaves that to its caller. The pick list
// needs no refresh afterwards, as openPickList() queries the terms each time.
void FormulaEditor::maintainDiagnoses() {
    if (session().allows(this, Permission::DiagnosisTable))
        openTermEditor(session(), this, term_kind::Diagnosis);
}

// A selection is replaced by the word. textCursor() returns a copy, which is set back so that the
// caret stands after the insertion: with the caret between A and B, clicking x gives AxB with the
// caret before B.
void FormulaEditor::insertUsage(const QString &caption) {
    QTextCursor cursor = formulaDrugs_->textCursor();
    cursor.insertText(caption);
    formulaDrugs_->setTextCursor(cursor);
}

// The name goes in before the initials, so that the stored initials have the last word over any
// derived from the name. The checkbox is left as it is.
void FormulaEditor::loadFields(int row) {
    formulaName_->setText(field(list(), row, "名称"));
    formulaPinyin_->setText(field(list(), row, "拼音"));
    diagnosis_->setText(field(list(), row, "诊断"));
    formulaDrugs_->setPlainText(editorLineBreaks(field(list(), row, "验方")));
}

void FormulaEditor::afterEditStarted() {
    formulaName_->setFocus();
}

// Passes the four texts as they stand in the fields, in the order name, initials, diagnosis,
// formula text. The state of the checkbox is not saved; it only shapes what addDrug() adds.
SaveResult FormulaEditor::storeFields(EditMode &mode) {
    return saveFormula(
        session().db(), mode,
        {formulaName_->text(), formulaPinyin_->text(), diagnosis_->text(), formulaDrugs_->toPlainText()});
}

// Maps the field code to its widget; a code not listed goes to the name, the first field.
void FormulaEditor::focusField(int which) {
    switch (which) {
    case FormulaInitialsField:
        formulaPinyin_->setFocus();
        break;
    case FormulaDiagnosisField:
        diagnosis_->setFocus();
        break;
    case FormulaTextField:
        formulaDrugs_->setFocus();
        break;
    default:
        formulaName_->setFocus();
    }
}

void FormulaEditor::afterSave(const SaveResult &result) {
    // The diagnosis stays for the next formula of the same illness.
    formulaName_->clear();
    // Cleared after the name, in the same order as in loadFields().
    formulaPinyin_->clear();
    formulaDrugs_->clear();
    formulaName_->setFocus();
    // Each kind other than Added gets the message for a change. The fields are already empty when
    // it appears.
    const QString text =
        result.kind == SaveResult::Added ? QStringLiteral("验方添加成功!") : QStringLiteral("验方修改成功!");
    session().prompter().show(this, {programTitle(), Icon::None, text, Ok});
}

QString FormulaEditor::deleteQuestion(int row) const {
    return formulaDeleteQuestion(field(list(), row, "名称"));
}

// Deletes by the record's key, not by its place in the grid, which a new search can change.
void FormulaEditor::deleteRow(qint64 key) {
    deleteLogged(session().db(), formulaTable(), key);
}

} // namespace qm
