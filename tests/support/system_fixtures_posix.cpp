#include "support/fixtures.h"
#include "support/system_fixtures.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {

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

} // namespace qm::test
