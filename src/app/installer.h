#pragma once

#include <QString>

namespace qm {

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

} // namespace qm
