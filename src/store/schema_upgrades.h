#pragma once

#include <QString>

#include <vector>

namespace qm {

class Database;

// The version of the tables this program reads and writes, kept in the file's
// user_version. A new database is made at this version; an older one is
// brought to it by the steps of schemaUpgrades(), one version at a time.
inline constexpr int kSchemaVersion = 3;
// The first version the program ever wrote. A file below it (0: an empty or
// foreign file) is not one of ours and is never upgraded.
inline constexpr int kFirstSchemaVersion = 1;

// One upgrade: takes a file at version `to - 1` to version `to`. It runs
// inside a transaction of its own, which also sets the new version, so a
// failure leaves the file at the version before.
struct SchemaUpgrade {
    int to = 0;
    void (*apply)(Database &db) = nullptr;
};

// The program's upgrade steps in order, one for every version after the first.
const std::vector<SchemaUpgrade> &schemaUpgrades();

// The file's user_version. Throws DbError.
int schemaVersion(Database &db);

// What is said of a file this program cannot use as it stands; empty when its
// version is one the program can upgrade or already has.
QString unusableSchemaText(int version, int current = kSchemaVersion);
// Said of a file at an older version where it cannot be upgraded (a path
// that only reads, a file that cannot be written).
QString outdatedSchemaText(int version, int current = kSchemaVersion);

// Brings the file to the current version step by step, each step in one
// transaction; a file already there is left untouched. Throws DbError with a
// clear text for a newer file (nothing is changed) or a failed step (the file
// stays at the last version reached).
void upgradeSchema(Database &db);
// The same with other steps, for the tests of the machinery.
void upgradeSchema(Database &db, const std::vector<SchemaUpgrade> &steps, int current);

// For paths that only read and must leave the file as it is: throws DbError
// unless the file is at the current version.
void requireCurrentSchema(Database &db);

} // namespace qm
