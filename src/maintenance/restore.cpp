#include "maintenance/restore.h"

#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "platform/program_folder.h"
#include "platform/this_process.h"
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

const QString kReplacedPrefix = QStringLiteral("before-restore-");
const QString kKeptSuffix = QStringLiteral(".bak");
// The kept copy while it is written, followed by the writing process's number.
const QString kWritingMark = QStringLiteral(".part-");

// base, then base with -2, -3, … before ".bak": two restores within one second
// each keep their own copy.
QString numberedName(const QString &base, int number) {
    if (number < 2)
        return base;
    QString name = base;
    const qsizetype dot = name.endsWith(kKeptSuffix) ? name.size() - kKeptSuffix.size() : name.size();
    return name.insert(dot, QLatin1Char('-') + QString::number(number));
}

// Gives the finished copy at written the first free name of base's series (a
// second name, so nothing is copied); the copy's working name goes.
QString takeFreeName(const QString &written, const QString &base) {
    for (int number = 1;; ++number) {
        const QString name = numberedName(base, number);
        if (QFileInfo::exists(name))
            continue;
        keepAs(written, name);
        QFile::remove(written);
        return name;
    }
}

QString writingName(const QString &series) {
    return series + kWritingMark + QString::number(currentProcessId());
}

// Keeps the database as it stands, byte for byte, under a free name of the
// series. The caller holds the lock that keeps other writers out.
QString keepBytes(Database &live, const QString &series) {
    const QString dir = QFileInfo(series).absolutePath();
    if (!QDir().mkpath(dir))
        throw DbError(QStringLiteral("无法创建文件夹：") + dir);
    const QString written = writingName(series);
    QFile::remove(written);
    copyDatabaseBytes(live, written);
    try {
        return takeFreeName(written, series);
    } catch (...) {
        QFile::remove(written);
        throw;
    }
}

// For a file our engine cannot use (damaged, another key): the new file is
// renamed over it, the old one kept first unless it is already. Programs
// holding the old file see it no longer; they could not read it anyway.
QString renameOver(Database &live, const QString &ready, const QString &series, QString kept) {
    const QString path = live.path();
    live.withConnectionClosed([&] {
        // A journal now belongs to another program's write in progress; a new
        // file under that journal would be "rolled back" into garbage.
        if (QFileInfo(path + QStringLiteral("-journal")).size() > 0)
            throw DbError(QStringLiteral("数据库正被其它程序写入：") + path);
        if (kept.isEmpty() && !series.isEmpty()) {
            QDir().mkpath(QFileInfo(series).absolutePath());
            const QString written = writingName(series);
            QFile::remove(written);
            keepAs(path, written);
            kept = takeFreeName(written, series);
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

// Whether the engine finds the file damaged (a page that does not decrypt or
// does not hold what it should), as opposed to a full disk or a lock.
bool isDamaged(Database &live) {
    try {
        live.quickCheck();
        return false;
    } catch (const DbError &e) {
        return !e.isBusy();
    }
}

} // namespace

QString installDatabaseFile(Database &live, const QString &ready, const QString &keepReplacedAs,
                            bool *renamed) {
    const QString path = live.path();
    bool byName = false;
    if (!renamed)
        renamed = &byName;
    *renamed = true;
    if (!QFileInfo::exists(path)) {
        takeEmptyPlace(ready, path);
        return {};
    }
    try {
        live.open();
    } catch (const DbError &e) {
        if (e.isBusy())
            throw;
        return renameOver(live, ready, keepReplacedAs, {});
    }
    *renamed = false;
    QString kept;
    try {
        // The new pages go into the file through the engine under its write
        // lock, so programs holding the file open go on working and see them;
        // the old content is kept (its bytes, which holds a damaged page as it
        // is) while the lock is held, so it holds every row committed until
        // the moment it is replaced.
        ContentReplacement replacement(live, ready);
        if (!keepReplacedAs.isEmpty())
            kept = keepBytes(live, keepReplacedAs);
        replacement.commit();
    } catch (const DbError &e) {
        // A page the engine cannot read stops the copy (the old pages go into
        // the journal first); the replacement was rolled back, the old file is
        // kept already, and the backup goes in place by name.
        if (!e.isBusy() && isDamaged(live)) {
            *renamed = true;
            return renameOver(live, ready, keepReplacedAs, kept);
        }
        if (!kept.isEmpty())
            QFile::remove(kept);
        throw;
    }
    QFile::remove(ready);
    return kept;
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

bool holdsNoTable(const QString &path, const QString &key) {
    try {
        FileDatabase copy(path, key);
        copy.openUnchecked();
        return copy.scalar(QStringLiteral("select count(*) from sqlite_master")).toLongLong() == 0;
    } catch (const DbError &) {
        // Another key (a copy from before a change of key) or not ours to judge.
        return false;
    }
}

// What restores cut off by a kill left in the backup folder: a kept copy
// still under its working name (of a process that no longer runs), and the
// empty or table-less copies that earlier versions left under the final name.
void removeRestoreLeftovers(const ProgramFolder &folder, const QString &key) {
    const QDir dir(folder.backupDir());
    for (const QFileInfo &info : dir.entryInfoList({kReplacedPrefix + QLatin1Char('*')}, QDir::Files)) {
        const QString name = info.fileName();
        if (const qsizetype mark = name.lastIndexOf(kWritingMark); mark >= 0) {
            bool number = false;
            const qint64 pid = name.mid(mark + kWritingMark.size()).toLongLong(&number);
            if (number && (pid == currentProcessId() || processHasEnded(pid)))
                QFile::remove(info.filePath());
            continue;
        }
        if (name.endsWith(kKeptSuffix) && (info.size() == 0 || holdsNoTable(info.filePath(), key)))
            removeDatabaseFile(info.filePath());
    }
}

void upgradeCopy(const QString &path, const QString &key) {
    FileDatabase copy(path, key);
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
    removeRestoreLeftovers(folder, key);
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
                FileDatabase copy(incoming, fileKey);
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
        result.replacedCopy =
            installDatabaseFile(live, incoming, replacedDatabasePath(folder, now), &result.fileRenamed);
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
