#include "tables/ui/term_editor.h"

#include "app/session.h"
#include "platform/ui/key_filters.h"
#include "store/audited_rows.h"
#include "store/table_layout.h"
#include "tables/term_kinds.h"
#include "tables/ui/editor_widgets.h"
#include "ui/data_grid.h"
#include "ui/initials_follower.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

TermEditor::TermEditor(Session &session, const TermKind &kind, QWidget *parent)
    : RecordEditor(
          session,
          {.windowName = kind.windowName,
           .caption = kind.caption,
           .clientSize = {392, 403},
           .rowSql = termEditorListSql(kind.code).row,
           .columns = {{QStringLiteral("名称"), kind.columnTitle, 250}, {QStringLiteral("拼音"), {}, 96}},
           .gridName = "Address",
           .countText = QStringLiteral(" 列表中共有:%1 条记录"),
           .countWidth = 180},
          parent),
      kind_(kind), terms_(termEditorListSql(kind.code), MatchFrom::Start) {
    setListings({[this] { return terms_.all(this->session().db()); },
                 [this](const QString &typed) { return terms_.search(this->session().db(), typed); }});

    BtnListAll = editorButton(this, QStringLiteral("刷新"), "BtnListAll", kind.refreshHint);
    BtnEdit = editorButton(this, QStringLiteral("修改"), "BtnEdit", kind.editHint);
    BtnDel = editorButton(this, QStringLiteral("删除"), "BtnDel", kind.deleteHint);
    Edt1 = fieldEdit(this, "Edt1");
    Edt1->setToolTip(QStringLiteral("按名称或拼音进行查询"));
    auto *tools = new QHBoxLayout;
    for (QPushButton *b : {BtnListAll, BtnEdit, BtnDel})
        tools->addWidget(b);
    tools->addWidget(fieldLabel(this, QStringLiteral("按拼音查询:"), Edt1));
    tools->addWidget(Edt1, 1);

    Mc = fieldEdit(this, "Mc", kind.phraseLimit);
    Py = fieldEdit(this, "Py", kind.pinyinLimit);
    enterMovesToNext(Mc);
    enterMovesToNext(Py);
    fillInitialsFromName(Mc, Py);
    McLabel = fieldLabel(this, kind.phraseLabel, Mc, true);
    PyLabel = fieldLabel(this, kind.pinyinLabel, Py, true);
    BtnSave = editorButton(this, QStringLiteral("保存(&S)"), "BtnSave", kind.saveHint);
    btnExit = editorButton(this, QStringLiteral("返回(X)"), "btnExit", kind.exitHint);
    btnExit->setFocusPolicy(Qt::ClickFocus);
    auto *fields = new QGridLayout;
    fields->addWidget(McLabel, 0, 0);
    fields->addWidget(Mc, 0, 1, 1, 3);
    fields->addWidget(PyLabel, 1, 0);
    fields->addWidget(Py, 1, 1);
    fields->addWidget(BtnSave, 1, 2);
    fields->addWidget(btnExit, 1, 3);

    auto *body = new QVBoxLayout;
    body->addLayout(tools);
    body->addWidget(listGrid(), 1);
    body->addLayout(fields);
    setBody(body);

    setTabOrder(Edt1, Mc);
    setTabOrder(Mc, Py);
    setTabOrder(Py, BtnSave);
    setTabOrder(BtnSave, listGrid());
    setFirstFocus(Mc);

    connect(BtnListAll, &QPushButton::clicked, this, &TermEditor::listAll);
    connect(Edt1, &QLineEdit::textChanged, this, &TermEditor::search);
    connect(BtnEdit, &QPushButton::clicked, this, &TermEditor::editCurrent);
    connect(BtnDel, &QPushButton::clicked, this, &TermEditor::deleteCurrent);
    connect(BtnSave, &QPushButton::clicked, this, &TermEditor::saveFields);
    connect(btnExit, &QPushButton::clicked, this, &TermEditor::reject);
    setReturnButton(btnExit);

    listAll();
}

void TermEditor::loadFields(int row) {
    Mc->setText(list()->rows()->value(row, QStringLiteral("名称")).toString());
    Py->setText(list()->rows()->value(row, QStringLiteral("拼音")).toString());
}

void TermEditor::afterEditStarted() {
    Mc->setFocus();
}

SaveResult TermEditor::storeFields(EditMode &mode) {
    return saveTerm(session().db(), mode, kind_, {Mc->text(), Py->text()});
}

void TermEditor::focusField(int field) {
    (field == TermInitialsField ? Py : Mc)->setFocus();
}

void TermEditor::afterSave(const SaveResult &) {
    Mc->clear();
    Py->clear();
    Mc->setFocus();
}

QString TermEditor::deleteQuestion(int row) const {
    return kind_.deleteQuestion + list()->rows()->value(row, QStringLiteral("名称")).toString();
}

void TermEditor::deleteRow(qint64 key) {
    deleteLogged(session().db(), termTable(), key);
}

} // namespace qm
