// The companion's audit command as a script runs it, and check on a log
// whose chain was broken.
#include "platform/db/database.h"
#include "store/audit_log.h"
#include "store/audited_rows.h"
#include "store/prescriptions.h"

#include "support/companion_run.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Runs the companion on a database the test fills itself, then checks its exit status, its output
// and the log left behind. writeEntries logs a save and then a delete, and three of the tests rest
// on exactly these two entries and their days. The tests share no state, since each makes its own
// TestDatabase and passes its folder to admin. The two tests that edit or prune the log are
// skipped on a server.
QString u(const char *text) {
    return QString::fromUtf8(text);
}

CompanionRun admin(const QString &home, const QStringList &args) {
    return runCompanion(QStringLiteral(QM_ADMIN_PATH), home, args);
}

// SkipEmptyParts drops the empty piece after the final newline, so the sizes compared below count
// printed lines only.
QStringList lines(const CompanionRun &run) {
    return QString::fromLocal8Bit(run.out).split(u'\n', Qt::SkipEmptyParts);
}

// A save and a delete by a doctor, dated by the test's clock on a file.
void writeEntries(TestDatabase &t, FixedClock &clock) {
    // Set before the first logged write, because the entries carry this actor's fields. The actor
    // holds the clock's address, so a later change of clock.at dates the next entry.
    t.db().setActor({u("002"), u("李医生"), u("01"), u("desk-1"), &clock});
    PrescriptionRow row;
    row.name = u("张三");
    row.date = u("2024-03-03");
    row.fee = 120000;
    // The save on 3 March and the delete on 5 March lie on either side of 4 March, the day the
    // filter and prune tests cut at.
    clock.at = QDateTime(QDate(2024, 3, 3), QTime(8, 0, 0));
    const qint64 key = savePrescriptionLogged(t.db(), row);
    clock.at = QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0));
    deleteLogged(t.db(), prescriptionTable(), key);
}

} // namespace

class AdminAuditTest : public QObject {
    Q_OBJECT

  private slots:
    void printsTheFilteredEntriesNewestFirst();
    void refusesWhatItCannotTake_data();
    void refusesWhatItCannotTake();
    void checkFindsABrokenChain();
    void pruneOfAFileIsLogged();
};

void AdminAuditTest::printsTheFilteredEntriesNewestFirst() {
    TestDatabase t;
    FixedClock clock;
    writeEntries(t, clock);

    const CompanionRun every = admin(t.dir(), {u("audit"), u("--user"), u("002")});
    QVERIFY2(every.status == 0, every.err.constData());
    const QStringList all = lines(every);
    // Two entries and the closing total make three lines.
    QCOMPARE(all.size(), 3);
    // The delete came last, so it is printed first. The time is left out of the comparison because
    // only a file takes it from the test's clock.
    QVERIFY2(all[0].contains(u("\t002\t李医生\t01\tdesk-1\t删除\tcfb\t1\t处方：姓名：张三")),
             qPrintable(all[0]));
    QVERIFY2(all[1].contains(u("\t保存处方\t")), qPrintable(all[1]));
    QCOMPARE(all[2], u("共 2 条"));

    const CompanionRun byAction =
        admin(t.dir(), {u("audit"), u("--action"), u("保存处方"), u("--patient"), u("张")});
    // One entry and the total line. 张 is only part of the name 张三, so the patient filter has to
    // match on a part.
    QCOMPARE(lines(byAction).size(), 2);
    if (t.db().isLocalFile()) {
        QVERIFY(lines(byAction)[0].startsWith(u("2024-03-03 08:00:00\t")));
        // The delete at 09:00 on 5 March has to be found, so the --to day itself counts; the save
        // on 3 March falls outside.
        const CompanionRun byDay =
            admin(t.dir(), {u("audit"), u("--from"), u("2024-03-04"), u("--to"), u("2024-03-05")});
        QCOMPARE(lines(byDay).size(), 2);
        QVERIFY(lines(byDay)[0].contains(u("\t删除\t")));
    }
}

void AdminAuditTest::refusesWhatItCannotTake_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    // Status 2 with the usage text answers a command line that cannot be read; status 1 below
    // answers one that reads well but whose range is reversed.
    QTest::newRow("no such day") << QStringList{u("audit"), u("--from"), u("2024-02-30")} << 2 << u("用法：");
    QTest::newRow("a lone option") << QStringList{u("audit"), u("--user")} << 2 << u("用法：");
    QTest::newRow("the wrong way round")
        << QStringList{u("audit"), u("--from"), u("2024-03-05"), u("--to"), u("2024-03-04")} << 1
        << u("起始日期 --from 晚于截止日期 --to");
    QTest::newRow("prune without a day") << QStringList{u("audit"), u("prune")} << 2 << u("用法：");
}

void AdminAuditTest::refusesWhatItCannotTake() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    TestDatabase t;
    const CompanionRun run = admin(t.dir(), args);
    QCOMPARE(run.status, status);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(said), run.err.constData());
}

void AdminAuditTest::checkFindsABrokenChain() {
    if (testsRunOnServer())
        QSKIP("on a server the program's role cannot edit the log");
    TestDatabase t;
    FixedClock clock;
    writeEntries(t, clock);
    // The untouched log has to pass first, so that the failure below can only come from the edit.
    QCOMPARE(admin(t.dir(), {u("check")}).status, 0);

    // Plain SQL goes past the logging functions and changes the summary of entry 1, the save,
    // without anything else in it.
    t.db().exec(u("update qm_audit set 摘要 = '姓名：李四' where 序号 = 1"));

    const CompanionRun run = admin(t.dir(), {u("check")});
    QCOMPARE(run.status, 1);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(u("操作日志第 1 条（2024-03-03 08:00:00）被改动过。")),
             run.err.constData());
}

void AdminAuditTest::pruneOfAFileIsLogged() {
    if (testsRunOnServer())
        QSKIP("on a server the owner prunes (see the server's tests)");
    TestDatabase t;
    FixedClock clock;
    writeEntries(t, clock);

    const CompanionRun run = admin(t.dir(), {u("audit"), u("prune"), u("--before"), u("2024-03-04")});

    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(lines(run), QStringList{u("已删除 2024-03-04 之前的操作日志 1 条；这次清理本身已记入日志。")});
    const std::vector<AuditEntry> left = readAuditEntries(t.db());
    // The delete that was not old enough and the entry for the prune itself. The prune comes first
    // because it is the newest.
    QCOMPARE(left.size(), std::size_t(2));
    QCOMPARE(left[0].action, audit_action::Prune);
    QCOMPARE(left[0].userName, u("quenmori-admin"));
    // The chain must still hold although its oldest entry is gone.
    QCOMPARE(auditChainProblem(t.db()), QString());
    QCOMPARE(admin(t.dir(), {u("check")}).status, 0);
}

QTEST_GUILESS_MAIN(AdminAuditTest)
#include "test_companion_audit.moc"
