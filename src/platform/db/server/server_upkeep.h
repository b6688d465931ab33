#pragma once

// Care of a whole server database: dumps and restores through the server's
// own client programs, databases made, dropped and swapped by name, and the
// server's housekeeping. Connections here are the schema owner's.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

namespace qm {

class Database;
struct ServerTarget;

// A client program of the database server (pg_dump, pg_restore): from PATH,
// else from the newest /usr/lib/postgresql/*/bin. Empty when there is none.
QString serverToolPath(const QString &name);

// Writes live's database with pg_dump in its custom format to file, sealed
// with key (see sealed_stream.h) and readable by its owner only. The dump
// reads one snapshot, which `during` also sees on live's connection (inside a
// read-only transaction), so rows counted there are the dump's rows. The
// password reaches the child through its environment only. Throws DbError.
void dumpServerDatabase(Database &live, const QString &file, const QByteArray &key,
                        const std::function<void()> &during = {});

// Loads a dump (sealed with key, or a plain one written before backups were
// sealed) into target's database (an empty one) with pg_restore, stopping at
// the first error; one that does not open is not loaded at all. Objects
// belong to target's user. Throws DbError.
void restoreServerDump(const ServerTarget &target, const QString &file, const QByteArray &key);

// The rows the dump holds for each table (lower-case name), read from its
// data without loading it anywhere. Throws DbError, also where the dump does
// not open with key or was changed.
QHash<QString, qint64> dumpRowCounts(const ServerTarget &target, const QString &file, const QByteArray &key);

// The same server and user on its maintenance database ("postgres"), from
// which databases are made, dropped and renamed.
ServerTarget maintenanceTarget(const ServerTarget &target);

// A database name made of base and the time, at most as long as the server
// allows: "base_word_20261214203000".
QString stampedDatabaseName(const QString &base, const QString &word, const QDateTime &at);

// On a connection to the maintenance database: creates an empty database
// with like's encoding and collation, owned by the connection's user.
void createServerDatabase(Database &maintenance, const QString &name, const QString &like);
void dropServerDatabase(Database &maintenance, const QString &name);
bool serverDatabaseExists(Database &maintenance, const QString &name);
// Sessions connected to the database, this connection aside.
qint64 serverSessionsOn(Database &maintenance, const QString &name);
// In one transaction: live takes the name keepAs and incoming takes live's
// name (with keepAs empty, where no live database is, just the latter). The
// server refuses while anybody is connected to either.
void swapServerDatabases(Database &maintenance, const QString &live, const QString &incoming,
                         const QString &keepAs);

// VACUUM ANALYZE of the whole database: frees the space of deleted rows for
// new ones and refreshes the planner's figures. Throws DbError.
void vacuumAnalyze(Database &db);

// Sets the counter of table's identity column so the next row gets
// highest + 1 (1 for an empty table).
void setKeyCounter(Database &db, const QString &table, const QString &column, qint64 highest);

} // namespace qm
