#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

class QDialog;
class QWidget;

namespace qm {

class Prompter;
class ProgramFolder;

// The time of day, replaceable so dates on the slip can be tested with a fixed day.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QString today() const { return now().date().toString(QStringLiteral("yyyy-MM-dd")); }
    QString timeOfDay() const { return now().time().toString(QStringLiteral("HH:mm:ss")); }
};

// Opens web addresses and files with the desktop's own programs.
class Launcher {
  public:
    virtual ~Launcher() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

// Shows a dialog modally. Tests replace it so that a dialog is driven without
// blocking on its event loop.
class DialogRunner {
  public:
    virtual ~DialogRunner() = default;
    virtual int exec(QDialog &dialog) = 0;
};

// Asks the user for a file name.
class FileChooser {
  public:
    virtual ~FileChooser() = default;
    virtual QString openFile(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter) = 0;
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter) = 0;
};

// What a window needs from the outside world; passed in, never reached globally.
struct Services {
    Prompter *prompter = nullptr;
    Clock *clock = nullptr;
    Launcher *launcher = nullptr;
    DialogRunner *dialogs = nullptr;
    FileChooser *files = nullptr;
    const ProgramFolder *folder = nullptr;
};

} // namespace qm
