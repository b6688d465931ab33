// A commit whose answer never comes back (the network or the server gone at
// that moment): the program finds out from the server whether it happened,
// so a save that was stored is reported saved, and one that was not is
// reported lost, and never stored twice by a retry.
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/db/transaction.h"
#include "store/prescriptions.h"
#include "support/server_proxy.h"
#include "support/test_database.h"
#include "support/test_server.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <QSet>

#include <atomic>
#include <optional>

using namespace qm;
using namespace qm::test;

class ServerLostAnswerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void theProgramTellsWhetherTheCommitHappened_data();
    void theProgramTellsWhetherTheCommitHappened();
    void aConnectionDeadWhileIdleIsMadeAgainOnce_data();
    void aConnectionDeadWhileIdleIsMadeAgainOnce();
    void aConnectionSilentForTheLimitIsNotTriedAgain_data();
    void aConnectionSilentForTheLimitIsNotTriedAgain();
    void aDatabaseReplacedMeanwhileIsReadAfresh();
    void followingOthersGivesUpSoonOnASilentNetwork();
    void aFollowerCutOffNeverHoldsTheWindow();
};

namespace {

PrescriptionRow visit(const QString &name) {
    PrescriptionRow p;
    p.name = name;
    p.initials = QStringLiteral("x");
    p.sex = QStringLiteral("女");
    p.date = QStringLiteral("2026-12-14");
    p.fee = Money(333000);
    p.prescription = QStringLiteral("甘草 10g");
    return p;
}

// The program's role on server, reached through proxy.
ServerTarget throughProxy(const TestServerDatabase &server, const ServerProxy &proxy) {
    ServerTarget target = server.programTarget();
    target.host = proxy.socketDir();
    return target;
}

qint64 rowsNamed(Database &db, const QString &name) {
    return db
        .scalar(QStringLiteral("select count(*) from cfb where 姓名 = :n"), {{QStringLiteral(":n"), name}})
        .toLongLong();
}

} // namespace

void ServerLostAnswerTest::initTestCase() {
    // As the desk waits, but shorter: a silent network is given up on.
    setServerSilenceLimitMs(1000);
}

void ServerLostAnswerTest::theProgramTellsWhetherTheCommitHappened_data() {
    QTest::addColumn<bool>("inTransaction"); // two saves in one transaction, or one on its own
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("silent"); // the network goes quiet rather than closing
    QTest::addColumn<bool>("saved");
    const auto after = int(ServerProxy::Cut::AfterPassingOn), before = int(ServerProxy::Cut::BeforePassingOn);
    QTest::newRow("a save, its answer lost") << false << after << false << true;
    QTest::newRow("a save, its commit lost on the way") << false << before << false << false;
    QTest::newRow("a transaction, its answer lost") << true << after << false << true;
    QTest::newRow("a transaction, its commit lost on the way") << true << before << false << false;
    // The server's process of the lost connection still waits for the
    // commit: it is ended, and the save reported lost.
    QTest::newRow("a save, the network silent before its commit") << false << before << true << false;
    QTest::newRow("a save, the network silent after its commit") << false << after << true << true;
}

void ServerLostAnswerTest::theProgramTellsWhetherTheCommitHappened() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    QFETCH(bool, inTransaction);
    QFETCH(int, cut);
    QFETCH(bool, silent);
    QFETCH(bool, saved);
    TestServerDatabase server(QString::fromUtf8(QTest::currentTestFunction()));
    installOnServer(server);
    ServerProxy proxy(testServerSocket());
    ServerDatabase desk(throughProxy(server, proxy));
    desk.open();
    ServerDatabase looking(server.programTarget());
    looking.open();

    // Nothing of the statements but the commit has the word the cut waits for.
    const QString name = QStringLiteral("王小明");
    const int rows = inTransaction ? 2 : 1;
    proxy.cutAt("commit", ServerProxy::Cut(cut), silent);
    bool reportedSaved = true;
    QString said;
    try {
        if (inTransaction) {
            Transaction tx(desk);
            insertPrescription(desk, visit(name));
            insertPrescription(desk, visit(name));
            tx.commit();
        } else {
            insertPrescription(desk, visit(name));
        }
    } catch (const DbError &e) {
        reportedSaved = false;
        said = e.message();
    }
    QCOMPARE(proxy.cuts(), 1);
    QVERIFY2(reportedSaved == saved, qPrintable(said));
    QCOMPARE(rowsNamed(looking, name), saved ? qint64(rows) : qint64(0));
    if (!saved)
        QVERIFY2(said.contains(QStringLiteral("已写的部分也没有留下")), qPrintable(said));

    // The retry the message asks for, on a connection made again.
    if (!saved)
        insertPrescription(desk, visit(name));
    QCOMPARE(rowsNamed(looking, name), saved ? qint64(rows) : qint64(1));
}

void ServerLostAnswerTest::aConnectionDeadWhileIdleIsMadeAgainOnce_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<bool>("done"); // false: it says the connection was lost
    QTest::newRow("a read") << "read" << true;
    QTest::newRow("a save") << "save" << true;
    QTest::newRow("a transaction's begin") << "begin" << true;
    // Inside a transaction the work before is gone with the connection.
    QTest::newRow("a save inside a transaction") << "inside" << false;
}

void ServerLostAnswerTest::aConnectionDeadWhileIdleIsMadeAgainOnce() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    QFETCH(QString, work);
    QFETCH(bool, done);
    TestServerDatabase server(QString::fromUtf8(QTest::currentTestFunction()));
    installOnServer(server);
    ServerDatabase desk(server.programTarget());
    desk.open();
    std::optional<Transaction> tx;
    if (work == u"inside")
        tx.emplace(desk);
    const qint64 pid = desk.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    ServerDatabase super(server.superTarget());
    super.openUnchecked();
    // As a server restart does to every connection.
    super.exec(QStringLiteral("select pg_terminate_backend(:p, 5000)"), {{QStringLiteral(":p"), pid}});

    const QString name = QStringLiteral("王小明");
    bool worked = true;
    try {
        if (work == u"read")
            desk.scalar(QStringLiteral("select count(*) from cfb"));
        else if (work == u"begin")
            Transaction(desk).commit();
        else
            insertPrescription(desk, visit(name));
    } catch (const DbError &e) {
        worked = false;
        QVERIFY2(e.message().contains(QStringLiteral("已写的部分也没有留下")), qPrintable(e.message()));
    }
    QCOMPARE(worked, done);
    ServerDatabase looking(server.programTarget());
    looking.open();
    QCOMPARE(rowsNamed(looking, name), work == u"save" ? qint64(1) : qint64(0));
}

void ServerLostAnswerTest::aConnectionSilentForTheLimitIsNotTriedAgain_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<QByteArray>("cutAt"); // a word only that work's first statement sends
    QTest::newRow("a read") << "read" << QByteArray("count(*)");
    QTest::newRow("a save") << "save" << QByteArray("pg_current_xact_id()");
}

void ServerLostAnswerTest::aConnectionSilentForTheLimitIsNotTriedAgain() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    QFETCH(QString, work);
    QFETCH(QByteArray, cutAt);
    TestServerDatabase server(QString::fromUtf8(QTest::currentTestFunction()));
    installOnServer(server);
    ServerProxy proxy(testServerSocket());
    ServerDatabase desk(throughProxy(server, proxy));
    desk.open();
    // A new connection would get through (only this one went silent); a
    // real cut would hold it too, for the connect timeout on top of the
    // limit already waited.
    proxy.cutAt(cutAt, ServerProxy::Cut::BeforePassingOn, true);
    const QString name = QStringLiteral("王小明");
    try {
        if (work == u"read")
            desk.scalar(QStringLiteral("select count(*) from cfb"));
        else
            insertPrescription(desk, visit(name));
        QFAIL("done again on a new connection after the limit");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("已写的部分也没有留下")), qPrintable(e.message()));
    }
    QCOMPARE(proxy.cuts(), 1);
    // The next try is the user's, on a new connection.
    if (work == u"save")
        insertPrescription(desk, visit(name));
    ServerDatabase looking(server.programTarget());
    looking.open();
    QCOMPARE(rowsNamed(looking, name), work == u"save" ? qint64(1) : qint64(0));
}

void ServerLostAnswerTest::aDatabaseReplacedMeanwhileIsReadAfresh() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    TestServerDatabase server(QString::fromUtf8(QTest::currentTestFunction()));
    installOnServer(server);
    ServerDatabase desk(server.programTarget());
    desk.open();
    QVERIFY(!desk.takeOthersWrites().any());
    {
        // What a restore does while the desk's session is away: another
        // database takes the name.
        ServerTarget super = server.superTarget();
        super.dbname = QStringLiteral("postgres");
        ServerDatabase db(super);
        db.openUnchecked();
        const QString name = server.name(), kept = server.name() + QStringLiteral("_kept");
        db.exec(
            QStringLiteral("select pg_terminate_backend(pid, 5000) from pg_stat_activity where datname = :d"),
            {{QStringLiteral(":d"), name}});
        db.exec(QStringLiteral("drop database if exists %1").arg(kept));
        db.exec(QStringLiteral("alter database %1 rename to %2").arg(name, kept));
        db.exec(QStringLiteral("create database %1 template %2").arg(name, kept));
        db.exec(QStringLiteral("drop database %1").arg(kept));
    }
    QElapsedTimer clock;
    clock.start();
    Database::OthersWrites writes;
    while (!(writes = desk.takeOthersWrites()).any() && clock.elapsed() < 10000)
        QThread::msleep(50);
    QVERIFY(writes.everything);
}

void ServerLostAnswerTest::followingOthersGivesUpSoonOnASilentNetwork() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    // Statements may wait long; the look at others' writes may not.
    setServerSilenceLimitMs(120000);
    const auto restore = qScopeGuard([] { setServerSilenceLimitMs(1000); });
    TestServerDatabase server(QString::fromUtf8(QTest::currentTestFunction()));
    installOnServer(server);
    ServerProxy proxy(testServerSocket());
    ServerDatabase desk(throughProxy(server, proxy));
    desk.open();
    desk.takeOthersWrites(); // listening from here on
    ServerDatabase other(server.programTarget());
    other.open();
    proxy.cutAt("pg_snapshot_xmin", ServerProxy::Cut::BeforePassingOn, true);
    insertPrescription(other, visit(QStringLiteral("李四")));
    QElapsedTimer clock;
    clock.start();
    while (proxy.cuts() == 0 && clock.elapsed() < 60000) {
        desk.takeOthersWrites();
        QThread::msleep(20);
    }
    QCOMPARE(proxy.cuts(), 1);
    // Far below the statements' limit: the window was held a few seconds.
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
}

void ServerLostAnswerTest::aFollowerCutOffNeverHoldsTheWindow() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    setServerSilenceLimitMs(120000);
    const auto restore = qScopeGuard([] { setServerSilenceLimitMs(1000); });
    TestServerDatabase server(QString::fromUtf8(QTest::currentTestFunction()));
    installOnServer(server);
    ServerProxy proxy(testServerSocket());
    ServerDatabase desk(throughProxy(server, proxy));
    desk.open();
    std::atomic<int> told{0};
    desk.followOthersInBackground([&told] { ++told; });
    ServerDatabase other(server.programTarget());
    other.open();
    // Takes what the follower found until the table is among it; gives every
    // table taken and the longest a take held the caller.
    qint64 longest = 0;
    const auto takeUntil = [&](const QString &table) {
        QSet<QString> tables;
        QElapsedTimer clock;
        clock.start();
        while (!tables.contains(table) && clock.elapsed() < 60000) {
            QElapsedTimer take;
            take.start();
            const Database::OthersWrites writes = desk.takeOthersWrites();
            longest = std::max(longest, take.elapsed());
            for (const QString &t : writes.tables)
                tables.insert(t);
            QThread::msleep(20);
        }
        return tables;
    };
    // The desk's own save is not another computer's.
    insertPrescription(desk, visit(QStringLiteral("本机")));
    other.exec(QStringLiteral("update tboption set 名称 = '别处'"));
    // The feed reads from the oldest transaction still running when the desk
    // first looked, so on a busy server the set-up's own writes may come
    // again: told twice costs a read, never a row. The desk's save never
    // comes back.
    const QSet<QString> first = takeUntil(QStringLiteral("tboption"));
    QVERIFY(first.contains(QStringLiteral("tboption")));
    QVERIFY2(!first.contains(QStringLiteral("cfb")), qPrintable(QStringList(first.values()).join(u',')));
    QVERIFY(told > 0);

    // The follower's read goes into a silent network: it waits, gives up,
    // connects again and reads what it missed; the caller is never held.
    proxy.cutAt("pg_snapshot_xmin", ServerProxy::Cut::BeforePassingOn, true);
    insertPrescription(other, visit(QStringLiteral("李四")));
    QVERIFY(takeUntil(QStringLiteral("cfb")).contains(QStringLiteral("cfb")));
    QCOMPARE(proxy.cuts(), 1);
    // Far below the wait of a look made by the caller itself (5 s).
    QVERIFY2(longest < 2500, qPrintable(QString::number(longest)));
    QCOMPARE(rowsNamed(desk, QStringLiteral("李四")), qint64(1));
}

QTEST_GUILESS_MAIN(ServerLostAnswerTest)
#include "test_server_lost_answer.moc"
