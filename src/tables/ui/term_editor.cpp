/*
 * Edits the stock phrases of one kind, each a phrase with its initials, in a window with a search
 * row, a list and two fields. The TermKind passed in supplies the texts, limits and hints, so one
 * class serves several windows. The inherited actions do the listing, editing, saving and
 * deleting, with the overrides here moving data between the list, the two fields and the database.
 */
#include "tables/ui/term_editor.h"

#include "app/session.h"
#include "platform/ui/key_filters.h"
#include "store/audited_rows.h"
#include "store/table_layout.h"
#include "tables/term_kinds.h"
#include "tables/ui/editor_widgets.h"
#include "widgets/data_grid.h"
#include "widgets/initials_follower.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

// kind_ is a reference, so the TermKind must outlive the editor. Its code selects the rows, both
// for the grid and for the searches in terms_, which match from the start of the text.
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
    // The parameter session hides the method, hence this->session().
    setListings({[this] { return terms_.all(this->session().db()); },
                 [this](const QString &typed) { return terms_.search(this->session().db(), typed); }});

    refreshButton_ = editorButton(this, QStringLiteral("刷新"), "BtnListAll", kind.refreshHint);
    editButton_ = editorButton(this, QStringLiteral("修改"), "BtnEdit", kind.editHint);
    deleteButton_ = editorButton(this, QStringLiteral("删除"), "BtnDel", kind.deleteHint);
    search_ = fieldEdit(this, "Edt1");
    search_->setToolTip(QStringLiteral("按名称或拼音进行查询"));
    auto *tools = new QHBoxLayout;
    for (QPushButton *b : {refreshButton_, editButton_, deleteButton_})
        tools->addWidget(b);
    tools->addWidget(fieldLabel(this, QStringLiteral("按拼音查询:"), search_));
    tools->addWidget(search_, 1);

    // The limits count GB2312 bytes, in which a Chinese character takes two: a limit of 20 holds
    // 10 of them. Zero means no limit.
    phrase_ = fieldEdit(this, "Mc", kind.phraseLimit);
    pinyin_ = fieldEdit(this, "Py", kind.pinyinLimit);
    enterMovesToNext(phrase_);
    enterMovesToNext(pinyin_);
    fillInitialsFromName(phrase_, pinyin_);
    phraseCaption_ = fieldLabel(this, kind.phraseLabel, phrase_, true);
    pinyinCaption_ = fieldLabel(this, kind.pinyinLabel, pinyin_, true);
    phraseCaption_->setObjectName(QStringLiteral("McLabel"));
    pinyinCaption_->setObjectName(QStringLiteral("PyLabel"));
    saveButton_ = editorButton(this, QStringLiteral("保存(&S)"), "BtnSave", kind.saveHint);
    exitButton_ = editorButton(this, QStringLiteral("返回(X)"), "btnExit", kind.exitHint);
    exitButton_->setFocusPolicy(Qt::ClickFocus);
    auto *fields = new QGridLayout;
    fields->addWidget(phraseCaption_, 0, 0);
    // Spans three columns, so that the initials and both buttons fit below it.
    fields->addWidget(phrase_, 0, 1, 1, 3);
    fields->addWidget(pinyinCaption_, 1, 0);
    fields->addWidget(pinyin_, 1, 1);
    fields->addWidget(saveButton_, 1, 2);
    fields->addWidget(exitButton_, 1, 3);

    auto *body = new QVBoxLayout;
    body->addLayout(tools);
    body->addWidget(listGrid(), 1);
    body->addLayout(fields);
    setBody(body);

    // Chained from the search box on, each call building on the one before. The exit button takes
    // focus by click only and is left out.
    setTabOrder(search_, phrase_);
    setTabOrder(phrase_, pinyin_);
    setTabOrder(pinyin_, saveButton_);
    setTabOrder(saveButton_, listGrid());
    setFirstFocus(phrase_);

    connect(refreshButton_, &QPushButton::clicked, this, &TermEditor::listAll);
    connect(search_, &QLineEdit::textChanged, this, &TermEditor::search);
    connect(editButton_, &QPushButton::clicked, this, &TermEditor::editCurrent);
    connect(deleteButton_, &QPushButton::clicked, this, &TermEditor::deleteCurrent);
    connect(saveButton_, &QPushButton::clicked, this, &TermEditor::saveFields);
    connect(exitButton_, &QPushButton::clicked, this, &TermEditor::reject);
    setReturnButton(exitButton_);

    listAll();
}

// Phrase first, so that the stored initials replace any that the follower derives from it.
void TermEditor::loadFields(int row) {
    phrase_->setText(list()->rows()->value(row, QStringLiteral("名称")).toString());
    pinyin_->setText(list()->rows()->value(row, QStringLiteral("拼音")).toString());
}

void TermEditor::afterEditStarted() {
    phrase_->setFocus();
}

SaveResult TermEditor::storeFields(EditMode &mode) {
    return saveTerm(session().db(), mode, kind_, {phrase_->text(), pinyin_->text()});
}

// A code other than TermInitialsField leads to the phrase.
void TermEditor::focusField(int field) {
    (field == TermInitialsField ? pinyin_ : phrase_)->setFocus();
}

// Empties both fields for the next phrase and shows no message of its own, so the result goes
// unused.
void TermEditor::afterSave(const SaveResult &) {
    phrase_->clear();
    pinyin_->clear();
    phrase_->setFocus();
}

// The kind gives the opening words of the question, and the phrase is added at its end.
QString TermEditor::deleteQuestion(int row) const {
    return kind_.deleteQuestion + list()->rows()->value(row, QStringLiteral("名称")).toString();
}

// The same table is used whatever the kind, so the key alone decides which phrase goes.
void TermEditor::deleteRow(qint64 key) {
    deleteLogged(session().db(), termTable(), key);
}

} // namespace qm
