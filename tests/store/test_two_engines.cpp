// The same rows through the file engine and the server engine: every search,
// count and sum must come out the same.
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "store/prescription_index.h"
#include "store/prescriptions.h"
#include "store/reference_rows.h"
#include "store/schema.h"
#include "store/source_lists_sql.h"
#include "store/table_layout.h"

#include "support/test_database.h"
#include "support/test_server.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

// Each test gets its own pair of databases holding the same rows, one per engine. Most tests run
// the same calls on both and compare the results, so the file engine's figures serve as the
// expected ones. The tests about roles, lost connections and schema versions use the server side
// alone.
class TwoEnginesTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void rowsReadBackAsWritten();
    void searchesCountsAndSumsAgree_data();
    void searchesCountsAndSumsAgree();
    void likeAgrees_data();
    void likeAgrees();
    void keysContinueAfterTheHighest();
    void keyCountersOnlyMoveForward();
    void writesAreAppliedToTheIndexRowByRow();
    void manyRowsAreReadInBatches();
    void rowsByKeyComeInOrder();
    void aFailedRunOfManyLeavesTheConnectionUsable();
    void programRoleCannotChangeTheSchema();
    void unreachableServerIsNamed();
    void lostConnectionIsSaidAndMadeAgain();
    void newerSchemaIsRefused();

  private:
    // These exist only between init and cleanup, which run around each test and each data row, so
    // no row sees another's writes.
    std::unique_ptr<TestDatabase> file_;
    std::unique_ptr<TestServerDatabase> server_;
    std::unique_ptr<Database> serverDb_;
    // The file engine comes first and the server second. Tests that collect results per engine
    // rely on it: index 0 is the file's figure, index 1 the server's.
    std::vector<Database *> both() { return {&file_->db(), serverDb_.get()}; }
};

namespace {

// A null pointer means the column is left null, which the tests keep apart from an empty text.
struct Row {
    const char *name, *initials, *sex, *tel, *doctor, *date;
    // 125000 is 12.5 yuan. No value and 0 are different cases, and kRows has a row of each.
    std::optional<qint64> fee; // in 1/10000 yuan
};
// Nulls, refunds, wildcards and quotes in names, letters beyond ASCII.
const Row kRows[] = {
    {"张三", "zs", "男", "13800001111", "李医生", "2025-12-31", 125000},
    {"李四", "LS", "女", "0571-8888", "王医生", "2026-01-01", -30000},
    {"王_五", "w%w", "男", "138", "李医生", "2026-01-01", 0},
    {"赵六", nullptr, "男", "13900002222", nullptr, "2026-02-15", std::nullopt},
    {"Ünal", "un", "女", nullptr, "Dr. Ø", "2026-02-15", 99999999},
    {"O'Neil \"Jr\"", "on", "男", "1", "王医生", nullptr, 1},
    {"back\\slash", "bs", nullptr, "2", "李医生", "2026-03-01", -1},
    {"ÄÖÜ äöü", "aou", "女", "3", "王医生", "2026-03-01", 50000},
};

// Turns a null pointer into a null QString, not an empty one, because rowsReadBackAsWritten
// compares nullness. It also builds the expected rows there, so writing and checking share one
// conversion.
PrescriptionRow rowOf(const Row &r) {
    PrescriptionRow p;
    p.name = QString::fromUtf8(r.name);
    p.initials = r.initials ? QString::fromUtf8(r.initials) : QString();
    p.sex = r.sex ? QString::fromUtf8(r.sex) : QString();
    p.tel = r.tel ? QString::fromUtf8(r.tel) : QString();
    p.doctor = r.doctor ? QString::fromUtf8(r.doctor) : QString();
    p.date = r.date ? QString::fromUtf8(r.date) : QString();
    // Tests whether there is a fee, not its amount, so a fee of 0 stays 0 and does not become
    // null.
    p.fee = r.fee ? std::optional<Money>(*r.fee) : std::nullopt;
    // The carriage return and line feed are there to show that neither engine alters line breaks.
    p.prescription = QStringLiteral("甘草 10g\r\n大枣 3枚");
    return p;
}

// Inserts in array order, so ascending keys follow kRows; rowsReadBackAsWritten pairs them by
// position. Without the commit the rows would not be there for the tests.
void fill(Database &db) {
    Transaction tx(db);
    for (const Row &r : kRows)
        insertPrescription(db, rowOf(r));
    // Exactly four drugs, a number that likeAgrees counts on. The names hold a percent sign, an
    // underscore and a letter beyond ASCII for its patterns.
    for (const char *drug : {"阿莫西林", "Amoxicillin 50%", "a_b", "ÄSPIRIN"}) {
        DrugRow d;
        d.name = QString::fromUtf8(drug);
        d.initials = QString::fromUtf8(drug).left(3);
        insertDrug(db, d);
    }
    tx.commit();
}

} // namespace

void TwoEnginesTest::init() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    file_ = std::make_unique<TestDatabase>();
    server_ = std::make_unique<TestServerDatabase>(QString::fromUtf8(QTest::currentTestFunction()));
    // The tables must be there before fill writes as the program's role, which may not create them
    // itself.
    installOnServer(*server_);
    serverDb_ = std::make_unique<ServerDatabase>(server_->programTarget());
    for (Database *db : both())
        fill(*db);
}

// Lets go of the program's connection before the server database it is connected to.
void TwoEnginesTest::cleanup() {
    serverDb_.reset();
    server_.reset();
    file_.reset();
}

void TwoEnginesTest::rowsReadBackAsWritten() {
    for (Database *db : both()) {
        std::vector<qint64> keys;
        Statement st = db->prepare(QStringLiteral("select 序号 from cfb order by 序号"));
        while (st.next())
            keys.push_back(st.int64(0));
        // Checked before the loop, which uses each key's position as an index into kRows.
        QCOMPARE(keys.size(), std::size(kRows));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::optional<PrescriptionRow> back = readPrescription(*db, keys[i]);
            QVERIFY(back);
            const PrescriptionRow want = rowOf(kRows[i]);
            QCOMPARE(back->name, want.name);
            QCOMPARE(back->initials.isNull(), want.initials.isNull());
            QCOMPARE(back->tel.isNull(), want.tel.isNull());
            QCOMPARE(back->date, want.date);
            QCOMPARE(back->fee.has_value(), want.fee.has_value());
            // The line above has shown that both have a fee or both lack one, so neither side is
            // read when empty.
            if (want.fee)
                QCOMPARE(*back->fee, *want.fee);
            QCOMPARE(back->prescription, want.prescription);
        }
    }
}

// Names are searched anywhere in the text, telephone numbers and doctors from the start. Quotes, a
// backslash and the LIKE wildcards are among the texts because they could be read as syntax by one
// engine and as plain characters by the other.
void TwoEnginesTest::searchesCountsAndSumsAgree_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromStart");
    for (const char *text :
         {"", "张", "zs", "ZS", "%", "_", "'", "\"", "\\", "ü", "Ü", "äÖ", "男", "女", "nobody"})
        QTest::addRow("name %s", text) << int(prescription_key::NameText) << QString::fromUtf8(text) << false;
    for (const char *text : {"", "138", "1", "0571"})
        QTest::addRow("tel %s", text) << int(prescription_key::Tel) << QString::fromUtf8(text) << true;
    for (const char *text : {"", "李", "王医生", "dr. ø", "DR"})
        QTest::addRow("doctor %s", text) << int(prescription_key::Doctor) << QString::fromUtf8(text) << true;
}

void TwoEnginesTest::searchesCountsAndSumsAgree() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, fromStart);
    // The number of matches and the sum of their fees, one pair per engine.
    std::vector<std::pair<std::size_t, qint64>> figures;
    for (Database *db : both()) {
        PrescriptionIndex keys(prescriptionListSql());
        keys.refresh(*db);
        const std::vector<qint64> found =
            keys.match(column, text, fromStart ? MatchFrom::Start : MatchFrom::Anywhere);
        figures.emplace_back(found.size(), keys.sum(prescription_key::Fee, found));
    }
    QCOMPARE(figures[1], figures[0]);
    // And the date range and its sum, through the date index.
    std::vector<std::pair<std::size_t, qint64>> dated;
    for (Database *db : both()) {
        const DatedPrescriptions d =
            prescriptionsDated(*db, QStringLiteral("2026-01-01"), QStringLiteral("2026-02-15"));
        dated.emplace_back(d.keys.size(), d.amount);
    }
    QCOMPARE(dated[1], dated[0]);
    // Both ends of the range count: two rows dated 2026-01-01 and two dated 2026-02-15 make four.
    // The rows of 2025-12-31 and 2026-03-01 and the one without a date stay out. A fixed number
    // also catches both engines being wrong alike.
    QCOMPARE(dated[0].first, std::size_t(4));
}

// Escaped and bare wildcards stand side by side: a\_b asks for a real underscore, a_b for any one
// character there. The pairs in small and capital letters probe case, within ASCII and beyond it.
void TwoEnginesTest::likeAgrees_data() {
    QTest::addColumn<QString>("pattern");
    for (const char *p :
         {"%", "阿%", "%50\\%%", "a\\_b", "a_b", "%ä%", "%Ä%", "ÄS%", "amox%", "AMOX%", "%in%", "_"})
        QTest::addRow("%s", p) << QString::fromUtf8(p);
}

void TwoEnginesTest::likeAgrees() {
    QFETCH(QString, pattern);
    std::vector<QStringList> names;
    for (Database *db : both()) {
        Statement st =
            db->prepare(QStringLiteral("select 名称 from ypb where 名称 like :p escape '\\' order by 序号"));
        st.bind(QStringLiteral(":p"), pattern);
        QStringList found;
        while (st.next())
            found << st.value(0).toString();
        names.push_back(found);
        // The negated condition must give exactly the other drugs. No name is null, so each of the
        // four matches either the pattern or its negation: one found leaves three.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from ypb where not (名称 like :p escape '\\')"),
                            {{QStringLiteral(":p"), pattern}})
                     .toLongLong(),
                 4 - found.size());
    }
    QCOMPARE(names[1], names[0]);
    QCOMPARE(countRows(*serverDb_, prescriptionTable()), countRows(file_->db(), prescriptionTable()));
    QCOMPARE(sumColumn(*serverDb_, prescriptionTable(), QStringLiteral("收费")),
             sumColumn(file_->db(), prescriptionTable(), QStringLiteral("收费")));
}

// A key given by hand moves the counter on: after 1000 the next drug gets 1001. Deleting 1001 does
// not free it, so the one after gets 1002. A reused key could make an old reference point to a new
// row.
void TwoEnginesTest::keysContinueAfterTheHighest() {
    for (Database *db : both()) {
        const qint64 high = insertRow(*db, drugTable(), {QStringLiteral("给定序号")}, 1000);
        QCOMPARE(high, qint64(1000));
        DrugRow d;
        d.name = QStringLiteral("之后");
        QCOMPARE(insertDrug(*db, d), qint64(1001));
        deleteRow(*db, drugTable(), 1001);
        QCOMPARE(insertDrug(*db, d), qint64(1002));
    }
}

// A copy moves a table's counter past the keys it wrote, never back below
// one already given (the owner's work on a server).
void TwoEnginesTest::keyCountersOnlyMoveForward() {
    ServerDatabase owner(server_->ownerTarget());
    const KeyedTable drugs{drugTable().name, true};
    for (Database *db : std::vector<Database *>{&file_->db(), &owner}) {
        // The four drugs from fill have lower keys, so 10 becomes the highest and the counter
        // follows it.
        insertRow(*db, drugTable(), {QStringLiteral("给定序号")}, 10);
        QCOMPARE(db->keyCounter(drugs), qint64(10));
        // 5 is below the counter's 10 and changes nothing; 50 is above it and is taken, so the
        // next drug gets 51.
        db->raiseKeyCounter(drugs, 5);
        QCOMPARE(db->keyCounter(drugs), qint64(10));
        db->raiseKeyCounter(drugs, 50);
        QCOMPARE(db->keyCounter(drugs), qint64(50));
        DrugRow d;
        d.name = QStringLiteral("之后");
        QCOMPARE(insertDrug(*db, d), qint64(51));
    }
}

void TwoEnginesTest::writesAreAppliedToTheIndexRowByRow() {
    Database &db = *serverDb_;
    PrescriptionIndex keys(prescriptionListSql());
    keys.refresh(db);
    // Kept to tell an update in place from a full read when the index is refreshed later.
    const quint64 order = keys.orderGeneration();
    PrescriptionRow row = rowOf(kRows[0]);
    // No row in kRows has this name, so a search for its beginning can find only the new row.
    row.name = QStringLiteral("新来的");
    const qint64 key = insertPrescription(db, row);
    // A second write to the same row before the refresh: the index has to take in both and still
    // hold the key once.
    QVERIFY(saveFollowUp(db, key, QStringLiteral("好转"), QStringLiteral("2026-04-01")));
    keys.refresh(db);
    // Taken in place: a fresh read would have started a new order.
    QCOMPARE(keys.orderGeneration(), order);
    QCOMPARE(keys.match(prescription_key::NameText, QStringLiteral("新来"), MatchFrom::Anywhere),
             std::vector<qint64>{key});
    deleteRow(db, prescriptionTable(), key);
    keys.refresh(db);
    QVERIFY(keys.match(prescription_key::NameText, QStringLiteral("新来"), MatchFrom::Anywhere).empty());
}

void TwoEnginesTest::manyRowsAreReadInBatches() {
    // More rows than a batch of the server's cursor, several times over.
    const QString more = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
        "insert into cfb (姓名, 拼音, 性别, 电话, 收费) select 'n' || i, 'n', '男', '7' || i, i from n");
    // For each engine: the number of keys, the sum of all fees, and how many telephone numbers
    // begin with 719.
    std::vector<std::tuple<std::size_t, qint64, std::size_t>> figures;
    for (Database *db : both()) {
        db->exec(more);
        PrescriptionIndex keys(prescriptionListSql());
        keys.refresh(*db);
        const std::vector<qint64> all = keys.all();
        const std::vector<qint64> some =
            keys.match(prescription_key::Tel, QStringLiteral("719"), MatchFrom::Start);
        figures.emplace_back(all.size(), keys.sum(prescription_key::Fee, all), some.size());
        QVERIFY(std::is_sorted(all.begin(), all.end()));

        // Other statements between the rows of a scan, as a grid drawing
        // rows does while the index is read.
        ReadTransaction read(*db);
        // The read transaction above stays open for the whole scan, since a server cursor
        // ordinarily ends with its transaction.
        Statement scan = db->prepareScan(QStringLiteral("select 序号 from cfb order by 序号"));
        qint64 seen = 0, previous = 0;
        while (scan.next()) {
            // Strictly greater, so a row handed out twice where two batches meet fails here; the
            // final count catches one left out.
            QVERIFY(scan.int64(0) > previous);
            previous = scan.int64(0);
            // Runs at rows 5000, 10000, 15000 and 20000. The scan goes in key order, so the number
            // of keys up to the current one must equal the rows seen so far.
            if (++seen % 5000 == 0)
                QCOMPARE(db->scalar(QStringLiteral("select count(*) from cfb where 序号 <= :k"),
                                    {{QStringLiteral(":k"), previous}})
                             .toLongLong(),
                         seen);
        }
        QCOMPARE(seen, qint64(std::size(kRows)) + 20000);
    }
    QCOMPARE(figures[1], figures[0]);
    QCOMPARE(std::get<0>(figures[0]), std::size(kRows) + 20000);
    // The number is 7 followed by i, so i must begin with 19: 19 itself, 190 to 199, 1900 to 1999
    // and 19000 to 19999, or 1 + 10 + 100 + 1000. No telephone number in kRows begins with 7.
    QCOMPARE(std::get<2>(figures[0]), std::size_t(1111)); // 719, 7190–7199, 71900–71999, 719000–719999
}

void TwoEnginesTest::rowsByKeyComeInOrder() {
    for (Database *db : both()) {
        std::vector<qint64> keys;
        QHash<qint64, QString> names;
        Statement all = db->prepare(QStringLiteral("select 序号, 姓名 from cfb order by 序号"));
        while (all.next()) {
            keys.push_back(all.int64(0));
            names.insert(all.int64(0), all.value(1).toString());
        }
        // Missing keys among them, one asked twice, and more than travel
        // together on the server.
        std::vector<qint64> asked;
        // Twenty rounds over eight keys ask for each key two or three times. Between them go 0,
        // -1, -2 and so on, which no row has.
        for (int round = 0; round < 20; ++round) {
            asked.push_back(keys[std::size_t(round) % keys.size()]);
            asked.push_back(-round);
        }
        asked.push_back(keys[0]);
        Statement st =
            db->prepare(QStringLiteral("select 序号, 姓名 from cfb where 序号 = :id and 序号 <> :not"));
        // Shuts out a key that does exist, so a row refused by another condition must be reported
        // as not found, just like a missing one.
        st.bind(QStringLiteral(":not"), keys[1]);
        std::vector<std::pair<qint64, QString>> got;
        // The callback has to run once per key asked, in the order asked. The statement's columns
        // are read only when a row was found.
        st.runEach(QStringLiteral(":id"), asked, [&](bool found) {
            got.emplace_back(found ? st.int64(0) : 0, found ? st.value(1).toString() : QString());
        });
        QCOMPARE(got.size(), asked.size());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // The same rule as the query's: a real key is positive, and keys[1] is excluded.
            const bool present = asked[i] > 0 && asked[i] != keys[1];
            QCOMPARE(got[i].first, present ? asked[i] : 0);
            QCOMPARE(got[i].second, present ? names.value(asked[i]) : QString());
        }
    }
}

void TwoEnginesTest::aFailedRunOfManyLeavesTheConnectionUsable() {
    Database &db = *serverDb_;
    // Divides by zero when the value is 3. The server raises an error for that, while SQLite would
    // give null, so only the server is tried.
    Statement st = db.prepare(QStringLiteral("select 10 / (:id - 3)"));
    const std::vector<qint64> values{1, 2, 3, 4};
    int handed = 0;
    QVERIFY_THROWS_EXCEPTION(DbError, st.runEach(QStringLiteral(":id"), values, [&](bool) { ++handed; }));
    // The values 1 and 2 have results, -5 and -10, but none may be handed over when the run as a
    // whole fails.
    QCOMPARE(handed, 0);
    // PostgreSQL refuses further statements in a failed transaction until it is rolled back, so
    // this count shows that none was left open.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from cfb")).toLongLong(), qint64(std::size(kRows)));
    QVERIFY(!db.inTransaction());
}

void TwoEnginesTest::programRoleCannotChangeTheSchema() {
    Database &db = *serverDb_;
    QVERIFY_THROWS_EXCEPTION(DbError, db.exec(QStringLiteral("create table t (a integer)")));
    QVERIFY_THROWS_EXCEPTION(DbError, db.exec(QStringLiteral("drop table cfb")));
    // Shows that the table and its rows are still there, and that the connection works after two
    // refusals.
    QCOMPARE(countRows(db, prescriptionTable()), qint64(std::size(kRows)));
}

void TwoEnginesTest::unreachableServerIsNamed() {
    ServerTarget target = server_->programTarget();
    // A host that begins with a slash is taken as a folder of Unix sockets, so the attempt fails
    // without touching the network.
    target.host = QStringLiteral("/nonexistent-socket-folder");
    target.password = QStringLiteral("never-shown-pw");
    ServerDatabase db(target);
    try {
        db.open();
        QFAIL("opened");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("无法连接数据库服务器 /nonexistent-socket-folder/")),
                 qPrintable(e.message()));
        // The explained text may carry more detail than the message, and the password must not be
        // in it.
        QVERIFY(!e.explained().contains(QStringLiteral("never-shown-pw")));
    }
    // A database without our tables is not taken for one.
    TestServerDatabase empty(QStringLiteral("empty"));
    ServerDatabase blank(empty.programTarget());
    QVERIFY_THROWS_EXCEPTION(DbError, blank.open());
}

void TwoEnginesTest::lostConnectionIsSaidAndMadeAgain() {
    Database &db = *serverDb_;
    // The server process behind this connection, needed to end just that session and to recognise
    // a new one later.
    const qint64 pid = db.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    {
        // As a server restart or a dropped network would.
        ServerDatabase super(server_->superTarget());
        super.scalar(QStringLiteral("select pg_terminate_backend(:pid)"), {{QStringLiteral(":pid"), pid}});
    }
    PrescriptionRow row = rowOf(kRows[0]);
    // A connection that died while idle is made again for the save, which
    // is written once.
    insertPrescription(db, row);
    // One row more exactly: none would mean the save was lost, two that it was written again after
    // reconnecting.
    QCOMPARE(countRows(db, prescriptionTable()), qint64(std::size(kRows)) + 1);
    const qint64 again = db.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    QVERIFY(again != pid);

    // Lost inside a transaction: the rest of it is not written on a new
    // connection, and what came before is gone with the old one.
    {
        // This transaction runs on the second connection, whose process is ended after the first
        // insert.
        Transaction tx(db);
        insertPrescription(db, row);
        ServerDatabase super(server_->superTarget());
        super.scalar(QStringLiteral("select pg_terminate_backend(:pid)"), {{QStringLiteral(":pid"), again}});
        try {
            insertPrescription(db, row);
            QFAIL("saved on a lost connection");
        } catch (const DbError &e) {
            QVERIFY2(e.explained().contains(QStringLiteral("连接已断开")), qPrintable(e.explained()));
        }
        // A caller that goes on regardless writes nothing on a new connection either.
        QVERIFY_THROWS_EXCEPTION(DbError, insertPrescription(db, row));
        // The commit must fail as well, or the caller would take the work for saved.
        QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
    }
    // Unchanged since before the transaction: its first insert was rolled back with the lost
    // session, and the later ones wrote nothing.
    QCOMPARE(countRows(db, prescriptionTable()), qint64(std::size(kRows)) + 1);
    // And the save after it goes through as usual.
    insertPrescription(db, row);
    QCOMPARE(countRows(db, prescriptionTable()), qint64(std::size(kRows)) + 2);
}

void TwoEnginesTest::newerSchemaIsRefused() {
    {
        // Raises the version as the schema's owner, as a newer program's upgrade would leave it.
        ServerDatabase owner(server_->ownerTarget());
        owner.setUserVersion(kSchemaVersion + 1);
    }
    QCOMPARE(serverDb_->userVersion(), kSchemaVersion + 1);
    QVERIFY_THROWS_EXCEPTION(DbError, upgradeSchema(*serverDb_));
    QVERIFY_THROWS_EXCEPTION(DbError, requireCurrentSchema(*serverDb_));
    // Neither refusal may touch the version, or the newer schema would pass for an older one.
    QCOMPARE(serverDb_->userVersion(), kSchemaVersion + 1);
}

QTEST_GUILESS_MAIN(TwoEnginesTest)
#include "test_two_engines.moc"
