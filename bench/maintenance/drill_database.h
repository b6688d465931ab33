#pragma once

// The database both maintenance drills start from: prescriptions with gaps
// in their keys, so renumbering has work to do.

#include "app/installer.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/transaction.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"

#include <QString>

#include <random>

namespace qm::bench {

inline void makeDrillDatabase(const QString &path, const QString &key, int prescriptions, int seed,
                              bool demo) {
    InstallOptions options;
    options.adminPassword = QStringLiteral("drill");
    options.demo = demo;
    initDatabase(path, key, options);
    FileDatabase db(path, key);
    std::mt19937 rng(seed);
    Transaction tx(db);
    for (int i = 0; i < prescriptions; ++i) {
        PrescriptionRow row;
        row.name = QStringLiteral("患者%1-%2").arg(seed).arg(i);
        row.date = QStringLiteral("2024-03-15");
        row.prescription =
            QStringLiteral("阿莫西林胶囊 0.25g*24粒\r\n    用法:口服 0.5g tid\r\n").repeated(3);
        const qint64 rowKey = insertPrescription(db, row);
        // About every third row deleted, so renumbering has gaps to close.
        if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
            deleteRow(db, prescriptionTable(), rowKey);
    }
    tx.commit();
}

} // namespace qm::bench
