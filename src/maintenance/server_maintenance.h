#pragma once

#include "maintenance/database_check.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace qm {

class Database;
struct ServerTarget;

// The desk's maintenance commands that are done elsewhere when the database
// is on a server: what the window says instead, or empty where the desk does
// the work itself (a database file).
enum class MaintenanceWork { Backup, Restore, Compaction };
QString serverMaintenanceNotice(const Database &db, MaintenanceWork work);

// "datafile" + the day + ".dump": a server backup beside the files' ".bak".
QString serverBackupFileName(const QDate &day);

// Dumps the server database owner connects to into target and checks the
// dump by loading it into a scratch database beside it (dropped afterwards)
// and comparing every table's rows with the database as dumped. The owner
// must be allowed to create databases. The dump is sealed with key (see
// sealed_stream.h) and readable by its owner only. Only a checked dump takes
// the target's name; a failure leaves no file. Gives the rows; throws DbError.
RowCounts writeVerifiedServerBackup(const ServerTarget &owner, const QString &target, const QDateTime &now,
                                    const QByteArray &key);

struct ServerRestoreResult {
    QString replacedDatabase; // the name the database before the restore now has; empty where none was
    RowCounts counts;         // rows of the database now in place
};

// Loads a dump into a new database beside the live one, checks it (our
// tables, and as many rows in each as the dump holds) and, when nobody is
// connected to the live database, gives it the live database's name; the
// database before is kept under a stamped name. Throws RestoreRefused for a
// dump that is unusable or while others are connected (nothing changed then),
// DbError for the server's failures (the new database is dropped). A dump of
// an older version is upgraded in the new database, and the program's role
// (when given) granted its rights on what the upgrade added. The restored
// log gains the restore's entry after the entries it brought back.
// A sealed dump opens with key only; a plain one (written before backups
// were sealed) needs none.
ServerRestoreResult restoreServerBackup(const ServerTarget &owner, const QString &dump, const QDateTime &now,
                                        const QByteArray &key, const QString &programRole = {});

// VACUUM ANALYZE through the owner's connection. Gives the rows; throws DbError.
RowCounts compactServerDatabase(const ServerTarget &owner);

} // namespace qm
