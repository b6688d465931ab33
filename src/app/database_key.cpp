#include "app/database_key.h"

#include "app/key_setting.h"
#include "platform/atomic_file.h"
#include "platform/database.h"
#include "platform/database_file.h"
#include "platform/program_folder.h"
#include "store/audit_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace qm {

namespace {

// Whether the file opens with the key and reads whole with it; the engine's
// findings otherwise.
std::optional<QString> problemWith(const QString &path, const QString &key) {
    try {
        Database db(path, key);
        db.open();
        db.quickCheck();
        return std::nullopt;
    } catch (const DbError &e) {
        return e.message();
    }
}

bool opensWith(const QString &path, const QString &key) {
    try {
        Database db(path, key);
        db.open();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

void record(const ProgramFolder &folder, const QString &key, const std::optional<QString> &pending) {
    QString error;
    if (!writeKeySetting(folder, key, pending, &error))
        throw DbError(QStringLiteral("无法写入设置文件：") + folder.settingsPath() + QStringLiteral("：") + error);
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
            Database db(copy, from);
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

// Gives every backup of databackup/ the key `to`. A backup that has it
// already (an earlier change cut off) stays; one that does not open with
// `from` (made under an older key, or damaged) is kept as it was.
void rekeyBackups(const ProgramFolder &folder, const QString &from, const QString &to, bool mayHaveNewKey,
                  RekeyResult &result) {
    const QDir dir(folder.backupDir());
    for (const QString &name : dir.entryList({QStringLiteral(".*.bak.rekeying*")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    for (const QString &name : dir.entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (mayHaveNewKey && opensWith(path, to)) {
            result.backupsTaken << name;
            continue;
        }
        try {
            rekeyBackup(path, from, to);
            result.backupsTaken << name;
        } catch (const DbError &) {
            result.backupsKept << name;
        }
    }
}

} // namespace

QString databaseKey(const ProgramFolder &folder) {
    removeStaleReplacements(folder.settingsPath());
    const KeySetting setting = readKeySetting(folder);
    const QString recorded = setting.key.value_or(defaultDatabaseKey());
    const QString path = folder.databasePath();
    // A pending key beside one that still opens the file belongs to a change
    // under way (or to backups that took it): it stays for that change to finish.
    if (!setting.pending || !QFileInfo::exists(path) || opensWith(path, recorded) ||
        !opensWith(path, *setting.pending))
        return recorded;
    // The file took the new key, the settings did not: finish the change.
    // A folder that cannot be written still opens with the key found.
    QString error;
    writeKeySetting(folder, *setting.pending, std::nullopt, &error);
    return *setting.pending;
}

RekeyResult rekeyDatabase(const ProgramFolder &folder) {
    const QString path = folder.databasePath();
    const KeySetting setting = readKeySetting(folder);
    QString current = setting.key.value_or(defaultDatabaseKey());
    std::optional<QString> pending = setting.pending;
    if (!opensWith(path, current)) {
        if (!pending || !opensWith(path, *pending)) {
            Database db(path, current);
            db.open(); // throws the engine's reason
        }
        // An earlier change was cut off after the file took the pending key.
        current = *pending;
        pending.reset();
        record(folder, current, std::nullopt);
    }
    // A change cut off before the file took its key is taken up with the same
    // key: backups may have taken it already.
    RekeyResult result;
    result.key = pending.value_or(randomDatabaseKey());
    record(folder, current, result.key);
    rekeyBackups(folder, current, result.key, pending.has_value(), result);

    QString failure;
    try {
        Database db(path, current);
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
        Database db(path, result.key);
        noteEvent(db,
                  {audit_action::Rekey,
                   {},
                   {},
                   QStringLiteral("数据库密钥已更换，%1 个备份随之更换").arg(result.backupsTaken.size())});
    }
    return result;
}

QStringList keysFromKeyFile(const QString &path) {
    const KeySetting setting = readKeySettingFile(path);
    QStringList keys;
    if (setting.key || setting.pending) {
        if (setting.key)
            keys << *setting.key;
        if (setting.pending)
            keys << *setting.pending;
        return keys;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    QString line = QString::fromUtf8(file.readLine());
    if (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    line = line.trimmed();
    if (!line.isEmpty())
        keys << line;
    return keys;
}

} // namespace qm
