#include "maintenance/restore.h"

#include "platform/database.h"
#include "platform/database_file.h"
#include "platform/program_folder.h"
#include "store/audit_log.h"
#include "store/schema_upgrades.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace qm {

QString replacedDatabasePath(const ProgramFolder &folder, const QDateTime &at) {
    return folder.backupDir() + QStringLiteral("/before-restore-") +
           at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".bak");
}

namespace {

// The old way, for a file our engine cannot open at all (damaged, another
// key): nobody can be using it through the engine, so the new file is renamed
// over it, the old one kept under a second name first.
bool renameOver(Database &live, const QString &ready, const QString &keepReplacedAs) {
    const QString path = live.path();
    bool kept = false;
    live.withConnectionClosed([&] {
        // A journal now belongs to another program's write in progress; a new
        // file under that journal would be "rolled back" into garbage.
        if (QFileInfo(path + QStringLiteral("-journal")).size() > 0)
            throw DbError(QStringLiteral("数据库正被其它程序写入：") + path);
        if (!keepReplacedAs.isEmpty()) {
            QDir().mkpath(QFileInfo(keepReplacedAs).absolutePath());
            keepAs(path, keepReplacedAs);
            kept = true;
        }
        replaceFile(ready, path);
    });
    return kept;
}

// Where no database is, nobody holds one open: the file takes the name, but
// never over a database another program made meanwhile.
void takeEmptyPlace(const QString &ready, const QString &path) {
    keepAs(ready, path);
    QFile::remove(ready);
}

} // namespace

bool installDatabaseFile(Database &live, const QString &ready, const QString &keepReplacedAs) {
    const QString path = live.path();
    if (!QFileInfo::exists(path)) {
        takeEmptyPlace(ready, path);
        return false;
    }
    try {
        live.open();
    } catch (const DbError &e) {
        if (e.isBusy())
            throw;
        return renameOver(live, ready, keepReplacedAs);
    }
    // The new pages go into the file through the engine under its write lock,
    // so programs holding the file open go on working and see them; the old
    // content is kept while the lock is held, so it holds every row committed
    // until the moment it is replaced.
    ContentReplacement replacement(live, ready);
    if (!keepReplacedAs.isEmpty()) {
        if (!QDir().mkpath(QFileInfo(keepReplacedAs).absolutePath()))
            throw DbError(QStringLiteral("无法创建文件夹：") + QFileInfo(keepReplacedAs).absolutePath());
        Database reader(path, live.key());
        backupInto(reader, keepReplacedAs);
    }
    try {
        replacement.commit();
    } catch (...) {
        if (!keepReplacedAs.isEmpty())
            removeDatabaseFile(keepReplacedAs);
        throw;
    }
    QFile::remove(ready);
    return !keepReplacedAs.isEmpty();
}

QString wrongFileKeyText() {
    return QStringLiteral("输入的数据库密码无法打开这个文件，数据库未作任何改动。");
}

namespace {

QString rekeyFailedText(const QString &why) {
    return QStringLiteral("备份的密码打开了它，但未能把它换成本目录的数据库密码，数据库未作任何改动：") + why;
}

QString incomingPath(const ProgramFolder &folder) {
    return workFilePath(folder.databasePath(), QStringLiteral("restoring"));
}

void upgradeCopy(const QString &path, const QString &key) {
    Database copy(path, key);
    try {
        copy.open();
        upgradeSchema(copy);
    } catch (const DbError &e) {
        throw RestoreRefused(e.message());
    }
}

} // namespace

RowCounts prepareRestore(const QString &chosen, const ProgramFolder &folder, const QString &key,
                         const QString &fileKey) {
    const QString incoming = incomingPath(folder);
    removeStaleWorkFiles(folder.databasePath(), QStringLiteral("restoring"));
    try {
        try {
            copyFileFlushed(chosen, incoming);
        } catch (const DbError &e) {
            throw RestoreRefused(e.message());
        }
        if (!fileKey.isEmpty() && fileKey != key) {
            const DatabaseCheck own = checkDatabaseFile(incoming, fileKey);
            if (!own.ok())
                throw RestoreRefused(own.keyRefused ? wrongFileKeyText() : own.problem, own.keyRefused);
            try {
                Database copy(incoming, fileKey);
                copy.open();
                copy.rekey(key);
            } catch (const DbError &e) {
                throw RestoreRefused(rekeyFailedText(e.explained()));
            }
            // The engine does not report every failed write (a full disk):
            // a copy that still opens with the file's key did not take ours.
            if (fileOpensWith(incoming, fileKey))
                throw RestoreRefused(rekeyFailedText(QStringLiteral("磁盘空间不足，或文件夹不能写入。")));
        }
        // The copy is examined, not the chosen file: what is checked is what goes in place.
        DatabaseCheck check = checkDatabaseFile(incoming, key);
        if (check.ok() && check.version < kSchemaVersion) {
            // A backup from an older version goes in upgraded, and is examined again as such.
            upgradeCopy(incoming, key);
            check = checkDatabaseFile(incoming, key);
        }
        if (!check.ok())
            throw RestoreRefused(check.problem, check.keyRefused);
        return check.counts;
    } catch (...) {
        removeDatabaseFile(incoming);
        throw;
    }
}

namespace {

// The rows of the database about to be replaced; none where there is none.
RowCounts rowsBeforeRestore(Database &live) {
    if (!QFileInfo::exists(live.path()))
        return {};
    try {
        return countAllRows(live);
    } catch (const DbError &) {
        return {};
    }
}

} // namespace

QString restoreSummary(const QString &chosen, const RowCounts &before, const RowCounts &after) {
    QStringList tables;
    for (const auto &[table, rows] : after) {
        const auto was =
            std::find_if(before.begin(), before.end(), [&](const auto &b) { return b.first == table; });
        tables << QStringLiteral("%1 %2 → %3")
                      .arg(table, was == before.end() ? QStringLiteral("无") : QString::number(was->second))
                      .arg(rows);
    }
    return QStringLiteral("从 %1 恢复；行数：").arg(QFileInfo(chosen).fileName()) +
           tables.join(QStringLiteral("，"));
}

void logRestore(Database &restored, const QString &chosen, const RowCounts &before, RowCounts &after) {
    if (!noteEvent(restored, {audit_action::Restore, {}, {}, restoreSummary(chosen, before, after)}))
        return;
    for (auto &[table, rows] : after)
        if (table == auditTable().name)
            ++rows;
}

RestoreResult installRestore(Database &live, const ProgramFolder &folder, const QDateTime &now,
                             const RowCounts &counts, const QString &chosen) {
    const QString incoming = incomingPath(folder);
    RestoreResult result;
    result.counts = counts;
    const RowCounts before = rowsBeforeRestore(live);
    try {
        const QString keep = replacedDatabasePath(folder, now);
        if (installDatabaseFile(live, incoming, keep))
            result.replacedCopy = keep;
    } catch (...) {
        removeDatabaseFile(incoming);
        throw;
    }
    // After the restored entries, so the log says what replaced them.
    logRestore(live, chosen, before, result.counts);
    return result;
}

RestoreResult restoreDatabase(Database &live, const QString &chosen, const ProgramFolder &folder,
                              const QDateTime &now) {
    return installRestore(live, folder, now, prepareRestore(chosen, folder, live.key()), chosen);
}

} // namespace qm
