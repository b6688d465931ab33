/*
 * Lays a searchable list of phrases over the slip and writes a picked phrase into the field it was
 * opened for. Opening stores the kind in a hidden line edit, reads that kind's phrases from the
 * database and moves the frame next to the button. Typing in the search box and picking a row both
 * read the kind back from that line edit, so it must be set before either happens. A pick combines
 * the field's present text with the phrase and leaves the list open.
 */
#include "desk/ui/term_pick_list.h"

#include "desk/term_list.h"
#include "desk/ui/slip_panel.h"
#include "desk/ui/term_list_model.h"
#include "platform/db/database.h"
#include "platform/prompter.h"
#include "platform/ui/key_filters.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

TermPickList::TermPickList(Database &db, Prompter &prompter, SlipPanel &slip)
    : QFrame(&slip), db_(db), prompter_(prompter), slip_(slip), model_(new TermListModel(this)) {
    setObjectName(QStringLiteral("PnList"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    const QRect body = slip.prescriptionBody();
    // Leaves 10 pixels between the list and the slip's right edge. Only the height set here is
    // provisional: openFor keeps this x and moves the list up or down to suit the button.
    setGeometry(SlipPanel::kSize.width() - kSize.width() - 10, body.top(), kSize.width(), kSize.height());

    closeButton_ = new QPushButton(QStringLiteral("关闭"), this);
    closeButton_->setObjectName(QStringLiteral("BtnExit2"));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("EdtList"));
    auto *caption = new QLabel(QStringLiteral("按拼音检索"), this);
    caption->setBuddy(search_);
    listedKind_ = new QLineEdit(this);
    listedKind_->setObjectName(QStringLiteral("Flag1"));
    // Left out of the layout as well; it serves purely as storage for the kind.
    listedKind_->hide();

    termsGrid_ = new QTableView(this);
    termsGrid_->setObjectName(QStringLiteral("DbGList"));
    termsGrid_->setModel(model_);
    termsGrid_->setToolTip(QStringLiteral("单击列表中内容进行选择"));
    termsGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    termsGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    termsGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    termsGrid_->setTabKeyNavigation(false);
    termsGrid_->horizontalHeader()->setStretchLastSection(true);
    termsGrid_->verticalHeader()->setDefaultSectionSize(22);
    termsGrid_->verticalHeader()->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(search_, 1);
    top->addWidget(closeButton_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(termsGrid_, 1);

    connect(slip.diagnosisList(), &QToolButton::clicked, this, &TermPickList::openDiagnoses);
    connect(slip.addressList(), &QToolButton::clicked, this, &TermPickList::openAddresses);
    connect(slip.symptomList(), &QToolButton::clicked, this, &TermPickList::openSymptoms);
    connect(slip.adviceList(), &QToolButton::clicked, this, &TermPickList::openAdvice);
    connect(slip.historyList(), &QToolButton::clicked, this, &TermPickList::openHistories);
    connect(search_, &QLineEdit::textChanged, this, &TermPickList::filterByInitials);
    connect(termsGrid_, &QTableView::clicked, this, &TermPickList::pickTerm);
    connect(closeButton_, &QPushButton::clicked, this, &TermPickList::closeList);
    // With no current row the index is invalid, and pickTerm ignores it.
    pickListKeys(search_, termsGrid_, [this] { pickTerm(termsGrid_->currentIndex()); });

    // In the slip's tab order after the doctor, skipped while hidden.
    setTabOrder(slip.doctor(), search_);
    // Each call puts its second widget right after its first, so the pairs must be given in chain
    // order.
    setTabOrder(search_, termsGrid_);
    setTabOrder(termsGrid_, closeButton_);
    setTabOrder(closeButton_, slip.herbal());
    // Without an explicit hide, a child widget would appear together with its parent.
    hide();
}

void TermPickList::openDiagnoses() {
    openFor(term_kind::Diagnosis, QStringLiteral("诊断"), slip_.diagnosisList(), Placement::Below);
}

void TermPickList::openAddresses() {
    openFor(term_kind::Address, QStringLiteral("住址"), slip_.addressList(), Placement::Below);
}

void TermPickList::openSymptoms() {
    openFor(term_kind::Symptom, QStringLiteral("临床症状"), slip_.symptomList(), Placement::Below);
}

void TermPickList::openAdvice() {
    openFor(term_kind::Advice, QStringLiteral("医嘱"), slip_.adviceList(), Placement::Above);
}

void TermPickList::openHistories() {
    openFor(term_kind::History, QStringLiteral("既往史"), slip_.historyList(), Placement::Below);
}

void TermPickList::openFor(const QString &kind, const QString &title, QToolButton *button,
                           Placement placement) {
    // Set before the read, because searches and picks go by this text and not by the button.
    listedKind_->setText(kind);
    QStringList names;
    try {
        names = termsOfKind(db_, kind);
    } catch (const DbError &e) {
        // The kind has already changed, so rows left from the earlier kind could be picked into
        // the wrong field; the grid is emptied first.
        model_->setNames({});
        showDbError(e.explained());
        return;
    }
    model_->setNames(names);
    // A kind without phrases does not bring up a hidden list.
    if (names.isEmpty())
        return;
    // Remembered so that closeList can hand the keyboard focus back to this field.
    filling_ = slip_.fieldOf(button);
    model_->setTitle(title);
    const QRect b = button->geometry();
    // Above puts the list's bottom edge at the button's top: a button at 500 with a list 300 high
    // gives y = 200. Below starts at the button's lower edge: top 100 and height 24 give y = 124.
    move(x(), placement == Placement::Above ? b.top() - height() : b.top() + b.height());
    show();
    raise();
    search_->setFocus();
}

void TermPickList::filterByInitials() {
    try {
        // Queries the database again on each change of the text instead of narrowing the names
        // shown, so deleting a letter brings rows back.
        model_->setNames(termsByInitials(db_, listedKind_->text(), search_->text()));
    } catch (const DbError &e) {
        model_->setNames({});
        showDbError(e.explained());
    }
}

void TermPickList::pickTerm(const QModelIndex &index) {
    if (!index.isValid())
        return;
    const QString kind = listedKind_->text();
    const QString phrase = model_->data(model_->index(index.row(), 0), Qt::DisplayRole).toString();
    // The field's text is read afresh for each pick, so typing done between two picks is taken
    // into account. withPickedTerm gets the kind too and decides how old text and phrase combine.
    setTarget(kind, withPickedTerm(kind, targetText(kind), phrase));
}

void TermPickList::closeList() {
    // Closed from the keyboard, the typing goes on in the field the list filled.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    // Hiding takes the focus away from the widgets inside, which is why hadFocus is worked out
    // beforehand.
    hide();
    if (hadFocus && filling_)
        filling_->setFocus(Qt::OtherFocusReason);
}

QString TermPickList::columnTitle() const {
    return model_->title();
}

// An unknown kind reads as empty here and is ignored by setTarget, so a new kind must be added to
// both chains.
QString TermPickList::targetText(const QString &kind) const {
    if (kind == term_kind::Diagnosis)
        return slip_.diagnosis()->text();
    if (kind == term_kind::Address)
        return slip_.address()->text();
    if (kind == term_kind::Symptom)
        return slip_.symptoms()->text();
    if (kind == term_kind::Advice)
        return slip_.advice()->toPlainText();
    if (kind == term_kind::History)
        return slip_.history()->text();
    return {};
}

// Replaces the whole field, so the text passed must already contain whatever is to be kept.
void TermPickList::setTarget(const QString &kind, const QString &text) {
    if (kind == term_kind::Diagnosis)
        slip_.diagnosis()->setText(text);
    else if (kind == term_kind::Address)
        slip_.address()->setText(text);
    else if (kind == term_kind::Symptom)
        slip_.symptoms()->setText(text);
    else if (kind == term_kind::Advice)
        slip_.advice()->setPlainText(text);
    else if (kind == term_kind::History)
        slip_.history()->setText(text);
}

void TermPickList::showDbError(const QString &message) {
    prompter_.show(window(), {QStringLiteral("提示"), Icon::Critical, message, Ok});
}

} // namespace qm
