/*
 * Builds the caution rule window and gives the shared record editor the parts that are special to
 * rules. The constructor sets up the listings, creates and arranges the widgets, connects the
 * buttons and search box to the inherited actions, and loads the list last. After that the
 * overrides carry values between a listed row, the input fields and the rule store. The same input
 * fields serve adding and changing; the edit mode passed to the save tells the two apart.
 */
#include "tables/ui/caution_rule_editor.h"

#include "app/session.h"
#include "platform/ui/key_filters.h"
#include "store/audited_rows.h"
#include "store/caution_rules.h"
#include "tables/caution_rule_fields.h"
#include "tables/ui/editor_widgets.h"
#include "widgets/data_grid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

// The base class is constructed before rules_, so the row SQL is taken from
// cautionRuleEditorListSql() here and not from rules_.rowSql(), which would read a member that
// doesn't exist yet.
CautionRuleEditor::CautionRuleEditor(Session &session, QWidget *parent)
    : RecordEditor(session,
                   {.windowName = "TFrmCautionRules",
                    .caption = QStringLiteral("用药提醒规则维护"),
                    .clientSize = {620, 520},
                    .rowSql = cautionRuleEditorListSql().row,
                    .columns = {{QStringLiteral("类别"), {}, 64},
                                {QStringLiteral("药品甲"), {}, 90},
                                {QStringLiteral("药品乙"), {}, 90},
                                {QStringLiteral("说明"), {}, 170},
                                {QStringLiteral("出处"), {}, 170}},
                    .gridName = "Rules",
                    .countText = QStringLiteral(" 列表中共有:%1 条规则"),
                    .countWidth = 180},
                   parent),
      rules_(cautionRuleEditorListSql(), MatchFrom::Anywhere) {
    // The constructor's parameter hides the inherited session(), hence the explicit this->. The
    // listings must be in place before listAll() runs at the end.
    setListings({[this] { return rules_.all(this->session().db()); },
                 [this](const QString &typed) { return rules_.search(this->session().db(), typed); }});

    refreshButton_ = editorButton(this, QStringLiteral("刷新"), "BtnListAll", QStringLiteral("显示所有规则"));
    editButton_ = editorButton(this, QStringLiteral("修改"), "BtnEdit", QStringLiteral("修改当前选中规则"));
    deleteButton_ = editorButton(this, QStringLiteral("删除"), "BtnDel", QStringLiteral("删除当前选中规则"));
    search_ = fieldEdit(this, "Edt1");
    search_->setToolTip(QStringLiteral("按药品名称或拼音进行查询"));
    auto *tools = new QHBoxLayout;
    for (QPushButton *b : {refreshButton_, editButton_, deleteButton_})
        tools->addWidget(b);
    tools->addWidget(fieldLabel(this, QStringLiteral("按拼音查询:"), search_));
    tools->addWidget(search_, 1);

    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("CbKind"));
    kind_->addItems(cautionKinds());
    // Follows addItems() because a box that can't be edited only takes a text it already holds.
    kind_->setCurrentText(caution_kind::Custom);
    drugA_ = fieldEdit(this, "EdtDrugA", 50);
    aliasesA_ = fieldEdit(this, "EdtNamesA");
    drugB_ = fieldEdit(this, "EdtDrugB", 50);
    aliasesB_ = fieldEdit(this, "EdtNamesB");
    exclusions_ = fieldEdit(this, "EdtExcluded");
    note_ = fieldEdit(this, "EdtNote", 200);
    source_ = fieldEdit(this, "EdtSource");
    aliasesA_->setToolTip(QStringLiteral("别名及炮制品，以“、”分开；“…西林”“头孢…”表示名称的一部分"));
    aliasesB_->setToolTip(aliasesA_->toolTip());
    exclusions_->setToolTip(QStringLiteral("含有上面名称却是别的药的名称，如 海藻酸钠"));
    saveButton_ = editorButton(this, QStringLiteral("保存(&S)"), "BtnSave", QStringLiteral("保存当前规则"));
    exitButton_ =
        editorButton(this, QStringLiteral("返回(X)"), "btnExit", QStringLiteral("退出用药提醒规则维护窗口"));
    // Tab passes the button by, and it is left out of the tab chain below; a click still gives it
    // the focus.
    exitButton_->setFocusPolicy(Qt::ClickFocus);

    auto *fields = new QGridLayout;
    const struct {
        const char *label;
        QWidget *field;
    } rows[] = {{"类别:", kind_},    {"药品甲:", drugA_},      {"甲的名称:", aliasesA_},
                {"药品乙:", drugB_}, {"乙的名称:", aliasesB_}, {"排除:", exclusions_},
                {"说明:", note_},    {"出处:", source_}};
    // Counts the grid rows. After the eight fields it stands at 8, which puts the two buttons in
    // the row just below the last field.
    int r = 0;
    for (const auto &row : rows) {
        fields->addWidget(fieldLabel(this, QString::fromUtf8(row.label), row.field, true), r, 0);
        fields->addWidget(row.field, r, 1, 1, 3);
        // The cast gives null for the kind box, so the Enter key handling is added to the line
        // edits only.
        if (auto *edit = qobject_cast<QLineEdit *>(row.field))
            enterMovesToNext(edit);
        ++r;
    }
    fields->addWidget(saveButton_, r, 2);
    fields->addWidget(exitButton_, r, 3);

    auto *body = new QVBoxLayout;
    body->addLayout(tools);
    body->addWidget(listGrid(), 1);
    body->addLayout(fields);
    setBody(body);

    QWidget *order[] = {search_,     kind_, drugA_,  aliasesA_,   drugB_,    aliasesB_,
                        exclusions_, note_, source_, saveButton_, listGrid()};
    // Links each widget to the one before it, so the loop starts at 1: the first link is search
    // box to kind, the last is save button to grid.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    setFirstFocus(drugA_);

    connect(refreshButton_, &QPushButton::clicked, this, &CautionRuleEditor::listAll);
    connect(search_, &QLineEdit::textChanged, this, &CautionRuleEditor::search);
    connect(editButton_, &QPushButton::clicked, this, &CautionRuleEditor::editCurrent);
    connect(deleteButton_, &QPushButton::clicked, this, &CautionRuleEditor::deleteCurrent);
    connect(saveButton_, &QPushButton::clicked, this, &CautionRuleEditor::saveFields);
    connect(exitButton_, &QPushButton::clicked, this, &CautionRuleEditor::reject);
    setReturnButton(exitButton_);

    // Comes last because it needs the listings and the grid set up above.
    listAll();
}

// Reads from the row model by column name, not from the grid's visible columns: 甲名称, 乙名称 and 排除
// are needed here but have no column in the grid.
void CautionRuleEditor::loadFields(int row) {
    const auto value = [this, row](const char *field) {
        return list()->rows()->value(row, QString::fromUtf8(field)).toString();
    };
    kind_->setCurrentText(value("类别"));
    drugA_->setText(value("药品甲"));
    aliasesA_->setText(value("甲名称"));
    drugB_->setText(value("药品乙"));
    aliasesB_->setText(value("乙名称"));
    exclusions_->setText(value("排除"));
    note_->setText(value("说明"));
    source_->setText(value("出处"));
}

void CautionRuleEditor::afterEditStarted() {
    drugA_->setFocus();
}

// The values are matched by position, and they are all strings, so two swapped ones would still
// compile and end up in each other's place. Keep the order in step with the rule fields' struct.
SaveResult CautionRuleEditor::storeFields(EditMode &mode) {
    return saveCautionRule(session().db(), mode,
                           {kind_->currentText(), drugA_->text(), aliasesA_->text(), drugB_->text(),
                            aliasesB_->text(), exclusions_->text(), note_->text(), source_->text()});
}

// Only the kind and the second drug have a case of their own; other values lead to the first drug,
// so the focus always lands somewhere.
void CautionRuleEditor::focusField(int field) {
    switch (field) {
    case RuleKindField:
        kind_->setFocus();
        break;
    case RuleDrugBField:
        drugB_->setFocus();
        break;
    default:
        drugA_->setFocus();
    }
}

// The kind box is left out on purpose of the list: its choice stays, so several rules of one kind
// can be entered in a row.
void CautionRuleEditor::clearFields() {
    for (QLineEdit *e : {drugA_, aliasesA_, drugB_, aliasesB_, exclusions_, note_, source_})
        e->clear();
}

void CautionRuleEditor::afterSave(const SaveResult &) {
    clearFields();
    drugA_->setFocus();
}

// The names come from the listed row and not from the input fields, which may hold a different
// rule that is being typed or changed.
QString CautionRuleEditor::deleteQuestion(int row) const {
    const auto value = [this, row](const char *field) {
        return list()->rows()->value(row, QString::fromUtf8(field)).toString();
    };
    return cautionRuleDeleteQuestion(value("类别"), value("药品甲"), value("药品乙"));
}

// The deletion is handed over as a callback, so deleteLogged() decides when it runs. Nothing is
// caught here; a database error goes on to the caller.
void CautionRuleEditor::deleteRow(qint64 key) {
    Database &db = session().db();
    deleteLogged(db, cautionRuleTable(), key, [&] { return deleteCautionRule(db, key); });
}

} // namespace qm
