/*
 * Names the day's backup file and writes it so that a broken copy doesn't take the target's name.
 * Data goes from the open database into a neighbouring partial file, which is reopened and counted
 * on its own before it is moved to the target.
 */
#include "maintenance/backup.h"

#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

QString backupFileName(const QDate &day) {
    // Month and day carry no leading zero: 5 March 2024 gives datafile2024-3-5.bak, so names
    // sorted as text are not in date order.
    return QStringLiteral("datafile") + day.toString(QStringLiteral("yyyy-M-d")) + QStringLiteral(".bak");
}

QString backupFilePath(const ProgramFolder &folder, const QDate &day) {
    return folder.backupDir() + QLatin1Char('/') + backupFileName(day);
}

void makeBackupFolder(const QString &dir) {
    const QFileInfo folder(dir);
    if (folder.isDir())
        return;
    const QString parent = folder.absolutePath();
    if (!QFileInfo(parent).isDir())
        throw DbError(QStringLiteral("备份文件夹 ") + QDir::toNativeSeparators(dir) +
                      QStringLiteral(" 所在的文件夹 ") + QDir::toNativeSeparators(parent) +
                      QStringLiteral(" 不存在（U 盘或网络盘没有接上？），没有写入备份。请接上后再备份。"));
    // Creates one level only, and also fails when a plain file already has this name.
    if (!QDir().mkdir(dir))
        throw DbError(QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(dir));
}

RowCounts writeVerifiedBackup(Database &db, const QString &target) {
    makeBackupFolder(QFileInfo(target).absolutePath());
    // A copy left by an interrupted backup has this name; it is never a backup.
    const QString partial = target + QStringLiteral(".part");
    removeDatabaseFile(partial);
    RowCounts copied;
    // The count is taken inside the callback, to match what is copied rather than a later state.
    backupInto(db, partial, [&] { copied = countAllRows(db); });
    const DatabaseCheck check = checkDatabaseFile(partial, db.key());
    QString problem = check.problem;
    if (problem.isEmpty() && check.counts != copied)
        problem = QStringLiteral("备份文件的记录数与数据库不符：") + describeCounts(check.counts);
    if (!problem.isEmpty()) {
        removeDatabaseFile(partial);
        throw DbError(problem);
    }
    try {
        replaceFile(partial, target);
    } catch (...) {
        removeDatabaseFile(partial);
        throw;
    }
    return copied;
}

} // namespace qm
