#include "setup/rekey.h"

#include "app/database_key.h"
#include "app/ini_file.h"
#include "platform/atomic_file.h"
#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "platform/native_file.h"
#include "platform/program_folder.h"
#include "store/audit_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <optional>

namespace qm {

namespace {

// Whether the file opens with the key and reads whole with it; the engine's
// findings otherwise.
std::optional<QString> problemWith(const QString &path, const QString &key) {
    try {
        FileDatabase db(path, key);
        db.open();
        db.quickCheck();
        return std::nullopt;
    } catch (const DbError &e) {
        return e.message();
    }
}

bool opensWith(const QString &path, const QString &key) {
    return fileOpensWith(path, key);
}

void record(const ProgramFolder &folder, const QString &key, const std::optional<QString> &pending) {
    QString error;
    if (!writeKeySetting(folder, key, pending, &error))
        throw DbError(QStringLiteral("无法写入设置文件：") + folder.settingsPath() + QStringLiteral("：") +
                      error);
}

// The name a backup is re-encrypted under before it takes its own again.
QString rekeyingPath(const QString &backup) {
    const QFileInfo info(backup);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".rekeying");
}

// Re-encrypts a copy of the backup with `to` and checks the copy with it
// before it replaces the backup, so the backup is never half one, half the
// other. Throws DbError, leaving the backup as it was.
void rekeyBackup(const QString &backup, const QString &from, const QString &to) {
    const QString copy = rekeyingPath(backup);
    removeDatabaseFile(copy);
    try {
        copyFileFlushed(backup, copy);
        {
            FileDatabase db(copy, from);
            db.open();
            db.rekey(to);
        }
        if (const auto problem = problemWith(copy, to))
            throw DbError(*problem);
        flushFile(copy);
        replaceFile(copy, backup);
    } catch (...) {
        removeDatabaseFile(copy);
        throw;
    }
}

// What a change of key will do with each backup of databackup/, decided
// before anything changes.
struct BackupPlan {
    QStringList toRekey;   // open with the old key: they take the new one
    QStringList hasNewKey; // an earlier change cut off gave them the new key already
    QStringList foreign;   // open with neither (another key, or damaged): kept as they are
};

BackupPlan planBackups(const QDir &dir, const QString &from, const QString &to, bool mayHaveNewKey) {
    BackupPlan plan;
    for (const QString &name : dir.entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (!QFileInfo(path).isReadable())
            throw DbError(
                QStringLiteral("备份文件 ") + path +
                QStringLiteral(
                    " 无法读取（当前用户没有读取它的权限），数据库和备份都没有改变。"
                    "请让管理员把它交给本系统目录的所有者，或移出 databackup 目录，再运行 rekey。"));
        if (mayHaveNewKey && opensWith(path, to))
            plan.hasNewKey << name;
        else if (opensWith(path, from))
            plan.toRekey << name;
        else
            plan.foreign << name;
    }
    return plan;
}

// Refuses, before anything changes, a change of key that could not rewrite
// every backup it should: a folder that takes no new file, or too little room
// for a backup's copy or for the database's journal.
void checkRoomForRekey(const ProgramFolder &folder, const BackupPlan &plan, const FreeBytes &freeBytes) {
    const QDir dir(folder.backupDir());
    if (!plan.toRekey.isEmpty() && !QFileInfo(dir.path()).isWritable())
        throw DbError(QStringLiteral("备份目录 ") + dir.path() +
                      QStringLiteral(" 不能写入，其中的备份无法换用新密码；数据库和备份都没有改变。"
                                     "请让管理员给予写入权限后再运行 rekey。"));
    // One the user may not write (another account's, made under sudo, or
    // made unchangeable) could be replaced at best with a file of the user's.
    for (const QString &name : plan.toRekey) {
        if (!QFileInfo(dir.filePath(name)).isWritable())
            throw DbError(
                QStringLiteral("备份文件 ") + dir.filePath(name) +
                QStringLiteral(
                    " 不能改写（属于别的用户，或被设为不可更改），无法换用新密码；"
                    "数据库和备份都没有改变。请让管理员把它交给本系统目录的所有者后再运行 rekey。"));
    }
    // Each backup is rewritten in a copy beside it, one at a time; then the
    // database keeps its old pages in a journal while it takes the new key.
    const qint64 margin = 1 << 20;
    std::vector<std::pair<QString, qint64>> needs; // a folder, the bytes it must have free
    for (const QString &name : plan.toRekey)
        needs.emplace_back(dir.filePath(name), QFileInfo(dir.filePath(name)).size() + margin);
    needs.emplace_back(folder.databasePath(), QFileInfo(folder.databasePath()).size() + margin);
    for (const auto &[path, bytes] : needs) {
        const qint64 available = freeBytes(QFileInfo(path).absolutePath());
        if (available >= 0 && available < bytes)
            throw DbError(QStringLiteral("磁盘空间不足：换用新密码时 ") + path + QStringLiteral(" 需要约 ") +
                          QString::number((bytes + (1 << 20) - 1) >> 20) +
                          QStringLiteral(" MB 空余空间，只有 ") + QString::number(available >> 20) +
                          QStringLiteral(" MB；数据库和备份都没有改变。请清理磁盘空间后再运行 rekey。"));
    }
}

// Gives the planned backups the key `to`. One that fails stops the change
// before the database takes the key: the old key stays the key, the new one
// stays recorded as pending for the backups that took it.
void rekeyBackups(const ProgramFolder &folder, const QString &from, const QString &to, const BackupPlan &plan,
                  RekeyResult &result) {
    const QDir dir(folder.backupDir());
    result.backupsTaken = plan.hasNewKey;
    result.backupsKept = plan.foreign;
    for (const QString &name : plan.toRekey) {
        try {
            rekeyBackup(dir.filePath(name), from, to);
            result.backupsTaken << name;
        } catch (const DbError &e) {
            throw DbError(
                QStringLiteral("备份文件 ") + dir.filePath(name) +
                    QStringLiteral(" 未能换用新密码，换密码已停止：数据库和其余备份仍使用原来的密码，") +
                    QStringLiteral("已换用新密码的备份的密码作为 pending-password 记在 ") +
                    folder.settingsPath() +
                    QStringLiteral(" 中。请查明原因（磁盘空间、权限）后再运行 rekey 完成更换。\n") +
                    e.explained(),
                e.kind());
        }
    }
    result.backupsTaken.sort();
}

} // namespace

qint64 freeBytesOnDisk(const QString &folder) {
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

namespace {

// One change of key at a time for a folder: two would each record a key of
// their own, and a backup could end up under the one that was overwritten.
// The lock goes with the process, so a killed change holds nothing.
class RekeyLock {
  public:
    explicit RekeyLock(const ProgramFolder &folder) : lock_(folder.dir()) {
        // A folder that cannot be opened is refused by the steps that follow.
        if (lock_.busy())
            throw DbError(
                QStringLiteral("另一个 quenmori-admin rekey 正在为这个目录更换密码，本次没有改变任何东西。"
                               "请等它完成。"));
    }

  private:
    FolderLock lock_;
};

} // namespace

RekeyResult rekeyDatabase(const ProgramFolder &folder, const FreeBytes &freeBytes) {
    const RekeyLock oneAtATime(folder);
    const QString path = folder.databasePath();
    const KeySetting setting = IniFile::of(folder).keySetting();
    QString current = setting.key.value_or(defaultDatabaseKey());
    std::optional<QString> pending = setting.pending;
    if (!opensWith(path, current)) {
        if (!pending || !opensWith(path, *pending)) {
            FileDatabase db(path, current);
            db.open(); // throws the engine's reason
        }
        // An earlier change was cut off after the file took the pending key.
        current = *pending;
        pending.reset();
        record(folder, current, std::nullopt);
    }
    // A change cut off before the file took its key is taken up with the same
    // key: backups may have taken it already.
    // A damaged file is not rewritten, nor are the backups for it.
    {
        FileDatabase db(path, current);
        db.open();
        db.quickCheck();
    }
    RekeyResult result;
    result.key = pending.value_or(randomDatabaseKey());
    const QDir backups(folder.backupDir());
    for (const QString &name :
         backups.entryList({QStringLiteral(".*.bak.rekeying*")}, QDir::Files | QDir::Hidden))
        QFile::remove(backups.filePath(name));
    const BackupPlan plan = planBackups(backups, current, result.key, pending.has_value());
    checkRoomForRekey(folder, plan, freeBytes);
    record(folder, current, result.key);
    rekeyBackups(folder, current, result.key, plan, result);

    QString failure;
    try {
        FileDatabase db(path, current);
        db.open();
        db.rekey(result.key);
    } catch (const DbError &e) {
        failure = e.message();
    }
    // A re-encryption cut short leaves its journal: the old key rolls it back
    // before the file is judged.
    if (QFileInfo(path + QStringLiteral("-journal")).size() > 0)
        opensWith(path, current);
    // Only a connection of its own, reading every page with the new key,
    // shows that the file took it.
    if (const auto problem = problemWith(path, result.key)) {
        if (failure.isEmpty())
            failure = *problem;
        if (opensWith(path, current)) {
            // The file kept its key; the new one stays recorded only for the
            // backups that took it.
            record(folder, current,
                   result.backupsTaken.isEmpty() ? std::nullopt : std::optional<QString>(result.key));
            throw DbError(QStringLiteral("数据库文件未能换用新密码，仍使用原来的密码：") + failure);
        }
        throw DbError(QStringLiteral("数据库文件换密码后无法确认可用；原密码和新密码都保留在") +
                      folder.settingsPath() + QStringLiteral("中：") + failure);
    }
    record(folder, result.key, std::nullopt);
    {
        // Never the key itself: the log is read by anyone holding permission 13.
        FileDatabase db(path, result.key);
        noteEvent(db,
                  {audit_action::Rekey,
                   {},
                   {},
                   QStringLiteral("数据库密钥已更换，%1 个备份随之更换").arg(result.backupsTaken.size())});
    }
    return result;
}

} // namespace qm
