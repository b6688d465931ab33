/*
 * Reads the audit log back and checks one entry and the whole chain with QtTest's macros, so a
 * mismatch marks the running test as failed.
 */
#include "support/audit_check.h"

#include "platform/db/database.h"

#include <QTest>

namespace qm::test {

void verifyLogged(Database &db, const QString &action, const QString &table, const QStringList &parts,
                  int back) {
    const std::vector<AuditEntry> entries = readAuditEntries(db);
    // Guards the index below: back 0 needs at least one entry, back 1 two.
    QVERIFY2(int(entries.size()) > back, "the log holds no such entry");
    const AuditEntry &e = entries[std::size_t(back)];
    QCOMPARE(e.action, action);
    QCOMPARE(e.table, table);
    for (const QString &part : parts)
        QVERIFY2(e.summary.contains(part), qPrintable(e.summary + QStringLiteral(" lacks ") + part));
    QCOMPARE(auditChainProblem(db), QString());
}

int auditEntryCount(Database &db) {
    return int(readAuditEntries(db).size());
}

} // namespace qm::test
