#include "platform/ui/qt_services.h"

#include <QDesktopServices>
#include <QDialog>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QGridLayout>
#include <QMessageBox>

namespace qm {

// Cancelling gives nullopt, while OK on an empty box gives an empty string. Only the ok flag tells
// these apart, because getText returns an empty string for both.
std::optional<QString> QtPrompter::askSecret(QWidget *parent, const QString &caption, const QString &text) {
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, caption, text, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}

namespace {

// The title bar's buttons and frame take about this much beside the caption.
constexpr int kTitleBarRoom = 160;

QMessageBox::StandardButton standardButton(Button b) {
    switch (b) {
    case Ok:
        return QMessageBox::Ok;
    case Yes:
        return QMessageBox::Yes;
    case No:
        return QMessageBox::No;
    case Cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::NoButton;
}

} // namespace

void prepareMessageBox(QMessageBox &box, const Message &message) {
    const QString caption =
        message.caption.isEmpty() ? QCoreApplication::applicationName() : message.caption;
    box.setWindowTitle(caption);
    box.setText(message.text);
    switch (message.icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (Button b : {Ok, Yes, No, Cancel})
        if (message.buttons & b)
            buttons |= standardButton(b);
    box.setStandardButtons(buttons);
    if (message.defaultButton && (message.buttons & message.defaultButton))
        box.setDefaultButton(standardButton(message.defaultButton));
    if (!message.yesText.isEmpty() && box.button(QMessageBox::Yes))
        box.button(QMessageBox::Yes)->setText(message.yesText);
    if (!message.noText.isEmpty() && box.button(QMessageBox::No))
        box.button(QMessageBox::No)->setText(message.noText);
    // A short text makes a narrow box, whose title the window manager would
    // cut down to "…".
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    const int room = QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarRoom;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
}

Button QtPrompter::show(QWidget *parent, const Message &message) {
    QMessageBox box(parent);
    prepareMessageBox(box, message);
    // Ok has no case of its own: it reaches the default branch, whose first test returns Ok
    // whenever the box has that button. Closing a box with Ok and Cancel does not end there, since
    // Qt reports Cancel, the escape button, for it.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    case QMessageBox::Cancel:
        return Cancel;
    default:
        // A box closed by its close box answers as its safest button.
        return (message.buttons & Ok) ? Ok : (message.buttons & Cancel) ? Cancel : No;
    }
}

bool DesktopLauncher::openUrl(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

int ModalDialogRunner::exec(QDialog &dialog) {
    // Without hints of its own a dialog leaves its frame to the window
    // manager, which gives it minimise and maximise buttons: a dialog frame
    // has a title and a close box only. A window that chose its frame (the
    // screen lock's, frameless) keeps it.
    const Qt::WindowFlags flags = dialog.windowFlags();
    const bool chosen = flags.testAnyFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint) ||
                        (flags & Qt::WindowType_Mask) != Qt::Dialog;
    if (!chosen)
        dialog.setWindowFlags((flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) &
                              ~Qt::WindowMinMaxButtonsHint);
    return dialog.exec();
}

QString QtFileChooser::openFile(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtFileChooser::saveFile(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

} // namespace qm
