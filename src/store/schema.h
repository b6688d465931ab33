#pragma once

#include "store/schema_upgrades.h"

namespace qm {

class Database;
struct TableLayout;

// The schema of a new database: the six tables with their Chinese column names.
// Money columns hold whole numbers of 1/10000 yuan; dates and times are texts.
// It is made at kSchemaVersion; an older file reaches it through upgradeSchema().
void createSchema(Database &db);
// The same inside a transaction the caller holds.
void createTables(Database &db);
// On a server: lets the program's role read and write every row of the
// tables, and change nothing of their shape, their key counters or the
// change log; also takes back what databases made before granted beyond
// that. Throws DbError.
void grantProgramRole(Database &db, const QString &role);
// On a server: the log of every row written, which every computer's lists
// follow, and the triggers that run with the owner's rights, made by
// createTables and brought to their current form by this (a database made
// before). Nothing on a file. Throws DbError.
void ensureChangeLog(Database &db);
// On a server, as its owner inside the work's transaction: every computer
// following the change log reads everything again once the work is
// committed, whether or not it stayed connected meanwhile. False where
// the log has no such entry yet (a database made before `server upgrade`),
// and on a file. Throws DbError.
bool noteDatabaseReplaced(Database &db);
// Gives an older file the index the prescription lists read from. Throws DbError.
void ensurePrescriptionKeyIndex(Database &db);
// Gives an older file every index the program reads through: made when the
// file is opened for work or created, never on a path that only reads (a
// dry run, a preview), which must leave the file as it is. Throws DbError.
// On a server, the schema's owner made them (createSchema), and this does nothing.
void ensureIndexes(Database &db);
// One table as createTables makes it, for an upgrade step that adds it. Throws DbError.
void createTable(Database &db, const TableLayout &table);
// The indexes as they are made for a new database. Throws DbError.
void createIndexes(Database &db);

} // namespace qm
