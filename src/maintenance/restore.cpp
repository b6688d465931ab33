#include "maintenance/restore.h"

#include "platform/database.h"
#include "platform/database_file.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

QString replacedDatabasePath(const ProgramFolder &folder, const QDateTime &at) {
    return folder.backupDir() + QStringLiteral("/before-restore-") +
           at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".bak");
}

void installDatabaseFile(Database &live, const QString &ready, const QString &keepReplacedAs) {
    const QString path = live.path();
    // A statement on our own connection rolls back a journal that an earlier
    // crash left, so the file below is whole when it is kept or replaced. A
    // database too damaged to open is what a restore is for: it goes on.
    try {
        live.scalar(QStringLiteral("select count(*) from sqlite_master"));
    } catch (const DbError &) {
    }
    live.withConnectionClosed([&] {
        // A journal now belongs to another program's write in progress; a new
        // file under that journal would be "rolled back" into garbage.
        if (QFileInfo(path + QStringLiteral("-journal")).size() > 0)
            throw DbError(QStringLiteral("数据库正被其它程序写入：") + path);
        if (!keepReplacedAs.isEmpty() && QFileInfo::exists(path)) {
            QDir().mkpath(QFileInfo(keepReplacedAs).absolutePath());
            keepAs(path, keepReplacedAs);
        }
        replaceFile(ready, path);
    });
    live.open();
}

QString wrongFileKeyText() {
    return QStringLiteral("输入的数据库密码无法打开这个文件，数据库未作任何改动。");
}

namespace {

// A copy left by an interrupted restore has this name; it is never in use.
QString incomingPath(const ProgramFolder &folder) {
    return folder.databasePath() + QStringLiteral(".restoring");
}

} // namespace

RowCounts prepareRestore(const QString &chosen, const ProgramFolder &folder, const QString &key,
                         const QString &fileKey) {
    const QString incoming = incomingPath(folder);
    removeDatabaseFile(incoming);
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
            Database copy(incoming, fileKey);
            copy.open();
            copy.rekey(key);
        }
        // The copy is examined, not the chosen file: what is checked is what goes in place.
        const DatabaseCheck check = checkDatabaseFile(incoming, key);
        if (!check.ok())
            throw RestoreRefused(check.problem, check.keyRefused);
        return check.counts;
    } catch (...) {
        removeDatabaseFile(incoming);
        throw;
    }
}

RestoreResult installRestore(Database &live, const ProgramFolder &folder, const QDateTime &now,
                             const RowCounts &counts) {
    const QString incoming = incomingPath(folder);
    RestoreResult result;
    result.counts = counts;
    result.replacedCopy = replacedDatabasePath(folder, now);
    try {
        installDatabaseFile(live, incoming, result.replacedCopy);
    } catch (...) {
        removeDatabaseFile(incoming);
        throw;
    }
    return result;
}

RestoreResult restoreDatabase(Database &live, const QString &chosen, const ProgramFolder &folder,
                              const QDateTime &now) {
    return installRestore(live, folder, now, prepareRestore(chosen, folder, live.key()));
}

} // namespace qm
