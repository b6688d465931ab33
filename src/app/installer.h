#pragma once

#include <QString>

#include <functional>

namespace qm {

class Database;

struct InstallOptions {
    QString adminPassword; // trimmed by the caller
    QString adminName = QStringLiteral("admin");
    QString clinicName = QStringLiteral("我的诊所");
    bool demo = false; // also load a few drugs, formulas and stock phrases
};

// Creates a new database at path with the schema, the options row and user
// "001" holding all 27 permissions. The file is built beside the target and
// renamed into place, so a failure leaves nothing behind. Refuses an existing
// file. Throws DbError.
void initDatabase(const QString &path, const QString &key, const InstallOptions &options);

// The way every new database file is made: the schema is created in a
// temporary file beside the target, fill(db) writes the rows (and may check
// them), and only then is the file renamed into place. When fill throws, or the
// target appeared meanwhile, the temporary file is removed and nothing is left.
// Refuses an existing file. Throws DbError, or whatever fill throws.
void buildDatabase(const QString &path, const QString &key, const std::function<void(Database &)> &fill);

} // namespace qm
