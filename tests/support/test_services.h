#pragma once

#include "app/permission_check.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/services.h"

#include <QDialog>
#include <QDir>
#include <QList>
#include <QQueue>
#include <QUrl>

#include <functional>

namespace qm::test {

// Records every message box and answers from a script; unscripted boxes get
// their safest answer (OK, or No for a question).
class RecordingPrompter : public Prompter {
  public:
    Button show(QWidget *parent, const Message &message) override;
    // Recorded among the messages (buttons OK and Cancel); answered from
    // secrets, cancelled when none is left.
    std::optional<QString> askSecret(QWidget *parent, const QString &caption, const QString &text) override;

    QList<Message> shown;
    QQueue<Button> answers;
    QQueue<QString> secrets;
    // Called as each box shows, to look at the windows behind it.
    std::function<void(const Message &)> onShow;

    QStringList texts() const;
    void clear() { shown.clear(); }
};

class FixedClock : public Clock {
  public:
    explicit FixedClock(QDateTime at = QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5))) : at(at) {}
    QDateTime now() const override { return at; }
    QDateTime at;
};

class RecordingLauncher : public Launcher {
  public:
    bool openUrl(const QUrl &url) override {
        opened.append(url);
        return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};

// Drives modal dialogs without an event loop: each exec() runs the next
// scripted step on the dialog and returns its result. With no step left the
// dialog is rejected, as if closed by its close box.
class ScriptedDialogs : public DialogRunner {
  public:
    using Step = std::function<void(QDialog &)>;
    int exec(QDialog &dialog) override;

    QQueue<Step> steps;
    QStringList seen; // object names of the dialogs shown
};

class ScriptedFiles : public FileChooser {
  public:
    // What a chooser was opened with.
    struct Asked {
        QString caption, dir, filter;
    };
    QString openFile(QWidget *, const QString &caption, const QString &dir, const QString &filter) override {
        asked.append({caption, dir, filter});
        return answers.isEmpty() ? QString() : answers.dequeue();
    }
    QString saveFile(QWidget *, const QString &caption, const QString &dir, const QString &filter) override {
        asked.append({caption, dir, filter});
        return answers.isEmpty() ? QString() : answers.dequeue();
    }
    QQueue<QString> answers;
    QList<Asked> asked;
};

// A permission check answering as the test says, recording what was asked.
class ScriptedGate : public PermissionGate {
  public:
    bool allows(QWidget *, Permission p) override {
        asked << permissionNumber(p);
        return allowed;
    }
    bool allowed = true;
    QList<int> asked;
};

// One set of test services.
struct TestServices {
    RecordingPrompter prompter;
    FixedClock clock;
    RecordingLauncher launcher;
    ScriptedDialogs dialogs;
    ScriptedFiles files;
    // The program folder; tests with a database point it at the database's folder.
    ProgramFolder folder{QDir::tempPath()};
    Services services() { return {&prompter, &clock, &launcher, &dialogs, &files, &folder}; }
};

} // namespace qm::test
