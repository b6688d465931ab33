#include "platform/db/file/database_file.h"
#include "platform/atomic_file.h"
#include "platform/native_file.h"
#include "platform/this_process.h"

#include "platform/db/file/file_database.h"
#include "platform/db/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qm {

namespace {

// The operating system's reason for errno, in the clinic's words.
QString reasonOf(int error) {
    if (error == quotaExceededError())
        return QStringLiteral("磁盘已满");
    switch (error) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("当前用户没有这样做的权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case EISDIR:
        return QStringLiteral("那是一个文件夹");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    default:
        return QStringLiteral("系统报告了错误");
    }
}

// What failed, in Chinese, then the system's own words on a second line; the
// kind tells a full disk from a refused one, as for the engine's own failures.
DbError systemError(const QString &what, const QString &whatInEnglish, const QString &path) {
    const int error = errno;
    const QString english = whatInEnglish + QStringLiteral(" ") + path + QStringLiteral(": ") +
                            QString::fromLocal8Bit(std::strerror(error));
    DbErrorKind kind = DbErrorKind::InputOutput;
    if (error == ENOSPC || error == quotaExceededError())
        kind = DbErrorKind::Full;
    else if (error == EACCES || error == EPERM || error == EROFS)
        kind = DbErrorKind::Denied;
    else if (error == ENOENT || error == ENOTDIR || error == EISDIR)
        kind = DbErrorKind::CantOpen;
    return DbError(
        what + QStringLiteral(" ") + path + QStringLiteral("：") + reasonOf(error) + u'\n' + english, kind);
}

void flushFolder(const QString &dir) {
    if (!syncFolder(dir))
        throw systemError(QStringLiteral("无法写入磁盘"), QStringLiteral("cannot flush"), dir);
}

void refuseExisting(const QString &target) {
    if (QFileInfo::exists(target))
        throw DbError(QStringLiteral("文件已存在：") + target + QStringLiteral("\nfile already exists: ") +
                      target);
}

// Copies of the database are readable by their owner only, as the database
// is; in a folder a group shares (set-group-id, as quenmori-admin share makes
// it) by the group too, or another account's backup could not be restored.
void makePrivate(const QString &path) {
    const bool shared = folderSharesItsGroup(QFileInfo(path).absolutePath());
    QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                  (shared ? QFileDevice::ReadGroup | QFileDevice::WriteGroup : QFileDevice::Permissions()));
}

// Makes an empty file of our own under a new name; refuses an existing one.
void createEmpty(const QString &path) {
    NativeFile file = NativeFile::createOwnerOnly(path);
    if (!file.isOpen())
        throw DbError(file.error() + QStringLiteral(": ") + path);
}

} // namespace

#ifndef _WIN32
namespace {

// The descriptor through which the engine's own file object reads db's file,
// or -1. The engine's unix files begin with their methods, their file
// system and its lock record, then the descriptor; what is found there counts
// only when the file system is the connection's and the descriptor is the
// database file's, so another layout gives -1, never a wrong descriptor.
int engineDescriptor(Database &db, sqlite3_file *file) {
    sqlite3_vfs *vfs = nullptr;
    if (sqlite3_file_control(fileDatabase(db).handle(), "main", SQLITE_FCNTL_VFS_POINTER, &vfs) !=
            SQLITE_OK ||
        !vfs || std::strncmp(vfs->zName, "unix", 4) != 0)
        return -1;
    struct UnixFileStart {
        const sqlite3_io_methods *methods;
        sqlite3_vfs *vfs;
        void *inode;
        int descriptor;
    };
    const auto *start = reinterpret_cast<const UnixFileStart *>(file);
    if (start->methods != file->pMethods || start->vfs != vfs)
        return -1;
    struct stat held {
    }, named{};
    if (::fstat(start->descriptor, &held) != 0 ||
        ::stat(QFile::encodeName(db.path()).constData(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        return -1;
    return start->descriptor;
}

// Copies size bytes from in (from its start, leaving its offset alone) to out
// in the kernel; false when the file system cannot, before anything was written.
bool copyInKernel(int in, int out, qint64 size, const std::function<void(const DbError &)> &fail,
                  const QString &target) {
    loff_t from = 0;
    while (from < size) {
        const ssize_t n = ::copy_file_range(in, &from, out, nullptr, std::size_t(size - from), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && from == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return false;
        if (n <= 0)
            fail(n == 0
                     ? DbError(QStringLiteral("cannot read ") + target)
                     : systemError(QStringLiteral("无法复制到"), QStringLiteral("cannot copy to"), target));
    }
    return true;
}

} // namespace
#endif

void copyDatabaseBytes(Database &db, const QString &target) {
    // Read through the engine's own descriptor of the file: opening and
    // closing one of our own would drop every lock this process holds on it.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(fileDatabase(db).handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        !file || !file->pMethods)
        throw DbError(QStringLiteral("cannot read ") + db.path());
    sqlite3_int64 size = 0;
    if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral(": ") + db.path(),
                      kindOfEngineCode(rc));
#ifndef _WIN32
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           S_IRUSR | S_IWUSR);
    if (out < 0)
        throw systemError(QStringLiteral("无法建立文件"), QStringLiteral("cannot create"), target);
    makePrivate(target);
    auto fail = [&](const DbError &error) {
        ::close(out);
        QFile::remove(target);
        throw error;
    };
    bool copied = false;
#ifndef _WIN32
    if (const int held = engineDescriptor(db, file); held >= 0)
        copied = copyInKernel(
            held, out, size, [&](const DbError &error) { fail(error); }, target);
#endif
    if (!copied) {
        // Through the engine's reads, a piece at a time.
        std::vector<char> buffer(std::size_t(4) << 20);
        for (sqlite3_int64 offset = 0; offset < size;) {
            const int n = int(std::min<sqlite3_int64>(sqlite3_int64(buffer.size()), size - offset));
            if (const int rc = file->pMethods->xRead(file, buffer.data(), n, offset); rc != SQLITE_OK)
                fail(DbError(QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral(": ") + db.path(),
                             kindOfEngineCode(rc)));
            for (int written = 0; written < n;) {
                const ssize_t w = ::write(out, buffer.data() + written, std::size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    fail(systemError(QStringLiteral("无法写入"), QStringLiteral("cannot write"), target));
                written += int(w);
            }
            offset += n;
        }
    }
    if (::fsync(out) != 0)
        fail(systemError(QStringLiteral("无法写入磁盘"), QStringLiteral("cannot flush"), target));
    if (::close(out) != 0) {
        const DbError error = systemError(QStringLiteral("无法写入"), QStringLiteral("cannot write"), target);
        QFile::remove(target);
        throw error;
    }
#else
    // Through the engine's reads, a piece at a time.
    NativeFile out = NativeFile::createOwnerOnly(target);
    if (!out.isOpen())
        throw DbError(QStringLiteral("cannot create ") + target + QStringLiteral(": ") + out.error());
    auto fail = [&](const DbError &error) {
        out.close();
        QFile::remove(target);
        throw error;
    };
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (sqlite3_int64 offset = 0; offset < size;) {
        const int n = int(std::min<sqlite3_int64>(sqlite3_int64(buffer.size()), size - offset));
        if (const int rc = file->pMethods->xRead(file, buffer.data(), n, offset); rc != SQLITE_OK)
            fail(DbError(QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral(": ") + db.path(),
                         kindOfEngineCode(rc)));
        if (!out.writeAll(QByteArrayView(buffer.constData(), n).toByteArray()))
            fail(DbError(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.error()));
        offset += n;
    }
    if (!out.flushToDisk() || !out.close())
        fail(DbError(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.error()));
    makePrivate(target);
#endif
}

void backupInto(Database &source, const QString &target, const std::function<void()> &whileHeld) {
    refuseExisting(target);
    // Inside a transaction of our own the file may hold pages of a write
    // not yet committed: no copy is taken then.
    if (source.inTransaction())
        throw DbError(QStringLiteral("cannot back up inside a transaction: ") + source.path());
    // Our read lock keeps every writer out while the bytes are copied, so
    // they are one committed state of the database.
    ReadTransaction snapshot(source);
    if (whileHeld)
        whileHeld();
    copyDatabaseBytes(source, target);
}

ContentReplacement::ContentReplacement(Database &db, const QString &source)
    : db_(db), source_(std::make_unique<FileDatabase>(source, db.key())) {
    if (db_.inTransaction())
        throw DbError(QStringLiteral("cannot replace the content inside a transaction: ") + db_.path());
    source_->openUnchecked();
    // The engine refuses a copy into a connection that is inside a
    // transaction, so the copy is readied first and the lock taken after.
    backup_ = sqlite3_backup_init(fileDatabase(db_).handle(), "main", source_->handle(), "main");
    if (!backup_)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(fileDatabase(db_).handle())),
                      kindOfEngineCode(sqlite3_extended_errcode(fileDatabase(db_).handle())));
    try {
        db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (...) {
        sqlite3_backup_finish(backup_);
        backup_ = nullptr;
        throw;
    }
}

ContentReplacement::~ContentReplacement() {
    if (backup_)
        sqlite3_backup_finish(backup_);
    if (db_.isOpen() && db_.inTransaction()) {
        try {
            db_.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // Nothing of ours was written; the engine has ended it already.
        }
    }
}

void ContentReplacement::commit() {
    // One step: the pages go in under the write lock we hold, through the
    // journal, and the engine commits them (waiting for readers to finish).
    const int step = sqlite3_backup_step(backup_, -1);
    const int finish = sqlite3_backup_finish(backup_);
    backup_ = nullptr;
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        const int code = step != SQLITE_DONE ? step : finish;
        throw DbError(QString::fromUtf8(sqlite3_errstr(code)), kindOfEngineCode(code));
    }
    // The engine's commit ended the transaction we began; this closes ours.
    db_.exec(QStringLiteral("COMMIT"));
}

EngineTicks::EngineTicks(Database &db, std::function<void()> tick) : db_(db), tick_(std::move(tick)) {
    // About every million engine steps: a few times a second on a busy machine.
    sqlite3_progress_handler(
        fileDatabase(db_).handle(), 1000000,
        [](void *self) {
            static_cast<EngineTicks *>(self)->tick_();
            return 0;
        },
        this);
}

EngineTicks::~EngineTicks() {
    if (db_.isOpen())
        sqlite3_progress_handler(fileDatabase(db_).handle(), 0, nullptr, nullptr);
}

void compactInto(Database &source, const QString &target, const std::function<void()> &tick) {
    // Our connection opens files without creating them, and so would the
    // attached one: an empty file stands for a new database.
    if (!QFileInfo::exists(target))
        createEmpty(target);
    std::optional<EngineTicks> ticks;
    if (tick)
        ticks.emplace(source, tick);
    try {
        const qint64 userVersion = source.scalar(QStringLiteral("PRAGMA user_version")).toLongLong();
        // An attached file is read at once, in the engine's default format:
        // ours is made the default first (every connection of ours sets it anyway).
        source.scalar(QStringLiteral("PRAGMA cipher_default_page_size = %1").arg(kCipherPageSize));
        source.scalar(QStringLiteral("PRAGMA cipher_default_kdf_iter = %1").arg(kCipherKdfIter));
        source.exec(QStringLiteral("ATTACH DATABASE :file AS compacted KEY :key"),
                    {{QStringLiteral(":file"), target}, {QStringLiteral(":key"), source.key()}});
        try {
            source.scalar(QStringLiteral("SELECT sqlcipher_export('compacted')"));
            // The export copies tables, indexes and key sequences, not the
            // schema version the program reads.
            source.exec(QStringLiteral("PRAGMA compacted.user_version = %1").arg(userVersion));
        } catch (...) {
            source.exec(QStringLiteral("DETACH DATABASE compacted"));
            throw;
        }
        source.exec(QStringLiteral("DETACH DATABASE compacted"));
        flushFile(target);
    } catch (...) {
        removeDatabaseFile(target);
        throw;
    }
}

qint64 usedBytes(Database &db) {
    const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    const qint64 free = db.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong();
    const qint64 size = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    return (pages - free) * size;
}

bool fileOpensWith(const QString &path, const QString &key) {
    try {
        FileDatabase db(path, key);
        db.open();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

void copyFileFlushed(const QString &from, const QString &to) {
    refuseExisting(to);
    // The commonest cause named plainly; the system's words for the others.
    if (!QFileInfo::exists(from))
        throw DbError(QStringLiteral("文件不存在：") + from, DbErrorKind::CantOpen);
    QString reason;
    if (!copyFileDurably(from, to, &reason))
        throw DbError(QStringLiteral("无法把 %1 复制为 %2。\n").arg(from, to) + reason);
}

void createEmptyDatabase(const QString &path, const QString &key) {
    auto db = FileDatabase::create(path, key);
    // Any write gives the file its first page, which carries the salt the
    // key is derived with: every connection opened later reads the same.
    db->exec(QStringLiteral("PRAGMA user_version = 0"));
    if (QFileInfo(path).size() == 0)
        throw DbError(QStringLiteral("cannot write ") + path);
}

void flushFile(const QString &path) {
    QString reason;
    if (!flushFileToDisk(path, &reason))
        throw DbError(QStringLiteral("cannot flush ") + path + QStringLiteral(": ") + reason);
}

void replaceFile(const QString &from, const QString &to) {
    QString reason;
    if (!renameDurably(from, to, &reason))
        throw DbError(QStringLiteral("无法把 %1 改名为 %2。\n").arg(from, to) +
                      QStringLiteral("cannot rename ") + from + QStringLiteral(" to ") + to +
                      QStringLiteral(": ") + reason);
}

void keepAs(const QString &path, const QString &target) {
    refuseExisting(target);
    if (!hardLink(path, target))
        copyFileFlushed(path, target);
    flushFolder(QFileInfo(target).absolutePath());
}

QString workFilePath(const QString &databasePath, const QString &what) {
    return databasePath + QLatin1Char('.') + what + QLatin1Char('-') + QString::number(currentProcessId());
}

void removeStaleWorkFiles(const QString &databasePath, const QString &what) {
    const QFileInfo database(databasePath);
    const QString prefix = database.fileName() + QLatin1Char('.') + what;
    // The name of earlier versions, without a process number.
    removeDatabaseFile(databasePath + QLatin1Char('.') + what);
    const QDir dir = database.absoluteDir();
    for (const QString &name : dir.entryList({prefix + QStringLiteral("-*")}, QDir::Files)) {
        if (name.endsWith(QStringLiteral("-journal")))
            continue;
        bool number = false;
        const qint64 pid = name.mid(prefix.size() + 1).toLongLong(&number);
        if (!number)
            continue;
        if (pid == currentProcessId() || processHasEnded(pid))
            removeDatabaseFile(dir.filePath(name));
    }
}

void removeDatabaseFile(const QString &path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace qm
