#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// A file opened through the system's own calls, for what Qt's files do not
// give: a new file that refuses an existing one and is its owner's alone from
// its first moment, flushing to the disk, a lock that goes with the process.
// A POSIX form (a descriptor, mode 0600, fsync, flock) and a Windows form (a
// handle, a DACL for the account, SYSTEM and administrators, FlushFileBuffers,
// LockFileEx).
class NativeFile {
  public:
    NativeFile() = default;
    ~NativeFile();
    NativeFile(NativeFile &&other) noexcept;
    NativeFile &operator=(NativeFile &&other) noexcept;
    NativeFile(const NativeFile &) = delete;
    NativeFile &operator=(const NativeFile &) = delete;

    // A new file for writing; fails when the name is taken (existed() is
    // then true).
    static NativeFile createOwnerOnly(const QString &path);
    static NativeFile openForReading(const QString &path);
    // For reading what may not be a file at all (a FIFO would block the
    // open): nothing waits, and isRegularFile() then tells.
    static NativeFile openWithoutWaiting(const QString &path);

    bool isOpen() const { return handle_ != kClosed; }
    bool existed() const { return existed_; }
    // The system's reason for the last failure, in the user's language.
    const QString &error() const { return error_; }

    // A file on a disk (no folder, pipe or device), with its size; false
    // with error() set when the system cannot tell, empty when it is not one.
    bool isRegularFile(qint64 *size);

    bool writeAll(const QByteArray &bytes);
    // Bytes read, 0 at the end, -1 on failure.
    qint64 read(char *into, qint64 most);
    // The file's bytes on the disk, not only in the system's cache.
    bool flushToDisk();
    // An exclusive lock without waiting; held until the file is closed.
    bool tryLock();
    // Where the system allows, the mode and group of the file at path (what
    // an administrator set on purpose, such as a group that shares it); on
    // Windows the new file stays its owner's alone.
    void takeAccessOf(const QString &path);
    bool close();

  private:
    // A file that exists, opened for reading with the system's own open
    // flags (what tells the two ways of opening above apart).
    static NativeFile openExistingForReading(const QString &path, unsigned long flags);

    static constexpr qintptr kClosed = -1;
    qintptr handle_ = kClosed;
    bool existed_ = false;
    QString error_;
};

// Gives from the name to, replacing a file there, so that the change itself
// survives a power cut. False with the reason on failure, and errno set to
// it on every system.
bool renameDurably(const QString &from, const QString &to, QString *error);

// Whether a file may be replaced by name while a connection of this program
// holds it open (POSIX). Windows refuses that rename, so there every
// connection lets go of a file before it is replaced.
bool openFilesCanBeReplaced();

// Flushes the bytes of the file at path to the disk.
bool flushFileToDisk(const QString &path, QString *error);

// Copies from to the new, owner-only file to, flushed to the disk; to is
// removed again on failure. The reason names the file that failed.
bool copyFileDurably(const QString &from, const QString &to, QString *error);

// A second name for the file, on the same disk; false where the file system
// has none (the caller copies instead), or with errno EEXIST where the name
// is taken, on every system.
bool hardLink(const QString &existing, const QString &link);

// A path as the C libraries the program uses take it (FreeXL, libmdb,
// libxlsxwriter, minizip): the system's own bytes for names on POSIX; UTF-8 on
// Windows, where those libraries are built to open names that way.
QByteArray pathForCLibrary(const QString &path);

// The errno of a full disk quota where the system has quotas (EDQUOT), else
// a value no call gives.
int quotaExceededError();

// True when the file is on another computer's disk: a network drive or a
// UNC path on Windows, where SQLite's locks over the network cannot be
// trusted. Always false on POSIX, whose clinics share a server instead.
bool isOnNetworkDrive(const QString &path);

// A lock of this process on a folder, for work that one program at a time
// may do there; the system gives it up when the process ends, killed or not.
// busy() is true when another process holds it; neither held() nor busy()
// when the folder could not be opened at all.
class FolderLock {
  public:
    explicit FolderLock(const QString &dir);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return handle_ != kNone; }
    bool busy() const { return busy_; }

  private:
    static constexpr qintptr kNone = -1;
    qintptr handle_ = kNone;
    bool busy_ = false;
};

// Makes a folder (and its parents) that only the account may enter, as the
// clinic's folder and its backups are. An existing folder is left as it is.
bool makeOwnerOnlyFolder(const QString &path, QString *error);

// The file modes that guard the clinic's files on POSIX; Windows guards them
// by access lists instead, so there each answers false.
// Other accounts may read the file.
bool othersMayRead(const QString &path);
// The folder's file system keeps no modes of its own (FAT, exFAT, NTFS
// through FUSE): whatever is written there can be read by everyone.
bool keepsNoFileModes(const QString &dir);
// The folder hands its group to what is made in it (set-group-id, as
// quenmori-admin share makes a clinic's folder).
bool folderSharesItsGroup(const QString &dir);

} // namespace qm
