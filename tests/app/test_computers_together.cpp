// Several computers on one database server: each follows the others' writes
// row by row, catches up after losing the server, never shares a key, and
// work on a whole table waits until it is alone.
#include "app/session.h"
#include "maintenance/renumbering.h"
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "store/options.h"
#include "store/prescription_index.h"
#include "store/prescriptions.h"
#include "store/source_lists_sql.h"
#include "store/table_layout.h"
#include "support/test_database.h"
#include "support/test_server.h"
#include "support/test_services.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace qm;
using namespace qm::test;

class ComputersTogetherTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void othersWritesReachTheIndexRowByRow_data();
    void othersWritesReachTheIndexRowByRow();
    void commitsInAnotherOrderAreAllFollowed();
    void anImportCommittedAfterLaterSavesJoinsInPlace();
    void aLostConnectionCatchesUpWithoutReadingEverything();
    void writesLetGoFromTheLogMeanAFullRead();
    void savesAtTheSameMomentGetTheirOwnKeys();
    void wholeTableWorkWaitsUntilAlone();
    void aRenumberingMakesAConnectedComputerReadEverything();
    void theOptionsFollowInTheSession();
    void theProgramRoleCannotWriteTheLog();

  private:
    std::unique_ptr<TestServerDatabase> server_;
    std::unique_ptr<Database> here_;  // the computer that follows
    std::unique_ptr<Database> there_; // another computer
    std::unique_ptr<PrescriptionIndex> index_;
};

namespace {

// Only the name and the fee vary. The default fee of 10000 is what the expected sums in the tests
// are worked out from.
PrescriptionRow visit(const QString &name, qint64 fee = 10000) {
    PrescriptionRow p;
    p.name = name;
    p.initials = QStringLiteral("xx");
    p.sex = QStringLiteral("男");
    p.doctor = QStringLiteral("李医生");
    p.date = QStringLiteral("2026-12-14");
    p.fee = Money(fee);
    p.prescription = QStringLiteral("甘草 10g");
    return p;
}

// Sorted by key, the order the index keeps its ids in, so the two can be compared directly and
// searched with binary_search.
std::vector<qint64> serverKeys(Database &db) {
    std::vector<qint64> keys;
    Statement st = db.prepare(QStringLiteral("select 序号 from cfb order by 序号"));
    while (st.next())
        keys.push_back(st.value(0).toLongLong());
    return keys;
}

// What the follower was told, once the server's notification came in.
Database::OthersWrites waitForOthers(Database &db) {
    QElapsedTimer clock;
    clock.start();
    Database::OthersWrites writes;
    // Taking the writes also uses them up, so the first result that holds anything must be kept
    // and returned. After ten seconds the empty result comes back, and the caller's check fails.
    while (!(writes = db.takeOthersWrites()).any() && clock.elapsed() < 10000)
        QThread::msleep(20);
    return writes;
}

// The server process behind this connection, so that a test can end it from outside.
qint64 backendOf(Database &db) {
    return db.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
}

} // namespace

void ComputersTogetherTest::init() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    server_ = std::make_unique<TestServerDatabase>(QString::fromUtf8(QTest::currentTestFunction()));
    installOnServer(*server_);
    here_ = std::make_unique<ServerDatabase>(server_->programTarget());
    there_ = std::make_unique<ServerDatabase>(server_->programTarget());
    for (const char *name : {"甲", "乙", "丙"})
        insertPrescription(*there_, visit(QString::fromUtf8(name)));
    index_ = std::make_unique<PrescriptionIndex>(prescriptionListSql());
    index_->refresh(*here_);
}

void ComputersTogetherTest::cleanup() {
    // The index and both connections go before the server database they work on.
    index_.reset();
    here_.reset();
    there_.reset();
    server_.reset();
}

void ComputersTogetherTest::othersWritesReachTheIndexRowByRow_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<bool>("orderKept"); // the rows already listed stay where they are
    // The log read by the connection itself, or by a follower on a
    // connection of its own, in another thread, as the desk's window has it.
    QTest::addColumn<bool>("inBackground");
    const struct {
        const char *name;
        const char *work;
        bool orderKept;
    } cases[] = {{"a save", "insert", true},
                 {"an import of many", "import", true},
                 {"a changed name", "update", true},
                 {"a delete", "delete", false}};
    for (const bool inBackground : {false, true})
        for (const auto &c : cases)
            QTest::addRow("%s%s", c.name, inBackground ? ", followed in the background" : "")
                << QString::fromLatin1(c.work) << c.orderKept << inBackground;
}

void ComputersTogetherTest::othersWritesReachTheIndexRowByRow() {
    QFETCH(QString, work);
    QFETCH(bool, orderKept);
    QFETCH(bool, inBackground);
    if (inBackground)
        here_->followOthersInBackground([] {});
    const quint64 order = index_->orderGeneration();
    const std::vector<qint64> before = serverKeys(*there_);
    if (work == u"insert") {
        insertPrescription(*there_, visit(QStringLiteral("丁")));
    } else if (work == u"import") {
        Transaction tx(*there_);
        for (int i = 0; i < 3000; ++i)
            insertPrescription(*there_, visit(QStringLiteral("导入%1").arg(i)));
        tx.commit();
    } else if (work == u"update") {
        there_->exec(QStringLiteral("update cfb set 姓名 = '戊' where 序号 = :k"),
                     {{QStringLiteral(":k"), before[1]}});
    } else {
        deleteRow(*there_, prescriptionTable(), before[0]);
    }
    const quint64 version = index_->version();
    const auto renamed = [&] { return index_->match(0, QStringLiteral("戊"), MatchFrom::Anywhere); };
    const auto caughtUp = [&] {
        return index_->ids() == serverKeys(*here_) && (work != u"update" || !renamed().empty());
    };
    // A follower in the background may first hand over rows it read again
    // at its start (of transactions still running elsewhere on the server
    // when the index was read); what the work wrote comes with or after them.
    Database::OthersWrites told;
    QElapsedTimer clock;
    clock.start();
    do {
        const Database::OthersWrites more = waitForOthers(*here_);
        told.everything = told.everything || more.everything;
        told.tables += more.tables;
        index_->refresh(*here_);
    } while (inBackground && !caughtUp() && clock.elapsed() < 10000);
    QVERIFY(told.tables.contains(QStringLiteral("cfb")));
    QVERIFY(!told.everything);
    QVERIFY(index_->version() != version);
    QCOMPARE(index_->ids(), serverKeys(*here_));
    QCOMPARE(index_->orderGeneration() == order, orderKept);
    if (work == u"update")
        QCOMPARE(renamed(), std::vector<qint64>{before[1]});
    // Told once: nothing more comes of it.
    QVERIFY(!here_->takeOthersWrites().any());
}

void ComputersTogetherTest::commitsInAnotherOrderAreAllFollowed() {
    // The first computer takes its key and commits last: the follower reads
    // in between and must not take the later commit for the end of the log.
    ServerDatabase third(server_->programTarget());
    Transaction slow(*there_);
    const qint64 early = insertPrescription(*there_, visit(QStringLiteral("慢")));
    const qint64 late = insertPrescription(third, visit(QStringLiteral("快")));
    QVERIFY(early < late);
    QVERIFY(waitForOthers(*here_).any());
    index_->refresh(*here_);
    QCOMPARE(index_->ids().back(), late);
    QVERIFY(!std::binary_search(index_->ids().begin(), index_->ids().end(), early));
    slow.commit();
    QVERIFY(waitForOthers(*here_).any());
    index_->refresh(*here_);
    QCOMPARE(index_->ids(), serverKeys(*here_));
    QCOMPARE(index_->match(0, QStringLiteral("慢"), MatchFrom::Anywhere), std::vector<qint64>{early});
}

void ComputersTogetherTest::anImportCommittedAfterLaterSavesJoinsInPlace() {
    // The import takes its keys first; a desk's save after it commits first.
    ServerDatabase desk(server_->programTarget());
    std::vector<qint64> imported;
    {
        Transaction import(*there_);
        for (int i = 0; i < 2500; ++i)
            imported.push_back(insertPrescription(*there_, visit(QStringLiteral("导入%1").arg(i), i)));
        const qint64 saved = insertPrescription(desk, visit(QStringLiteral("后存")));
        deleteRow(desk, prescriptionTable(), index_->ids().front());
        QVERIFY(waitForOthers(*here_).any());
        index_->refresh(*here_);
        QCOMPARE(index_->ids().back(), saved);
        import.commit();
    }
    QVERIFY(waitForOthers(*here_).any());
    index_->refresh(*here_);
    QCOMPARE(index_->ids(), serverKeys(*here_));
    QCOMPARE(index_->match(0, QStringLiteral("导入1234"), MatchFrom::Anywhere),
             std::vector<qint64>{imported[1234]});
    QCOMPARE(index_->match(0, QStringLiteral("后存"), MatchFrom::Anywhere).size(), std::size_t(1));
    QCOMPARE(index_->match(0, QStringLiteral("乙"), MatchFrom::Anywhere).size(), std::size_t(1));
    QCOMPARE(index_->sum(4, index_->all()), Money(2 * 10000 + 10000 + qint64(2500) * 2499 / 2));
}

void ComputersTogetherTest::aLostConnectionCatchesUpWithoutReadingEverything() {
    const quint64 order = index_->orderGeneration();
    const quint64 generation = here_->generation();
    {
        // As a server restart or a dropped network would.
        ServerDatabase super(server_->superTarget());
        super.scalar(QStringLiteral("select pg_terminate_backend(:pid)"),
                     {{QStringLiteral(":pid"), backendOf(*here_)}});
    }
    // Written while the follower is away: no notification ever reaches it.
    insertPrescription(*there_, visit(QStringLiteral("离线时")));
    there_->exec(QStringLiteral("update cfb set 收费 = 1 where 姓名 = '乙'"));
    // The follower finds out, connects again without being asked to, and
    // reads what it missed.
    const Database::OthersWrites told = waitForOthers(*here_);
    QVERIFY(told.tables.contains(QStringLiteral("cfb")));
    QCOMPARE(here_->generation(), generation);
    index_->refresh(*here_);
    QCOMPARE(index_->ids(), serverKeys(*here_));
    QCOMPARE(index_->orderGeneration(), order);
    QCOMPARE(index_->match(0, QStringLiteral("离线时"), MatchFrom::Anywhere).size(), std::size_t(1));
    const std::vector<qint64> all = index_->all();
    QCOMPARE(index_->sum(4, all), Money(3 * 10000 + 10000 + 1 - 10000));
}

void ComputersTogetherTest::writesLetGoFromTheLogMeanAFullRead() {
    const quint64 order = index_->orderGeneration();
    QVERIFY(!here_->takeOthersWrites().any()); // listening from here on
    insertPrescription(*there_, visit(QStringLiteral("丁")));
    insertPrescription(*there_, visit(QStringLiteral("戊")));
    {
        // The log let go of a row this computer never read.
        ServerDatabase owner(server_->ownerTarget());
        owner.exec(QStringLiteral("delete from qm_changes where seq < (select max(seq) from qm_changes)"));
    }
    QVERIFY(waitForOthers(*here_).everything);
    index_->refresh(*here_);
    QVERIFY(index_->orderGeneration() != order);
    QCOMPARE(index_->ids(), serverKeys(*here_));
}

void ComputersTogetherTest::savesAtTheSameMomentGetTheirOwnKeys() {
    Transaction a(*here_);
    Transaction b(*there_);
    // Both transactions are open, and neither can see the other's row. Taking the highest visible
    // key plus one would give both the same key.
    const qint64 first = insertPrescription(*here_, visit(QStringLiteral("同时一")));
    const qint64 second = insertPrescription(*there_, visit(QStringLiteral("同时二")));
    QVERIFY(first != second);
    // Committed in the opposite order to the inserts, which must not matter to the keys.
    b.commit();
    a.commit();
    const std::vector<qint64> keys = serverKeys(*there_);
    QVERIFY(std::binary_search(keys.begin(), keys.end(), first));
    QVERIFY(std::binary_search(keys.begin(), keys.end(), second));
    QCOMPARE(there_->scalar(QStringLiteral("select count(distinct 序号) from cfb")).toLongLong(),
             qint64(keys.size()));
}

void ComputersTogetherTest::wholeTableWorkWaitsUntilAlone() {
    // Another program (a connection of its own name) is on the database.
    // Named so by the server's own setting rather than by a client program
    // run beside the test: a Windows test under Wine cannot feed a Linux one.
    auto other = std::make_unique<ServerDatabase>(server_->programTarget());
    other->exec(QStringLiteral("set application_name = 'another computer'"));
    QElapsedTimer clock;
    clock.start();
    while (here_->otherSessions() == 0 && clock.elapsed() < 10000)
        QThread::msleep(20);
    QCOMPARE(here_->otherSessions(), qint64(1));
    const qint64 rows = countRows(*here_, prescriptionTable());
    try {
        deleteAllRows(*here_, prescriptionTable());
        QFAIL("cleared while another computer was connected");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("还有 1 个连接")), qPrintable(e.message()));
        QVERIFY(e.message().contains(QStringLiteral("未作任何改动")));
    }
    QCOMPARE(countRows(*here_, prescriptionTable()), rows);
    {
        ServerDatabase owner(server_->ownerTarget());
        QVERIFY_THROWS_EXCEPTION(DbError, renumberKeys(owner));
    }
    // This program's own second connection is not another computer.
    QCOMPARE(there_->otherSessions(), qint64(1));
    other.reset();
    clock.restart();
    while (here_->otherSessions() > 0 && clock.elapsed() < 10000)
        QThread::msleep(20);
    QCOMPARE(deleteAllRows(*here_, prescriptionTable()), rows);
    QCOMPARE(countRows(*there_, prescriptionTable()), qint64(0));
}

void ComputersTogetherTest::aRenumberingMakesAConnectedComputerReadEverything() {
    // This process's connections are one program: the owner's renumbering
    // goes through with the follower connected, as with a desk whose
    // session dropped just before and came back during the work.
    deleteRow(*there_, prescriptionTable(), serverKeys(*there_).front());
    here_->followOthersInBackground([] {});
    QVERIFY(waitForOthers(*here_).tables.contains(QStringLiteral("cfb")));
    index_->refresh(*here_);
    {
        ServerDatabase owner(server_->ownerTarget());
        renumberKeys(owner);
    }
    const Database::OthersWrites told = waitForOthers(*here_);
    QVERIFY(told.everything);
    const quint64 order = index_->orderGeneration();
    index_->refresh(*here_);
    QVERIFY(index_->orderGeneration() != order);
    QCOMPARE(index_->ids(), serverKeys(*here_));
    QCOMPARE(index_->ids().front(), qint64(1));
}

void ComputersTogetherTest::theOptionsFollowInTheSession() {
    TestServices services;
    Session session(*here_, services.services());
    session.reloadOptions();
    const Options before = session.options();
    QSignalSpy options(&session, &Session::optionsChanged);
    QSignalSpy theirs(&session, &Session::othersChangedOptions);
    QSignalSpy wrote(&session, &Session::othersWrote);
    session.lookForOthersWrites(); // listening from here on
    there_->exec(QStringLiteral("update tboption set 名称 = '新名称', 标题 = '新标题', 医生 = '王医生', "
                                "机号 = '09', 字符1 = '/别处/模板.rmf'"));
    QElapsedTimer clock;
    clock.start();
    while (wrote.isEmpty() && clock.elapsed() < 10000) {
        QThread::msleep(20);
        session.lookForOthersWrites();
    }
    QCOMPARE(wrote.size(), 1);
    QVERIFY(wrote.first().at(0).toStringList().contains(QStringLiteral("tboption")));
    QCOMPARE(theirs.size(), 1);
    QCOMPARE(theirs.first().at(0).value<Options>().defaultDoctor, QStringLiteral("王医生"));
    QCOMPARE(session.options().clinicName, QStringLiteral("新名称"));
    // This desk's own fields are only its own settings dialog's to change.
    QVERIFY(options.isEmpty());
    QCOMPARE(session.options().title, before.title);
    QCOMPARE(session.options().defaultDoctor, before.defaultDoctor);
    QCOMPARE(session.options().machineNo, before.machineNo);
    QCOMPARE(session.options().templatePath, before.templatePath);
}

void ComputersTogetherTest::theProgramRoleCannotWriteTheLog() {
    // Followers rely on the log to know what changed, so the role the program runs under may
    // neither remove entries nor make them up.
    QVERIFY_THROWS_EXCEPTION(DbError, there_->exec(QStringLiteral("delete from qm_changes")));
    QVERIFY_THROWS_EXCEPTION(DbError, there_->exec(QStringLiteral(
                                          "insert into qm_changes (tbl, key, op) values ('cfb', 1, 'D')")));
}

QTEST_MAIN(ComputersTogetherTest)
#include "test_computers_together.moc"
