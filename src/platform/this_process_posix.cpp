/*
 * Answers questions about processes from Qt, /proc and POSIX calls.
 */
#include "platform/this_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace qm {

QString executableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    char buffer[4096];
    // readlink() writes no terminating zero, so the length n has to bound the text.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(buffer, int(n))).absolutePath();
}

qint64 currentProcessId() {
    return ::getpid();
}

bool processHasEnded(qint64 pid) {
    // Signal 0 only checks; a process owned by another user fails with EPERM, so it still counts
    // as running.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace qm
