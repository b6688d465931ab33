#pragma once

#include "maintenance/database_check.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace qm {

class Database;
class ProgramFolder;

// The chosen file cannot stand in for the database; nothing was changed.
class RestoreRefused : public std::runtime_error {
  public:
    explicit RestoreRefused(const QString &reason, bool keyRefused = false)
        : std::runtime_error(reason.toStdString()), reason(reason), keyRefused(keyRefused) {}
    QString reason;
    // The file did not open with the key tried: a backup made under another
    // key (before a change of key, on another computer) restores with that key.
    bool keyRefused = false;
};

// Said when the key given for a backup does not open it.
QString wrongFileKeyText();

// Where the database that a restore replaces is kept: in the backup folder,
// named apart from the daily "datafile…" backups and stamped to the second
// (a second restore within that second adds -2, -3, … before ".bak").
QString replacedDatabasePath(const ProgramFolder &folder, const QDateTime &at);

// Which files changed hands.
struct RestoreResult {
    QString replacedCopy; // the database as it was before, in the backup folder; empty when there was none
    RowCounts counts;     // rows of the database now in place
    // The file itself was put in place by name (the old one was damaged, or
    // there was none): a connection still open reads the old file until it
    // is opened again.
    bool fileRenamed = false;
};

// Puts the content of the chosen backup into live's file. A copy is made
// beside the database and examined first (opens with the key, holds our
// tables, passes the integrity check); then, under the database's write lock,
// the current database is kept in the backup folder (its bytes as they are)
// and the copy's pages go into the database file through the engine, so
// programs holding it open go on working, none of their committed rows is
// missing from the kept copy, and a crash leaves the old or the new database.
// Where no database was, or the engine finds it damaged, the copy takes its
// name. What killed restores left in the backup folder goes first. Throws RestoreRefused for an unusable
// file, DbError when the replacement itself fails (the database is then unchanged).
RestoreResult restoreDatabase(Database &live, const QString &chosen, const ProgramFolder &folder,
                              const QDateTime &now);

// The two halves of restoreDatabase(). The first copies and examines the
// chosen file without touching the database, so it may run on a thread of its
// own; a copy of an older version is upgraded and examined again (a newer one
// is refused); it gives the rows of the examined copy and throws RestoreRefused or
// DbError, leaving no copy behind. A file made under another key is examined
// with fileKey, then its copy is re-encrypted with key and examined again, so
// what goes in place opens with the folder's key. The second puts the examined copy in place
// (quickly) on live's thread; it throws DbError, leaving the database as it was.
// The restored database's log of changes (the backup's own) then gains an
// entry for the restore: from which file (chosen), rows before and after.
RowCounts prepareRestore(const QString &chosen, const ProgramFolder &folder, const QString &key,
                         const QString &fileKey = {});
RestoreResult installRestore(Database &live, const ProgramFolder &folder, const QDateTime &now,
                             const RowCounts &counts, const QString &chosen);

// What the log of changes says of a restore: from which file, the rows of
// each table before and after.
QString restoreSummary(const QString &chosen, const RowCounts &before, const RowCounts &after);
// Adds that entry to the restored database, after the entries it brought
// back, and counts it in `after`. A database that cannot be written loses
// the entry, never the restore.
void logRestore(Database &restored, const QString &chosen, const RowCounts &before, RowCounts &after);

// Puts a finished database file (made beside the database, flushed and
// checked) in place of live's content. The replaced database is kept, byte
// for byte, under keepReplacedAs when given (or, when that name is taken,
// the same with -2, -3, … before ".bak"); gives the name it was kept under,
// empty when none was (no database was there). A database the engine finds
// damaged is kept as it is and the file put in place by name (renamed tells
// which way it went in). Throws
// DbError, leaving the database unchanged, when the lock cannot be had.
QString installDatabaseFile(Database &live, const QString &ready, const QString &keepReplacedAs = {},
                            bool *renamed = nullptr);

} // namespace qm
