#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qm::test {

// What tests make of the system that only some systems have; each says when
// it cannot, and the test then skips with that reason.

// Takes write access to a file or folder away, even from root (who ignores
// modes but not the immutable flag), until destroyed.
class WriteProtection {
  public:
    explicit WriteProtection(const QString &path);
    ~WriteProtection();
    WriteProtection(const WriteProtection &) = delete;
    WriteProtection &operator=(const WriteProtection &) = delete;
    bool ok() const { return ok_; }

  private:
    QString path_;
    bool ok_ = false;
};

// Whether the tests run as Windows programs, for what only Linux has (the
// loader's LD_DEBUG, XDG folders, ICU's codecs in Qt); the test skips and
// says which.
bool runsOnWindows();

// Whether the tests run as root (who reads what modes forbid); never on Windows.
bool runsAsRoot();

// Hands the file or folder to another account and group (root only); false
// where the system cannot.
bool giveToAccount(const QString &path, uint user, uint group);

// Whether files have POSIX modes that a test can set and read back (not on
// Windows, whose files carry a DACL instead).
bool hasFileModes();

// Makes a named pipe (a FIFO) at path; false where the system has none in
// its file system (Windows).
bool makeFifo(const QString &path);

// Other processes, by number: those whose parent is `parent` (under Wine
// they include its own helpers, such as conhost.exe); stopping one where it
// stands without ending it, as though it were busy; and ending one at once,
// as a crash would.
QList<qint64> childProcessesOf(qint64 parent);
bool pauseProcess(qint64 pid);
bool killProcess(qint64 pid);

} // namespace qm::test
