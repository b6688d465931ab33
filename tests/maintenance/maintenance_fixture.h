#pragma once

#include "maintenance/database_check.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "store/audit_log.h"
#include "store/prescriptions.h"
#include "store/reference_rows.h"
#include "store/table_layout.h"

#include "support/files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

namespace qm::test {

// Keys and first text column of a table, in stored order: what renumbering
// must keep in order and what a restore must bring back.
inline QStringList keyedNames(Database &db, const QString &table, const QString &column) {
    Statement st = db.prepare(QStringLiteral("select 序号, %1 from %2 order by 序号").arg(column, table));
    QStringList rows;
    while (st.next())
        rows << st.value(0).toString() + QLatin1Char(':') + st.value(1).toString();
    return rows;
}

inline QStringList namesOf(Database &db, const QString &table, const QString &column) {
    QStringList names;
    for (const QString &row : keyedNames(db, table, column))
        names << row.section(QLatin1Char(':'), 1);
    return names;
}

// Adds prescriptions for the given patients and deletes every other one, so
// the keys have gaps.
inline void addPrescriptionsWithGaps(Database &db, const QStringList &patients) {
    Transaction tx(db);
    for (const QString &name : patients) {
        PrescriptionRow row;
        row.name = name;
        row.date = QStringLiteral("2024-03-15");
        row.prescription = QStringLiteral("阿莫西林胶囊\r\n口服");
        const qint64 key = insertPrescription(db, row);
        PrescriptionRow gap = row;
        gap.name = name + QStringLiteral("-gone");
        insertPrescription(db, gap);
        deleteRow(db, prescriptionTable(), key + 1);
    }
    tx.commit();
}

// The rows a restore of `chosen` leaves: the backup's own, and in the log
// one entry more, the restore's, which comes last.
inline RowCounts countsAfterRestoring(Database &chosen) {
    RowCounts counts = countAllRows(chosen);
    for (auto &[table, rows] : counts)
        if (table == auditTable().name)
            ++rows;
    return counts;
}

inline void checkRestoreLoggedLast(Database &restored, const QString &chosen) {
    const std::vector<AuditEntry> entries = readAuditEntries(restored);
    QVERIFY(!entries.empty());
    QCOMPARE(entries.front().action, audit_action::Restore);
    QVERIFY2(entries.front().summary.contains(QFileInfo(chosen).fileName()),
             qPrintable(entries.front().summary));
    QCOMPARE(auditChainProblem(restored), QString());
}

} // namespace qm::test
