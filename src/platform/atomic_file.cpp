#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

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

bool replaceFileAtomically(const QString &path, const QByteArray &bytes, QString *error) {
    const QFileInfo target(path);
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    const QByteArray tempName = QFile::encodeName(temp);
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = lastError();
        return false;
    }
    struct stat old {};
    if (::stat(QFile::encodeName(path).constData(), &old) == 0) {
        // Keep what an administrator set on purpose (a group that shares the file).
        if (::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            // Not a member of that group: the file stays in ours.
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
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
