#pragma once
// A clinic's database on a server, set up and upgraded through the owner of
// its schema.
#include <QString>

namespace qm {

class Database;
struct InstallOptions;

// Creates the tables of a new database, as initDatabase() does, on a
// server database without tables, through its owner's
// connection, in one transaction; the program's role (when named) may then
// read and write the rows. Throws DbError, and refuses a database that
// already holds our tables.
void initServerDatabase(Database &owner, const QString &programRole, const InstallOptions &options);
// Brings a server database made by an earlier version to the current schema
// through its owner's connection: its tables and indexes, the functions that
// run with the owner's rights, and the program role's rights (what earlier
// versions granted beyond them taken back). Throws DbError.
void upgradeServerDatabase(Database &owner, const QString &programRole);

} // namespace qm
