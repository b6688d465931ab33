#include "platform/ui/qt_services.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace qm {

std::optional<QString> QtPrompter::askSecret(QWidget *parent, const QString &caption, const QString &text) {
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, caption, text, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}

Button QtPrompter::show(QWidget *parent, const Message &message) {
    QMessageBox box(parent);
    box.setWindowTitle(message.caption);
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
    if (message.buttons & Ok)
        buttons |= QMessageBox::Ok;
    if (message.buttons & Yes)
        buttons |= QMessageBox::Yes;
    if (message.buttons & No)
        buttons |= QMessageBox::No;
    if (message.buttons & Cancel)
        buttons |= QMessageBox::Cancel;
    box.setStandardButtons(buttons);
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
