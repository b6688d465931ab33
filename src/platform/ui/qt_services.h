#pragma once

#include "platform/prompter.h"
#include "platform/program_folder.h"
#include "platform/services.h"

class QMessageBox;

namespace qm {

// Puts a message into a box: caption (the program's title when none is
// given), icon, text, buttons and the default one, and room enough for the
// caption beside the title bar's buttons.
void prepareMessageBox(QMessageBox &box, const Message &message);

// The real services, wrapping Qt's message boxes, clock, desktop and dialogs.
class QtPrompter : public Prompter {
  public:
    Button show(QWidget *parent, const Message &message) override;
    std::optional<QString> askSecret(QWidget *parent, const QString &caption, const QString &text) override;
};

class SystemClock : public Clock {
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class DesktopLauncher : public Launcher {
  public:
    bool openUrl(const QUrl &url) override;
};

class ModalDialogRunner : public DialogRunner {
  public:
    // Shows the dialog modally with a dialog's frame: a title and a close box.
    int exec(QDialog &dialog) override;
};

class QtFileChooser : public FileChooser {
  public:
    QString openFile(QWidget *parent, const QString &caption, const QString &dir,
                     const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir,
                     const QString &filter) override;
};

// One set of real services for the running program.
struct QtServices {
    explicit QtServices(ProgramFolder folder) : folder(std::move(folder)) {}
    QtPrompter prompter;
    SystemClock clock;
    DesktopLauncher launcher;
    ModalDialogRunner dialogs;
    QtFileChooser files;
    ProgramFolder folder;
    Services services() { return {&prompter, &clock, &launcher, &dialogs, &files, &folder}; }
};

} // namespace qm
