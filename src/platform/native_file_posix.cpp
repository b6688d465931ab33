/*
 * Does the file work on POSIX through system calls, chiefly open, fsync, flock and rename. A
 * NativeFile is made by one of the opening functions, used through its descriptor, and closed by
 * hand or by its destructor. The free functions below it work on paths: they rename, copy, link
 * and flush files and look at modes. Failure texts come from errno, so they are built before
 * another call can change it. FolderLock keeps a descriptor of its own for as long as it holds the
 * lock.
 */
#include "platform/native_file.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace qm {

namespace {

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

NativeFile NativeFile::createOwnerOnly(const QString &path) {
    NativeFile f;
    // O_EXCL makes the test for a taken name and the creation one step, so two programs cannot
    // both succeed. The mode is given here rather than set afterwards, so the file is at no time
    // open to others.
    f.handle_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (f.handle_ < 0) {
        f.handle_ = kClosed;
        // errno is looked at before errnoText(), whose own calls might change it.
        f.existed_ = errno == EEXIST;
        f.error_ = errnoText();
    }
    return f;
}

NativeFile NativeFile::openExistingForReading(const QString &path, unsigned long flags) {
    NativeFile f;
    f.handle_ = ::open(QFile::encodeName(path).constData(), int(flags) | O_RDONLY | O_CLOEXEC);
    if (f.handle_ < 0) {
        f.handle_ = kClosed;
        f.error_ = errnoText();
    }
    return f;
}

NativeFile NativeFile::openForReading(const QString &path) {
    return openExistingForReading(path, 0);
}

NativeFile NativeFile::openWithoutWaiting(const QString &path) {
    // With O_NONBLOCK a FIFO that has no writer opens at once instead of waiting for one.
    return openExistingForReading(path, O_NONBLOCK);
}

bool NativeFile::isRegularFile(qint64 *size) {
    struct stat st {};
    if (::fstat(int(handle_), &st) != 0) {
        error_ = errnoText();
        return false;
    }
    // An empty error beside a false result tells the caller that the file was examined and is of
    // another kind.
    error_.clear();
    *size = st.st_size;
    return S_ISREG(st.st_mode);
}

bool NativeFile::writeAll(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // The system may take fewer bytes than offered: if 4096 of 10000 are written, the next
        // round offers the remaining 5904.
        const ssize_t n = ::write(int(handle_), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = errnoText();
            return false;
        }
        done += n;
    }
    return true;
}

qint64 NativeFile::read(char *into, qint64 most) {
    for (;;) {
        // May give fewer bytes than asked for before the end is reached; only 0 means the end.
        const ssize_t n = ::read(int(handle_), into, size_t(most));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error_ = errnoText();
        return n;
    }
}

bool NativeFile::flushToDisk() {
    if (::fsync(int(handle_)) == 0)
        return true;
    error_ = errnoText();
    return false;
}

bool NativeFile::tryLock() {
    // The lock belongs to this opening of the file, so a second opening is refused even within the
    // same process.
    return ::flock(int(handle_), LOCK_EX | LOCK_NB) == 0;
}

void NativeFile::takeAccessOf(const QString &path) {
    struct stat old {};
    if (::stat(QFile::encodeName(path).constData(), &old) != 0)
        return;
    // The group comes before the mode, because changing the group can clear the set-id bits that
    // fchmod then puts back. The uid of -1 leaves the owner as it is.
    if (::fchown(int(handle_), uid_t(-1), old.st_gid) != 0) {
        // Not a member of that group: the file stays in ours.
    }
    ::fchmod(int(handle_), old.st_mode & 07777);
}

bool NativeFile::close() {
    if (handle_ == kClosed)
        return true;
    // The handle is marked closed before the result is known. Linux frees the descriptor even when
    // close reports an error, and a second close could hit another file that has since got the
    // same number.
    const bool ok = ::close(int(std::exchange(handle_, kClosed))) == 0;
    if (!ok)
        error_ = errnoText();
    return ok;
}

// A file's name is kept in its folder, so flushing the file alone does not put a new name on the
// disk.
bool syncFolder(const QString &dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameDurably(const QString &from, const QString &to, QString *error) {
    // Replaces the target in one step, so a reader finds either the old file or the new one. Both
    // paths must be on the same file system, and the contents must have been flushed beforehand,
    // as only the folder is flushed here.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        if (error)
            *error = errnoText();
        return false;
    }
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool makeOwnerOnlyFolder(const QString &path, QString *error) {
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path) ||
        !QFile::setPermissions(path,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        if (error)
            *error = errnoText();
        return false;
    }
    return true;
}

} // namespace qm

namespace qm {

namespace {

// Reads errno, so it must be called before any other system call.
QString failure(const QString &what, const QString &path) {
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") + errnoText();
}

} // namespace

bool flushFileToDisk(const QString &path, QString *error) {
    // A descriptor opened for reading is enough: fsync flushes the file's data whoever wrote it.
    NativeFile file = NativeFile::openForReading(path);
    if (!file.isOpen() || !file.flushToDisk()) {
        if (error)
            *error = file.error();
        return false;
    }
    return true;
}

bool isOnNetworkDrive(const QString &path) {
    Q_UNUSED(path);
    return false;
}

bool openFilesCanBeReplaced() {
    return true;
}

bool othersMayRead(const QString &path) {
    struct stat st {};
    // Looks at the file's own mode only, not at the folders above it, which may still bar the way.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IROTH);
}

bool keepsNoFileModes(const QString &dir) {
    constexpr long kFat = 0x4d44, kExfat = 0x2011bab0, kFuse = 0x65735546; // exfat-fuse, ntfs-3g
    struct statfs fs {};
    if (::statfs(QFile::encodeName(dir).constData(), &fs) != 0)
        return false;
    return fs.f_type == kFat || fs.f_type == kExfat || fs.f_type == kFuse;
}

bool folderSharesItsGroup(const QString &dir) {
    struct stat folder {};
    return ::stat(QFile::encodeName(dir).constData(), &folder) == 0 && (folder.st_mode & S_ISGID);
}

int quotaExceededError() {
    return EDQUOT;
}

QByteArray pathForCLibrary(const QString &path) {
    return QFile::encodeName(path);
}

bool hardLink(const QString &existing, const QString &link) {
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
}

// Here error must not be null, unlike in renameDurably(), since the reason is written without a
// test.
bool copyFileDurably(const QString &from, const QString &to, QString *error) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = failure(QStringLiteral("cannot open"), from);
        return false;
    }
    // O_EXCL refuses an existing target. That failure therefore returns without removing to, which
    // is someone else's file.
    const int out =
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out < 0) {
        *error = failure(QStringLiteral("cannot create"), to);
        ::close(in);
        return false;
    }
    // The reason is composed first, because closing and removing may change errno. From here on
    // the target is this function's own, so it may be removed.
    auto fail = [&](const QString &what, const QString &path) {
        *error = failure(what, path);
        ::close(in);
        ::close(out);
        QFile::remove(to);
        return false;
    };
    // The kernel copies without passing the bytes through this program where
    // the file system allows; otherwise they are read and written.
    qint64 done = 0;
    bool whole = false;
    for (;;) {
        // With null offsets both descriptors move their own positions, so each round goes on where
        // the last one stopped. A round copies at most 1 GiB.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (n == 0) {
            whole = true;
            break;
        }
        if (n < 0) {
            // Falling back is possible only while nothing has been copied, when both positions are
            // still at the start. After that the same errors end the copy.
            if (done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
                break;
            return fail(QStringLiteral("cannot copy to"), to);
        }
        done += n;
    }
    if (!whole) {
        std::vector<char> buffer(std::size_t(4) << 20);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(QStringLiteral("cannot read"), from);
            if (n == 0)
                break;
            // A write may take only part of the buffer, so the rest is offered again before the
            // next read overwrites it.
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(out, buffer.data() + written, std::size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return fail(QStringLiteral("cannot write"), to);
                written += w;
            }
        }
    }
    if (::fsync(out) != 0)
        return fail(QStringLiteral("cannot flush"), to);
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too. fail()
    // cannot serve here, as it would close both descriptors a second time.
    if (::close(out) != 0) {
        *error = failure(QStringLiteral("cannot write"), to);
        QFile::remove(to);
        return false;
    }
    return true;
}

FolderLock::FolderLock(const QString &dir) {
    // The folder itself carries the lock: no file is left behind.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Closing the descriptor gives up the lock, so it is kept in handle_ until the destructor
    // runs. O_CLOEXEC above keeps a program started meanwhile from inheriting the descriptor and
    // the lock with it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        handle_ = fd;
        return;
    }
    // Only a lock held elsewhere counts as busy; any other failure leaves both held() and busy()
    // false. errno is read before close can change it.
    busy_ = errno == EWOULDBLOCK;
    ::close(fd);
}

FolderLock::~FolderLock() {
    if (handle_ != kNone)
        ::close(int(handle_));
}

} // namespace qm
