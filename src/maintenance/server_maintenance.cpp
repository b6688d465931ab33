#include "maintenance/server_maintenance.h"

#include "maintenance/backup.h"

#include "maintenance/restore.h"
#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server/server_upkeep.h"
#include "platform/db/server_target.h"
#include "platform/db/transaction.h"
#include "store/audit_log.h"
#include "store/schema.h"
#include "store/schema_upgrades.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace qm {

// An empty text means that db is not on a server.
QString serverMaintenanceNotice(const Database &db, MaintenanceWork work) {
    const ServerTarget *server = db.serverTarget();
    if (!server)
        return {};
    const QString where = QStringLiteral("数据库在服务器 %1 上。").arg(server->describe());
    switch (work) {
    case MaintenanceWork::Backup:
        return where +
               QStringLiteral("服务器上的数据库要在服务器那台电脑上备份：请在那里以数据库所有者的身份运行 "
                              "quenmori-admin backup，备份文件（datafile日期.dump）写在程序文件夹的 "
                              "databackup 中，写好后会自动检查。");
    case MaintenanceWork::Restore:
        return where +
               QStringLiteral(
                   "恢复要在服务器那台电脑上进行：请先关闭所有电脑上的本系统，再在那里以数据库所有者的"
                   "身份运行 quenmori-admin restore 备份文件。恢复前的数据库会改名保留在服务器上。");
    case MaintenanceWork::Compaction:
        return where + QStringLiteral(
                           "服务器上的数据库不需要在这里压缩：整理它（VACUUM ANALYZE）要数据库所有者的权限，"
                           "请在服务器那台电脑上运行 quenmori-admin compact。");
    }
    return {};
}

// Month and day are not padded: 5 March ends in 3-5 and 10 March in 3-10, so sorting the names as
// text does not give the order of the days.
QString serverBackupFileName(const QDate &day) {
    return QStringLiteral("datafile") + day.toString(QStringLiteral("yyyy-M-d")) + QStringLiteral(".dump");
}

namespace {

ServerTarget onDatabase(const ServerTarget &target, const QString &dbname) {
    ServerTarget other = target;
    other.dbname = dbname;
    return other;
}

// Drops a database of our own making; a failure here must not hide the one
// that led to it.
void dropQuietly(Database &maintenance, const QString &name) {
    try {
        dropServerDatabase(maintenance, name);
    } catch (const DbError &) {
        // left for the next run, which drops it first
    }
}

// A scratch or incoming database is made by the owner, who needs the right to.
void createBeside(Database &maintenance, const QString &name, const ServerTarget &owner,
                  const QString &like) {
    try {
        createServerDatabase(maintenance, name, like);
    } catch (const DbError &e) {
        throw DbError(
            QStringLiteral(
                "无法在服务器上建立数据库 %1：这一步要由可以建立数据库的角色来做。请确认数据库所有者 "
                "%2 有 CREATEDB 权限（服务器的超级用户可执行 alter role %2 createdb），"
                "再试一次。\n%3")
                .arg(name, owner.user, e.message()),
            e.kind());
    }
}

// Where two lists of counts differ, for the message; empty when they agree.
QString differences(const RowCounts &found, const std::function<qint64(const QString &)> &expected) {
    QStringList parts;
    // Goes by the tables found: 25 rows in cfb where 30 are expected gives "cfb 25（应为 30）".
    for (const auto &[table, rows] : found) {
        const qint64 want = expected(table);
        if (want != rows)
            parts << QStringLiteral("%1 %2（应为 %3）").arg(table).arg(rows).arg(want);
    }
    return parts.join(QStringLiteral("，"));
}

} // namespace

RowCounts writeVerifiedServerBackup(const ServerTarget &owner, const QString &target, const QDateTime &now,
                                    const QByteArray &key) {
    makeBackupFolder(QFileInfo(target).absolutePath());
    // A dump left by an interrupted backup has this name; it is never a backup.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        RowCounts dumped;
        {
            ServerDatabase live(owner);
            live.open();
            dumpServerDatabase(live, partial, key, [&] { dumped = countAllRows(live); });
        }
        ServerDatabase maintenance(maintenanceTarget(owner));
        maintenance.openUnchecked();
        const QString scratch = stampedDatabaseName(owner.dbname, QStringLiteral("check"), now);
        dropServerDatabase(maintenance, scratch);
        createBeside(maintenance, scratch, owner, owner.dbname);
        DatabaseCheck check;
        try {
            restoreServerDump(onDatabase(owner, scratch), partial, key);
            ServerDatabase copy(onDatabase(owner, scratch));
            check = checkServerDatabase(copy);
        } catch (...) {
            dropQuietly(maintenance, scratch);
            throw;
        }
        dropServerDatabase(maintenance, scratch);
        if (!check.ok())
            throw DbError(QStringLiteral("备份载入检查用的数据库后未通过检查：") + check.problem);
        if (check.counts != dumped)
            throw DbError(QStringLiteral("备份的记录数与数据库不符：") + describeCounts(check.counts));
        replaceFile(partial, target);
        return dumped;
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

ServerRestoreResult restoreServerBackup(const ServerTarget &owner, const QString &dump, const QDateTime &now,
                                        const QByteArray &key, const QString &programRole) {
    if (!QFileInfo(dump).isFile())
        throw RestoreRefused(QStringLiteral("找不到备份文件 %1。").arg(QDir::toNativeSeparators(dump)));
    ServerDatabase maintenance(maintenanceTarget(owner));
    maintenance.openUnchecked();
    const QString live = owner.dbname;
    auto refuseWhileUsed = [&] {
        // A connection just closed leaves the server's list a moment later.
        qint64 sessions = serverSessionsOn(maintenance, live);
        for (int tries = 0; sessions > 0 && tries < 20; ++tries) {
            QThread::msleep(100);
            sessions = serverSessionsOn(maintenance, live);
        }
        if (sessions > 0)
            throw RestoreRefused(
                QStringLiteral("数据库 %1 还有 %2 个连接在使用（其它电脑上的本系统或别的程序）。"
                               "请先关闭所有电脑上的本系统，再恢复。数据库未作任何改动。")
                    .arg(live)
                    .arg(sessions));
    };
    // Asked first so nobody waits for a load that cannot go in.
    refuseWhileUsed();
    QHash<QString, qint64> expected;
    try {
        // Read whole first: a sealed dump that was changed or does not open
        // with this key stops here, before any database is made.
        expected = dumpRowCounts(owner, dump, key);
    } catch (const DbError &e) {
        throw RestoreRefused(QStringLiteral("这个文件不是可用的数据库备份：") + e.message());
    }
    const QString incoming = stampedDatabaseName(live, QStringLiteral("restoring"), now);
    dropServerDatabase(maintenance, incoming);
    // A server without the clinic's database (a new one after a loss) gets
    // it with the server's own encoding and collation.
    const bool replacing = serverDatabaseExists(maintenance, live);
    RowCounts before;
    if (replacing) {
        try {
            ServerDatabase current(owner);
            current.openUnchecked();
            before = countAllRows(current);
        } catch (const DbError &) {
            // A damaged database is what a restore is for; its rows go unsaid.
        }
    }
    createBeside(maintenance, incoming, owner, replacing ? live : QStringLiteral("template1"));
    ServerRestoreResult result;
    try {
        try {
            restoreServerDump(onDatabase(owner, incoming), dump, key);
        } catch (const DbError &e) {
            throw RestoreRefused(QStringLiteral("这个备份无法载入：") + e.message());
        }
        {
            ServerDatabase copy(onDatabase(owner, incoming));
            DatabaseCheck check = checkServerDatabase(copy);
            if (check.ok() && check.version < kSchemaVersion) {
                // A backup of an older version goes in upgraded, as the
                // server's own upgrade would bring it.
                upgradeSchema(copy);
                Transaction tx(copy);
                createIndexes(copy);
                ensureChangeLog(copy);
                if (!programRole.isEmpty())
                    grantProgramRole(copy, programRole);
                tx.commit();
                check = checkServerDatabase(copy);
            }
            if (!check.ok())
                throw RestoreRefused(check.problem);
            if (check.version != kSchemaVersion)
                throw RestoreRefused(outdatedSchemaText(check.version));
            const QString wrong = differences(
                check.counts, [&](const QString &table) { return expected.value(table.toLower()); });
            if (!wrong.isEmpty())
                throw RestoreRefused(QStringLiteral("载入后的记录数与备份不符：") + wrong);
            result.counts = check.counts;
        }
        refuseWhileUsed();
        if (replacing)
            result.replacedDatabase = stampedDatabaseName(live, QStringLiteral("replaced"), now);
        swapServerDatabases(maintenance, live, incoming, result.replacedDatabase);
    } catch (...) {
        dropQuietly(maintenance, incoming);
        throw;
    }
    ServerDatabase restored(owner);
    logRestore(restored, dump, before, result.counts);
    try {
        noteDatabaseReplaced(restored);
    } catch (const DbError &) {
        // a computer connecting again finds another database and reads it afresh all the same
    }
    return result;
}

RowCounts compactServerDatabase(const ServerTarget &owner) {
    ServerDatabase db(owner);
    db.open();
    vacuumAnalyze(db);
    noteEvent(db, {audit_action::Compact, {}, {}, QStringLiteral("服务器数据库 VACUUM ANALYZE")});
    return countAllRows(db);
}

} // namespace qm
