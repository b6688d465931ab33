/*
 * Gives the tests files they cannot write, odd owners, pipes and control of other processes,
 * through Linux system calls and /proc. Failures come back as false, -1 or an empty list, so that
 * a test can skip or report them.
 */
#include "support/fixtures.h"
#include "support/system_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {

// An ordinary user is held off by the mode, 0555 for a folder and 0444 for a file. Root needs the
// immutable flag, which not every file system takes; ok() is false then.
WriteProtection::WriteProtection(const QString &path) : path_(path) {
    const QByteArray name = QFile::encodeName(path);
    if (::geteuid() != 0) {
        ok_ = ::chmod(name.constData(), QFileInfo(path).isDir() ? 0555 : 0444) == 0;
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    ok_ = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
          ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
    if (fd >= 0)
        ::close(fd);
}

// Must run under the same user as the constructor, since that picks the way back. The mode becomes
// 0700, not what it was before; for root the flags are read afresh and only the immutable one is
// cleared.
WriteProtection::~WriteProtection() {
    const QByteArray name = QFile::encodeName(path_);
    if (::geteuid() != 0) {
        ::chmod(name.constData(), 0700);
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        ::close(fd);
}

// The mask drops the file type: a regular file's 0100600 gives 0600.
int fileMode(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

bool runsOnWindows() {
    return false;
}

bool runsAsRoot() {
    return ::geteuid() == 0;
}

bool giveToAccount(const QString &path, uint user, uint group) {
    return ::chown(QFile::encodeName(path).constData(), uid_t(user), gid_t(group)) == 0;
}

bool hasFileModes() {
    return true;
}

bool makeFifo(const QString &path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QList<qint64> childProcessesOf(qint64 parent) {
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        // Counted from the last bracket: "7 (a) b) S 3 ..." leaves "S 3 ...", so field 1 is the
        // parent, 3.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            found << pid;
    }
    return found;
}

// SIGSTOP cannot be caught or ignored; the process stands still until SIGCONT or its end.
bool pauseProcess(qint64 pid) {
    return ::kill(pid_t(pid), SIGSTOP) == 0;
}

bool killProcess(qint64 pid) {
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

} // namespace qm::test
