#include "platform/database_file.h"

#include "platform/database.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace qm {

namespace {

QString systemError(const QString &what, const QString &path) {
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

void flushPath(const QString &path, int flags) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw DbError(systemError(QStringLiteral("cannot open"), path));
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (rc != 0)
        throw DbError(systemError(QStringLiteral("cannot flush"), path));
}

void refuseExisting(const QString &target) {
    if (QFileInfo::exists(target))
        throw DbError(QStringLiteral("file already exists: ") + target);
}

// Copies of the database are readable by their owner only, as the database is.
void makePrivate(const QString &path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Makes an empty file of our own under a new name; refuses an existing one.
void createEmpty(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(file.errorString() + QStringLiteral(": ") + path);
    makePrivate(path);
}

} // namespace

void backupInto(Database &source, const QString &target, const std::function<void()> &whileHeld) {
    refuseExisting(target);
    try {
        {
            auto copy = Database::create(target, source.key());
            makePrivate(target);
            ReadTransaction snapshot(source);
            if (whileHeld)
                whileHeld();
            sqlite3_backup *backup = sqlite3_backup_init(copy->handle(), "main", source.handle(), "main");
            if (!backup)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(copy->handle())));
            const int step = sqlite3_backup_step(backup, -1);
            const int finish = sqlite3_backup_finish(backup);
            if (step != SQLITE_DONE || finish != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errstr(step != SQLITE_DONE ? step : finish)));
        }
        flushFile(target);
    } catch (...) {
        removeDatabaseFile(target);
        throw;
    }
}

EngineTicks::EngineTicks(Database &db, std::function<void()> tick) : db_(db), tick_(std::move(tick)) {
    // About every million engine steps: a few times a second on a busy machine.
    sqlite3_progress_handler(
        db_.handle(), 1000000,
        [](void *self) {
            static_cast<EngineTicks *>(self)->tick_();
            return 0;
        },
        this);
}

EngineTicks::~EngineTicks() {
    if (db_.isOpen())
        sqlite3_progress_handler(db_.handle(), 0, nullptr, nullptr);
}

void compactInto(Database &source, const QString &target, const std::function<void()> &tick) {
    // Our connection opens files without creating them, and so would the
    // attached one: an empty file stands for a new database.
    createEmpty(target);
    std::optional<EngineTicks> ticks;
    if (tick)
        ticks.emplace(source, tick);
    try {
        const qint64 userVersion = source.scalar(QStringLiteral("PRAGMA user_version")).toLongLong();
        source.exec(QStringLiteral("ATTACH DATABASE :file AS compacted KEY :key"),
                    {{QStringLiteral(":file"), target}, {QStringLiteral(":key"), source.key()}});
        try {
            source.exec(QStringLiteral("PRAGMA compacted.cipher_page_size = %1").arg(kCipherPageSize));
            source.exec(QStringLiteral("PRAGMA compacted.kdf_iter = %1").arg(kCipherKdfIter));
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

void copyFileFlushed(const QString &from, const QString &to) {
    refuseExisting(to);
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw DbError(source.errorString() + QStringLiteral(": ") + from);
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(target.errorString() + QStringLiteral(": ") + to);
    makePrivate(to);
    try {
        constexpr qint64 kChunk = 4 << 20;
        QByteArray buffer(kChunk, Qt::Uninitialized);
        for (;;) {
            const qint64 n = source.read(buffer.data(), kChunk);
            if (n < 0)
                throw DbError(source.errorString() + QStringLiteral(": ") + from);
            if (n == 0)
                break;
            if (target.write(buffer.constData(), n) != n)
                throw DbError(target.errorString() + QStringLiteral(": ") + to);
        }
        if (!target.flush())
            throw DbError(target.errorString() + QStringLiteral(": ") + to);
        if (::fsync(target.handle()) != 0)
            throw DbError(systemError(QStringLiteral("cannot flush"), to));
        target.close();
    } catch (...) {
        target.close();
        QFile::remove(to);
        throw;
    }
}

void flushFile(const QString &path) {
    flushPath(path, O_RDONLY);
}

void replaceFile(const QString &from, const QString &to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DbError(systemError(QStringLiteral("cannot rename ") + from + QStringLiteral(" to"), to));
    flushPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void keepAs(const QString &path, const QString &target) {
    refuseExisting(target);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        copyFileFlushed(path, target);
    flushPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void removeDatabaseFile(const QString &path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace qm
