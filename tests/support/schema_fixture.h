#pragma once

#include <QString>

namespace qm {
class Database;
}

namespace qm::test {

// A database made by the program of one schema version, with a few rows in
// every table, under kTestKey. One is kept in tests/fixtures for every version
// so each later program proves it still opens it.
QString schemaFixtureName(int version);

// For a data-driven test: the column "version" and a row for every version
// whose fixture is kept, the first to the current one.
void addRowPerSchemaVersion();

// Makes such a database at path, as a new install with the sample data does,
// plus the rows checkSchemaFixtureRows() looks for.
void makeSchemaFixture(const QString &path);

// Checks, with QTest's macros, that the rows every fixture holds read back
// through the program's own reads.
void checkSchemaFixtureRows(Database &db);

} // namespace qm::test
