#include "tables/ui/caution_rule_editor.h"

#include "app/session.h"
#include "platform/ui/key_filters.h"
#include "store/audited_rows.h"
#include "store/caution_rules.h"
#include "tables/caution_rule_fields.h"
#include "tables/ui/editor_widgets.h"
#include "ui/data_grid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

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
    setListings({[this] { return rules_.all(this->session().db()); },
                 [this](const QString &typed) { return rules_.search(this->session().db(), typed); }});

    BtnListAll = editorButton(this, QStringLiteral("刷新"), "BtnListAll", QStringLiteral("显示所有规则"));
    BtnEdit = editorButton(this, QStringLiteral("修改"), "BtnEdit", QStringLiteral("修改当前选中规则"));
    BtnDel = editorButton(this, QStringLiteral("删除"), "BtnDel", QStringLiteral("删除当前选中规则"));
    Edt1 = fieldEdit(this, "Edt1");
    Edt1->setToolTip(QStringLiteral("按药品名称或拼音进行查询"));
    auto *tools = new QHBoxLayout;
    for (QPushButton *b : {BtnListAll, BtnEdit, BtnDel})
        tools->addWidget(b);
    tools->addWidget(fieldLabel(this, QStringLiteral("按拼音查询:"), Edt1));
    tools->addWidget(Edt1, 1);

    CbKind = new QComboBox(this);
    CbKind->setObjectName(QStringLiteral("CbKind"));
    CbKind->addItems(cautionKinds());
    CbKind->setCurrentText(caution_kind::Custom);
    EdtDrugA = fieldEdit(this, "EdtDrugA", 50);
    EdtNamesA = fieldEdit(this, "EdtNamesA");
    EdtDrugB = fieldEdit(this, "EdtDrugB", 50);
    EdtNamesB = fieldEdit(this, "EdtNamesB");
    EdtExcluded = fieldEdit(this, "EdtExcluded");
    EdtNote = fieldEdit(this, "EdtNote", 200);
    EdtSource = fieldEdit(this, "EdtSource");
    EdtNamesA->setToolTip(QStringLiteral("别名及炮制品，以“、”分开；“…西林”“头孢…”表示名称的一部分"));
    EdtNamesB->setToolTip(EdtNamesA->toolTip());
    EdtExcluded->setToolTip(QStringLiteral("含有上面名称却是别的药的名称，如 海藻酸钠"));
    BtnSave = editorButton(this, QStringLiteral("保存(&S)"), "BtnSave", QStringLiteral("保存当前规则"));
    btnExit =
        editorButton(this, QStringLiteral("返回(X)"), "btnExit", QStringLiteral("退出用药提醒规则维护窗口"));
    btnExit->setFocusPolicy(Qt::ClickFocus);

    auto *fields = new QGridLayout;
    const struct {
        const char *label;
        QWidget *field;
    } rows[] = {{"类别:", CbKind},     {"药品甲:", EdtDrugA},    {"甲的名称:", EdtNamesA},
                {"药品乙:", EdtDrugB}, {"乙的名称:", EdtNamesB}, {"排除:", EdtExcluded},
                {"说明:", EdtNote},    {"出处:", EdtSource}};
    int r = 0;
    for (const auto &row : rows) {
        fields->addWidget(fieldLabel(this, QString::fromUtf8(row.label), row.field, true), r, 0);
        fields->addWidget(row.field, r, 1, 1, 3);
        if (auto *edit = qobject_cast<QLineEdit *>(row.field))
            enterMovesToNext(edit);
        ++r;
    }
    fields->addWidget(BtnSave, r, 2);
    fields->addWidget(btnExit, r, 3);

    auto *body = new QVBoxLayout;
    body->addLayout(tools);
    body->addWidget(listGrid(), 1);
    body->addLayout(fields);
    setBody(body);

    QWidget *order[] = {Edt1,        CbKind,  EdtDrugA,  EdtNamesA, EdtDrugB,  EdtNamesB,
                        EdtExcluded, EdtNote, EdtSource, BtnSave,   listGrid()};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    setFirstFocus(EdtDrugA);

    connect(BtnListAll, &QPushButton::clicked, this, &CautionRuleEditor::listAll);
    connect(Edt1, &QLineEdit::textChanged, this, &CautionRuleEditor::search);
    connect(BtnEdit, &QPushButton::clicked, this, &CautionRuleEditor::editCurrent);
    connect(BtnDel, &QPushButton::clicked, this, &CautionRuleEditor::deleteCurrent);
    connect(BtnSave, &QPushButton::clicked, this, &CautionRuleEditor::saveFields);
    connect(btnExit, &QPushButton::clicked, this, &CautionRuleEditor::reject);
    setReturnButton(btnExit);

    listAll();
}

void CautionRuleEditor::loadFields(int row) {
    const auto value = [this, row](const char *field) {
        return list()->rows()->value(row, QString::fromUtf8(field)).toString();
    };
    CbKind->setCurrentText(value("类别"));
    EdtDrugA->setText(value("药品甲"));
    EdtNamesA->setText(value("甲名称"));
    EdtDrugB->setText(value("药品乙"));
    EdtNamesB->setText(value("乙名称"));
    EdtExcluded->setText(value("排除"));
    EdtNote->setText(value("说明"));
    EdtSource->setText(value("出处"));
}

void CautionRuleEditor::afterEditStarted() {
    EdtDrugA->setFocus();
}

SaveResult CautionRuleEditor::storeFields(EditMode &mode) {
    return saveCautionRule(session().db(), mode,
                           {CbKind->currentText(), EdtDrugA->text(), EdtNamesA->text(), EdtDrugB->text(),
                            EdtNamesB->text(), EdtExcluded->text(), EdtNote->text(), EdtSource->text()});
}

void CautionRuleEditor::focusField(int field) {
    switch (field) {
    case RuleKindField:
        CbKind->setFocus();
        break;
    case RuleDrugBField:
        EdtDrugB->setFocus();
        break;
    default:
        EdtDrugA->setFocus();
    }
}

void CautionRuleEditor::clearFields() {
    for (QLineEdit *e : {EdtDrugA, EdtNamesA, EdtDrugB, EdtNamesB, EdtExcluded, EdtNote, EdtSource})
        e->clear();
}

void CautionRuleEditor::afterSave(const SaveResult &) {
    clearFields();
    EdtDrugA->setFocus();
}

QString CautionRuleEditor::deleteQuestion(int row) const {
    const auto value = [this, row](const char *field) {
        return list()->rows()->value(row, QString::fromUtf8(field)).toString();
    };
    return cautionRuleDeleteQuestion(value("类别"), value("药品甲"), value("药品乙"));
}

void CautionRuleEditor::deleteRow(qint64 key) {
    Database &db = session().db();
    deleteLogged(db, cautionRuleTable(), key, [&] { return deleteCautionRule(db, key); });
}

} // namespace qm
