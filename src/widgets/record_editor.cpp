#include "widgets/record_editor.h"

#include "app/session.h"
#include "platform/db/database.h"
#include "platform/prompter.h"
#include "widgets/data_grid.h"
#include "widgets/screen_room.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

namespace qm {

RecordEditor::RecordEditor(Session &session, const Setup &setup, QWidget *parent)
    : QDialog(parent), session_(session),
      list_(new RowList(session.db(), session.prompter(), setup.rowSql, setup.columns, setup.gridName, this)),
      status_(new QStatusBar(this)), countPanel_(new QLabel(status_)), modePanel_(new QLabel(status_)),
      countText_(setup.countText) {
    setObjectName(QString::fromLatin1(setup.windowName));
    setWindowTitle(setup.caption);
    setModal(true);
    // The old layout grows with the font; a large font must not push the
    // buttons and status bar off the screen.
    setFixedSize(scaled(setup.clientSize).boundedTo(kScreenRoom));

    status_->setSizeGripEnabled(false);
    countPanel_->setObjectName(QStringLiteral("countPanel"));
    modePanel_->setObjectName(QStringLiteral("modePanel"));
    countPanel_->setFixedWidth(scaled({setup.countWidth, 0}).width());
    status_->addWidget(countPanel_);
    status_->addWidget(modePanel_, 1);

    connect(list_, &RowList::changed, this, &RecordEditor::showCount);
    connect(list_->grid(), &DataGrid::rowDoubleClicked, this, &RecordEditor::editCurrent);
    showCount();
    showMode();
}

RecordEditor::~RecordEditor() = default;

DataGrid *RecordEditor::listGrid() const {
    return list_->grid();
}

void RecordEditor::setBody(QLayout *body) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *inner = new QWidget(this);
    inner->setLayout(body);
    layout->addWidget(inner, 1);
    layout->addWidget(status_);
    plainButtons();
    widenForColumns();
}

// The old layout's widths, scaled to a larger font, may want more than the
// list's share of the old window: the window grows (within the screen's
// room) until every heading is in sight without scrolling.
void RecordEditor::widenForColumns() {
    layout()->activate();
    DataGrid *grid = list_->grid();
    int columns = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        columns += grid->columnWidth(c);
    const int wanted = columns + grid->verticalScrollBar()->sizeHint().width() + 2 * grid->frameWidth();
    if (wanted > grid->width())
        setFixedWidth(std::min(width() + wanted - grid->width(), kScreenRoom.width()));
}

// Every button answers Enter when it has the focus, and only then: Enter in a
// box never presses a default button.
void RecordEditor::plainButtons() {
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void RecordEditor::setReturnButton(QPushButton *button) {
    returnButton_ = button;
    // The caption's letter is shown without a mnemonic mark, so a typed
    // letter in a box is never taken for the button; the shortcut takes Alt
    // with it before any box sees the key.
    const QRegularExpressionMatch letter =
        QRegularExpression(QStringLiteral("\\(([A-Za-z])\\)$")).match(button->text());
    if (!letter.hasMatch())
        return;
    auto *key = new QShortcut(QKeySequence(QStringLiteral("Alt+") + letter.captured(1).toUpper()), this);
    connect(key, &QShortcut::activated, button, &QPushButton::click);
}

void RecordEditor::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    plainButtons();
    if (firstFocus_ && !event->spontaneous())
        firstFocus_->setFocus();
}

QSize RecordEditor::scaled(QSize oldPixels) const {
    const double scale = oldLayoutScale(fontMetrics());
    return {int(oldPixels.width() * scale + 0.5), int(oldPixels.height() * scale + 0.5)};
}

void RecordEditor::showDatabaseError(const QString &message) {
    session_.prompter().databaseError(this, message);
}

void RecordEditor::showCount() {
    countPanel_->setText(countText_.arg(list_->count()));
}

void RecordEditor::showMode() {
    modePanel_->setText(mode_.statusText());
}

void RecordEditor::listAll() {
    if (listings_.all)
        list_->show(listings_.all);
}

void RecordEditor::search(const QString &text) {
    if (listings_.search)
        list_->show([&] { return listings_.search(text); });
}

void RecordEditor::startAdding() {
    mode_.startAdding();
    showMode();
}

void RecordEditor::editCurrent() {
    const int row = list_->actionRow();
    if (row < 0)
        return;
    if (permissions_.edit && !session_.allows(this, *permissions_.edit))
        return;
    if (!mayEdit(row))
        return;
    const qint64 key = list_->rows()->keyAt(row);
    loadFields(row);
    mode_.startEditing(key);
    showMode();
    afterEditStarted();
}

void RecordEditor::saveFields() {
    SaveResult result;
    try {
        result = storeFields(mode_);
    } catch (const DbError &e) {
        showDatabaseError(e.explained());
        return;
    }
    showMode();
    switch (result.kind) {
    case SaveResult::Missing:
        session_.prompter().notice(this, QStringLiteral("提示"), result.notice);
        focusField(result.field);
        return;
    case SaveResult::Gone:
        list_->remove(result.key);
        session_.prompter().notice(this, QStringLiteral("提示"), editedRowGoneText());
        return;
    case SaveResult::Added:
        list_->append(result.key);
        break;
    case SaveResult::Changed:
        list_->reload(result.key);
        break;
    }
    afterSave(result);
}

void RecordEditor::deleteCurrent() {
    const int row = list_->actionRow();
    if (row < 0)
        return;
    if (permissions_.remove && !session_.allows(this, *permissions_.remove))
        return;
    if (!mayDelete(row))
        return;
    const qint64 key = list_->rows()->keyAt(row);
    if (!session_.prompter().askBeforeLoss(this, QStringLiteral("询问"), deleteQuestion(row)))
        return;
    try {
        deleteRow(key);
    } catch (const DbError &e) {
        showDatabaseError(e.explained());
        return;
    }
    list_->remove(key);
}

void RecordEditor::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        return;
    case Qt::Key_Escape:
        // Esc does what the return button does.
        if (returnButton_)
            returnButton_->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace qm
