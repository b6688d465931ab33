// The log of changes: what an entry holds, the chain that shows an entry
// removed or edited, the filters, pruning, and on a server that the
// program's role can add entries only through its writes.
#include "app/data_module.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/server/server_database.h"
#include "store/audit_log.h"
#include "store/audited_rows.h"
#include "store/prescriptions.h"
#include "store/reference_rows.h"
#include "store/schema_upgrades.h"

#include "support/schema_fixture.h"
#include "support/test_database.h"
#include "support/test_server.h"
#include "support/test_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Fees count ten-thousandths of a yuan: 120000 is shown as ￥12.00 in the summary checked below.
PrescriptionRow visit(const QString &name, const QString &date, Money fee) {
    PrescriptionRow row;
    row.name = name;
    row.date = date;
    row.time = QStringLiteral("09:30:05");
    row.doctor = QStringLiteral("李医生");
    row.fee = fee;
    return row;
}

// Three entries by two users on two days.
void writeSomeEntries(Database &db, FixedClock &clock) {
    clock.at = QDateTime(QDate(2024, 3, 3), QTime(8, 0, 0));
    // The strings are the user's number, the user's name, the machine and the host, in that order.
    // The clock is passed by address, so it must live as long as logged writes are made with this
    // actor.
    db.setActor({QStringLiteral("002"), QStringLiteral("王医生"), QStringLiteral("01"),
                 QStringLiteral("desk-1"), &clock});
    const qint64 zhang =
        savePrescriptionLogged(db, visit(QStringLiteral("张三"), QStringLiteral("2024-03-03"), 120000));
    clock.at = QDateTime(QDate(2024, 3, 4), QTime(10, 0, 0));
    db.setActor({QStringLiteral("001"), QStringLiteral("admin"), QStringLiteral("02"),
                 QStringLiteral("desk-2"), &clock});
    savePrescriptionLogged(db, visit(QStringLiteral("李四"), QStringLiteral("2024-03-04"), 50000));
    // The log now holds, oldest first: 张三 saved (key 1, user 002), 李四 saved (key 2, user 001), 张三
    // deleted (key 1, user 001). Read newest first, the keys are 1, 2, 1; the expected values in
    // the tests below rest on this.
    deleteLogged(db, prescriptionTable(), zhang);
}

QString u8(const char *text) {
    return QString::fromUtf8(text);
}

// Skipping empty parts makes "" an empty list; a plain split would give one empty string and the
// "nothing found" case could not be written.
QStringList keys(const char *spaced) {
    return u8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class AuditLogTest : public QObject {
    Q_OBJECT

  private slots:
    void anEntryNamesWhoWhereWhenAndWhat();
    void aFailedWriteLeavesNoEntry();
    void filtersTakeTheirEntriesNewestFirst_data();
    void filtersTakeTheirEntriesNewestFirst();
    void theCheckFindsATamperedChain_data();
    void theCheckFindsATamperedChain();
    void pruningKeepsTheChainWholeAndIsLogged();
    void anUpgradedFileLogsFromThenOn();
    void theProgramRoleCannotChangeOrDeleteEntries();
};

void AuditLogTest::anEntryNamesWhoWhereWhenAndWhat() {
    TestDatabase t;
    FixedClock clock;
    writeSomeEntries(t.db(), clock);

    const std::vector<AuditEntry> entries = readAuditEntries(t.db());
    QCOMPARE(entries.size(), std::size_t(3));
    // Entries come newest first, so index 0 is the deletion and index 2 the first save.
    const AuditEntry &deleted = entries[0];
    QCOMPARE(deleted.action, audit_action::Deleted);
    QCOMPARE(deleted.table, QStringLiteral("cfb"));
    QCOMPARE(deleted.key, QStringLiteral("1"));
    QCOMPARE(deleted.userNumber, QStringLiteral("001"));
    QCOMPARE(deleted.userName, QStringLiteral("admin"));
    QCOMPARE(deleted.machine, QStringLiteral("02"));
    QCOMPARE(deleted.host, QStringLiteral("desk-2"));
    // The deleted prescription's patient, visit and fee are what is left of it.
    for (const char *part : {"姓名：张三", "日期：2024-03-03", "收费：￥12.00"})
        QVERIFY2(deleted.summary.contains(QString::fromUtf8(part)), qPrintable(deleted.summary));
    QCOMPARE(entries[2].action, audit_action::SavedPrescription);
    QCOMPARE(entries[2].userName, QStringLiteral("王医生"));
    // A server dates its entries by its own clock; a file by the desk's.
    if (t.db().isLocalFile())
        QCOMPARE(entries[2].time, QStringLiteral("2024-03-03 08:00:00"));
    // The oldest entry has nothing before it, so its previous hash is empty; every later one
    // repeats the hash of the entry before it.
    QCOMPARE(entries[2].previousHash, QString());
    QCOMPARE(entries[1].previousHash, entries[2].hash);
    // Both engines chain alike: the server's own entries pass the program's check.
    QCOMPARE(auditChainProblem(t.db()), QString());
}

void AuditLogTest::aFailedWriteLeavesNoEntry() {
    TestDatabase t;
    QVERIFY(!deleteLogged(t.db(), prescriptionTable(), 99));
    // The callback's false stands for a write that changed no row, which must not be logged as a
    // change.
    QVERIFY(!updateLogged(t.db(), drugTable(), 99, [] { return false; }));
    try {
        // An error thrown inside the write has to reach the caller, with the transaction closed
        // and no entry kept.
        insertLogged(t.db(), drugTable(), [&]() -> qint64 { throw DbError(QStringLiteral("磁盘已满")); });
        QFAIL("the failure was not passed on");
    } catch (const DbError &) {
    }
    // A transaction left open here would take in whatever is written next on this connection.
    QVERIFY(!t.db().inTransaction());
    QCOMPARE(readAuditEntries(t.db()).size(), std::size_t(0));
}

void AuditLogTest::filtersTakeTheirEntriesNewestFirst_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QStringList>("keys");
    const QString none;
    QTest::newRow("everything") << none << none << none << none << none << keys("1 2 1");
    // On a server the entries carry the day of the run, so the fixed days below would not find
    // them.
    if (!testsRunOnServer()) {
        // Both ends count: the same day as from and to still finds the entry of 08:00 on that day.
        QTest::newRow("one day") << u8("2024-03-03") << u8("2024-03-03") << none << none << none << keys("1");
        QTest::newRow("from a day on") << u8("2024-03-04") << none << none << none << none << keys("1 2");
    }
    // One user filter serves for both the number and the name, as this row and the next show.
    QTest::newRow("user by number") << none << none << u8("002") << none << none << keys("1");
    QTest::newRow("user by name") << none << none << u8("admin") << none << none << keys("1 2");
    QTest::newRow("action") << none << none << none << audit_action::Deleted << none << keys("1");
    // A patient's deletion is found as well as the save, because the summary of the deleted row
    // still holds the name.
    QTest::newRow("patient") << none << none << none << none << u8("张三") << keys("1 1");
    QTest::newRow("patient and action")
        << none << none << none << audit_action::SavedPrescription << u8("张三") << keys("1");
    // Taken as an SQL wildcard, "%" would find all three entries; as a plain character it finds
    // none.
    QTest::newRow("a wildcard is a letter") << none << none << none << none << u8("%") << keys("");
}

void AuditLogTest::filtersTakeTheirEntriesNewestFirst() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, user);
    QFETCH(QString, action);
    QFETCH(QString, patient);
    QFETCH(QStringList, keys);
    TestDatabase t;
    FixedClock clock;
    writeSomeEntries(t.db(), clock);

    QStringList found;
    // All five filter values are QStrings given by position, so the compiler would not notice two
    // of them swapped.
    for (const AuditEntry &e : readAuditEntries(t.db(), {from, to, user, action, patient}))
        found << e.key;

    QCOMPARE(found, keys);
}

void AuditLogTest::theCheckFindsATamperedChain_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("found");
    // An edited entry no longer fits its own hash, so the message names that entry itself.
    QTest::newRow("a summary edited") << u8("update qm_audit set 摘要 = '姓名：王五' where 序号 = 2")
                                      << u8("操作日志第 2 条（2024-03-04 10:00:00）被改动过。");
    // The hash covers the user as well as the summary, so an entry cannot be passed to someone
    // else unnoticed.
    QTest::newRow("a user changed") << u8("update qm_audit set 用户名 = '王医生' where 序号 = 3")
                                    << u8("操作日志第 3 条（2024-03-04 10:00:00）被改动过。");
    // A removed entry cannot be named itself. The gap shows at the next one: entry 3 still holds
    // the hash of entry 2, but entry 1 now stands before it.
    QTest::newRow("one between removed")
        << u8("delete from qm_audit where 序号 = 2")
        << u8("操作日志第 3 条（2024-03-04 10:00:00）之前的日志被删除或改动过。");
    // Entry 2 is now the oldest, yet its previous hash is not empty, which gives the loss away.
    QTest::newRow("the first removed")
        << u8("delete from qm_audit where 序号 = 1")
        << u8("操作日志第 2 条（2024-03-04 10:00:00）之前的日志被删除或改动过。");
    // Entry 2 no longer fits either, as it holds the old hash of entry 1, but the message names
    // the earliest entry that is wrong.
    QTest::newRow("an edit with another hash")
        << u8("update qm_audit set 摘要 = 'x', 哈希 = '00' where 序号 = 1")
        << u8("操作日志第 1 条（2024-03-03 08:00:00）被改动过。");
}

void AuditLogTest::theCheckFindsATamperedChain() {
    QFETCH(QString, sql);
    QFETCH(QString, found);
    if (testsRunOnServer())
        QSKIP("on a server the program's role cannot change the log (see below)");
    TestDatabase t;
    FixedClock clock;
    writeSomeEntries(t.db(), clock);
    // The chain must be whole first, so that the problem found later can only come from the
    // statement run in between.
    QCOMPARE(auditChainProblem(t.db()), QString());

    t.db().exec(sql);

    QCOMPARE(auditChainProblem(t.db()), found);
}

void AuditLogTest::pruningKeepsTheChainWholeAndIsLogged() {
    TestDatabase t;
    FixedClock clock;
    writeSomeEntries(t.db(), clock);
    if (!t.db().isLocalFile())
        QSKIP("on a server only the owner prunes (see the program role's test)");

    // The day given is itself kept: only the entry of 2024-03-03 goes, and the two of 2024-03-04
    // stay.
    QCOMPARE(pruneAuditLog(t.db(), QStringLiteral("2024-03-04")), 1);

    const std::vector<AuditEntry> entries = readAuditEntries(t.db());
    // Three entries less the one pruned, plus the pruning's own entry, which is the newest.
    QCOMPARE(entries.size(), std::size_t(3));
    QCOMPARE(entries[0].action, audit_action::Prune);
    QCOMPARE(entries[0].userName, QStringLiteral("admin"));
    QCOMPARE(entries[0].summary, QStringLiteral("删除 2024-03-04 之前的日志 1 条"));
    // Entry 2 still points to the removed entry 1, as in the tampering case "the first removed".
    // Here the check accepts it, because the pruning left a record.
    QCOMPARE(auditChainProblem(t.db()), QString());
    // Removing the first entries without the pruning's record still shows.
    t.db().exec(QStringLiteral("delete from qm_audit where 序号 = 2"));
    QVERIFY(!auditChainProblem(t.db()).isEmpty());
}

void AuditLogTest::anUpgradedFileLogsFromThenOn() {
    if (testsRunOnServer())
        QSKIP("the server's upgrade is the companion's (server upgrade)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    // Opening the file upgrades it in place, so the test works on a copy and the fixture stays at
    // the old schema.
    QVERIFY(QFile::copy(fixturePath(schemaFixtureName(1)), path));
    // QFile::copy also copies the permissions, and a read-only fixture would give a file that
    // cannot be upgraded.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    FileDatabase db(path, kTestKey);
    RecordingPrompter prompter;
    QVERIFY(openDataModule(db, prompter));

    saveFollowUpLogged(db, 1, QStringLiteral("已复诊"), QStringLiteral("2024-03-20"));

    const std::vector<AuditEntry> entries = readAuditEntries(db);
    // Just the follow-up: neither the upgrade nor the rows already in the file leave entries.
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries[0].action, audit_action::SavedFollowUp);
    // The old value, empty here, stands before the arrow and the new one after it. Only the end is
    // compared, as what comes before depends on the fixture's row.
    QVERIFY2(entries[0].summary.endsWith(QStringLiteral("回访情况： → 已复诊")),
             qPrintable(entries[0].summary));
    QCOMPARE(auditChainProblem(db), QString());
}

void AuditLogTest::theProgramRoleCannotChangeOrDeleteEntries() {
    if (!testsRunOnServer())
        QSKIP("anyone holding a file's key can change it; the chain shows it (above)");
    TestDatabase t;
    FixedClock clock;
    writeSomeEntries(t.db(), clock);
    Database &program = t.db();
    // Connected as the owner, the refusals below would prove nothing, so the role is checked
    // first.
    QCOMPARE(program.serverTarget()->user, kServerProgramRole);

    // Each statement goes at the log another way: changing, deleting or emptying it, adding an
    // entry directly, switching off its triggers, moving its numbering, dropping it, or putting a
    // function that does nothing in place of qm_audit_add.
    const QString refused[] = {
        QStringLiteral("update qm_audit set 摘要 = 'x'"),
        QStringLiteral("delete from qm_audit"),
        QStringLiteral("truncate qm_audit"),
        QStringLiteral("insert into qm_audit (时间, 操作, 摘要, 前哈希, 哈希) values ('2024-01-01', '删除', "
                       "'x', '', '')"),
        QStringLiteral("alter table qm_audit disable trigger all"),
        QStringLiteral("select setval(pg_get_serial_sequence('qm_audit', '序号'), 1000)"),
        QStringLiteral("drop table qm_audit"),
        QStringLiteral(
            "create or replace function public.qm_audit_add(p_number text, p_name text, "
            "p_machine text, p_host text, p_action text, p_table text, p_key text, p_summary text) "
            "returns void language sql as $$ select $$"),
    };
    for (const QString &sql : refused) {
        try {
            program.exec(sql);
            QFAIL(qPrintable(QStringLiteral("the program's role was let: ") + sql));
        } catch (const DbError &) {
        }
    }
    // Besides the count, this shows that the refused statements left the connection fit for use.
    QCOMPARE(readAuditEntries(program).size(), std::size_t(3));
    QCOMPARE(auditChainProblem(program), QString());
    // Its writes still add their entries.
    savePrescriptionLogged(program, visit(QStringLiteral("王五"), QStringLiteral("2024-03-05"), 0));
    QCOMPARE(readAuditEntries(program).size(), std::size_t(4));
    // The owner may prune; the program's role may not.
    try {
        // The server dates entries by its own clock, so the day must lie after the run; otherwise
        // there would be nothing to prune.
        pruneAuditLog(program, QStringLiteral("2030-01-01"));
        QFAIL("the program's role pruned the log");
    } catch (const DbError &) {
    }
    ServerDatabase owner(t.server()->ownerTarget());
    owner.open();
    // The three first entries and the one for 王五 all go.
    QCOMPARE(pruneAuditLog(owner, QStringLiteral("2030-01-01")), 4);
    // Read through the program's connection, the chain still passes although every entry from
    // before the pruning is gone.
    QCOMPARE(auditChainProblem(program), QString());
}

QTEST_GUILESS_MAIN(AuditLogTest)
#include "test_audit_log.moc"
