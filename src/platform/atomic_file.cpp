/*
 * Replaces a file's content by writing a locked temporary in the target's own folder, flushing it
 * and renaming it over the target. The lock tells a replacement at work from a leftover: the
 * cleanup that starts each replacement deletes a matching name only if it can take that lock
 * itself. A failure up to the rename removes the temporary and reports the system's reason. The
 * folder sync after the rename does not change the result.
 */
#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// write() may take fewer bytes than asked, so the loop goes on from done: of 10 bytes with 4
// taken, the next call starts at offset 4 and asks for 6. A call interrupted by a signal is
// repeated. Empty bytes succeed without a call.
bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool syncFolder(const QString &dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QStringList removeStaleReplacements(const QString &path) {
    const QFileInfo target(path);
    // The name is escaped so that its dots match only dots. The 32 hex digits are the Id128 form
    // of the UUID that replaceFileAtomically puts into the name.
    const QRegularExpression ours(QStringLiteral("^\\.") + QRegularExpression::escape(target.fileName()) +
                                  QStringLiteral("-[0-9a-f]{32}\\.tmp$"));
    QStringList removed;
    const QDir folder(target.absolutePath());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray file = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A replacement at work holds a lock on its temporary until the rename.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!held && ::unlink(file.constData()) == 0)
            removed << name;
        ::close(fd);
    }
    if (!removed.isEmpty())
        syncFolder(target.absolutePath());
    return removed;
}

bool replaceFileAtomically(const QString &path, const QByteArray &bytes, QString *error, FileAccess access) {
    removeStaleReplacements(path);
    const QFileInfo target(path);
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    const QByteArray tempName = QFile::encodeName(temp);
    // The mode is 0600 from the first moment; it changes only under KeepMode with an existing
    // target.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = lastError();
        return false;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    struct stat old {};
    if (access == FileAccess::KeepMode && ::stat(QFile::encodeName(path).constData(), &old) == 0) {
        // Keep what an administrator set on purpose (a group that shares the file).
        if (::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            // Not a member of that group: the file stays in ours.
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // errno is read here because close() and unlink() may overwrite it.
    const QString reason = written ? QString() : lastError();
    ::close(fd);
    if (!written || ::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = written ? lastError() : reason;
        ::unlink(tempName.constData());
        return false;
    }
    syncFolder(target.absolutePath());
    return true;
}

} // namespace qm
