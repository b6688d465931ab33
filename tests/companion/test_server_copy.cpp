// A clinic's database file copied onto a server database and back: every row
// with its key, all or nothing, and the companion command around it.
#include "pinyin/hzspell.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/file/file_key.h"
#include "platform/db/server/server_database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "setup/server_copy.h"
#include "store/audit_log.h"
#include "store/audited_rows.h"
#include "store/caution_rules.h"
#include "store/missing_initials.h"
#include "store/schema.h"
#include "store/table_layout.h"
#include "support/companion_run.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/test_database.h"
#include "support/test_server.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace qm;
using namespace qm::test;

// Copies a filled clinic file onto a PostgreSQL test database and back, and compares both sides
// row for row, with keys, counters and audit log. Before each test init() builds a fresh file and
// server database, and cleanup() releases them. Pushes sign in as the owner, while later reads,
// inserts and pulls use the program's role, so the tests also show that this role can work with
// the copied tables. Other tests make a copy fail or meet existing data and check that nothing is
// left behind or overwritten. The last one goes the same way through the companion command.
class ServerCopyTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void pushCopiesEveryRowWithItsKey();
    void keysOnceGivenAreNotGivenAgain();
    void rowsWithoutInitialsGetTheirNames();
    void pushRefusesADatabaseWithOurTables_data();
    void pushRefusesADatabaseWithOurTables();
    void failedPushLeavesNothing_data();
    void failedPushLeavesNothing();
    void pullGivesBackAnEqualFile();
    void theLogTravelsBothWaysAndStaysChained();
    void pullNeverOverwritesAndLeavesNoPartFile();
    void companionCommandPushesAndPulls();

  private:
    std::unique_ptr<TestDatabase> file_;
    std::unique_ptr<TestServerDatabase> server_;
    // Valid only between init() and cleanup(), as it dereferences file_.
    Database &file() { return file_->db(); }
    // The owner's connection lives for this one call, also when the push throws. An empty progress
    // means that nobody is told how far it is.
    void push(const CopyProgress &progress = {}) {
        ServerDatabase owner(server_->ownerTarget());
        pushToServer(file(), owner, kServerProgramRole, progress);
    }
};

namespace {

// A null pointer or an empty fee becomes a database null, which is not the same as an empty text
// or a fee of 0. Callers that let the database choose the key put 0 here.
struct Visit {
    qint64 key;
    const char *name;
    const char *tel;
    std::optional<qint64> fee; // 1/10000 yuan
    const char *prescription;
};
// Sparse keys; texts with every character COPY's text format escapes, a text
// that looks like its null, an empty text apart from a null, refunds.
const Visit kVisits[] = {
    {5, "张三", "13800001111", 125000, "甘草 10g\r\n大枣 3枚"},
    {90, "tab\there", "", -30000, "line1\nline2\\end\\"},
    {1000, "Ünal 王_五 \\N", nullptr, std::nullopt, nullptr},
    {7, "\\N", "\t", 0, "\r"},
};

// Fills the columns by name, so their order in the layout does not matter; columns not named here
// stay null. The key is not part of the values: insertRow() takes it separately.
RowValues visitValues(const Visit &v) {
    const TableLayout &t = prescriptionTable();
    RowValues values(t.columns.size());
    auto text = [](const char *s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); };
    values[t.columnIndex(QStringLiteral("姓名"))] = text(v.name);
    values[t.columnIndex(QStringLiteral("电话"))] = text(v.tel);
    values[t.columnIndex(QStringLiteral("处方"))] = text(v.prescription);
    values[t.columnIndex(QStringLiteral("日期"))] = QStringLiteral("2026-03-01");
    values[t.columnIndex(QStringLiteral("收费"))] = v.fee ? QVariant(*v.fee) : QVariant();
    return values;
}

// Puts rows into the tables that compareAllTables() goes through, since it fails on an empty one.
// A table added to allTables() will usually need a row here too. Keys given explicitly, such as 42
// for the drug, let the tests foretell the next key.
void fillClinic(Database &db) {
    Transaction tx(db);
    for (const Visit &v : kVisits)
        insertRow(db, prescriptionTable(), visitValues(v), v.key);
    insertRow(db, drugTable(),
              {QStringLiteral("阿莫西林"), QStringLiteral("YP1"), QVariant(), QStringLiteral("0.25g"),
               QStringLiteral("盒"), QStringLiteral("口服\t0.5g")},
              42);
    insertRow(db, formulaTable(),
              {QStringLiteral("银翘散"), QStringLiteral("yqs"), QVariant(),
               QStringLiteral("金银花15g\r\n连翘15g\\")});
    insertRow(db, termTable(), {QStringLiteral("发热"), QStringLiteral("fr"), QStringLiteral("30")}, 7);
    insertRow(db, cautionOverrideTable(),
              {QStringLiteral("3"), QStringLiteral("保存"), QStringLiteral("张医生"),
               QStringLiteral("2024-03-14"), QStringLiteral("09:30:05"), QStringLiteral("01"),
               QStringLiteral("十八反：甘草—海藻")},
              5);
    // A table without keys with a gap in its row numbers.
    insertRow(db, optionsTable(), {QStringLiteral("临时"), QVariant(), QVariant(), QVariant(), QVariant()});
    db.exec(QStringLiteral("delete from Tboption where 名称 = '临时'"));
    insertRow(db, optionsTable(),
              {QStringLiteral("分诊所"), QStringLiteral("标题"), QStringLiteral("02"),
               QStringLiteral("李医生"), QStringLiteral("a\nb")});
    // Starts as a row of nulls, of which only four columns are set by position. A change in the
    // order of the user table's columns has to be followed here.
    RowValues user(userTable().columns.size());
    user[0] = QStringLiteral("002");
    user[1] = QStringLiteral("护士");
    user[4] = QStringLiteral("备注\t有\\制表");
    user[6] = 1;
    insertRow(db, userTable(), user);
    tx.commit();
}

// Every row of the table with its key (or row number), in key order; null
// apart from any text.
QStringList dumpTable(Database &db, const TableLayout &table) {
    // Tables without a key column are ordered by rowid. SQLite has it built in, but PostgreSQL
    // does not, so the server's tables need a real column of that name for this query to work
    // there.
    const QString key = table.hasKey ? QStringLiteral("序号") : QStringLiteral("rowid");
    QStringList columns{key};
    for (const ColumnLayout &c : table.columns)
        columns << c.name;
    Statement st = db.prepare(QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                              QStringLiteral(" from ") + table.name + QStringLiteral(" order by ") + key);
    QStringList rows;
    while (st.next()) {
        QStringList fields;
        // The equals sign keeps values apart: a null gives <null>, an empty text gives = and a
        // text reading <null> gives =<null>.
        for (int i = 0; i < columns.size(); ++i)
            fields << (st.isNull(i) ? QStringLiteral("<null>") : QLatin1Char('=') + st.value(i).toString());
        rows << fields.join(QStringLiteral(" | "));
    }
    return rows;
}

// Equal row for row, but for a null 拼音 of the file, which the copy fills
// with the name's initials.
void compareAllTables(Database &a, Database &b) {
    // This writes to the file, so the comparison belongs after the push; done before, it would
    // leave the push no initials to fill in.
    if (a.isLocalFile())
        fillMissingInitials(a);
    for (const TableLayout *table : allTables()) {
        const QStringList left = dumpTable(a, *table);
        // Two empty tables would compare equal and prove nothing, so the left side must have rows.
        // A failed check leaves only this function: the calling test runs on, but is already
        // marked as failed.
        QVERIFY2(!left.isEmpty(), qPrintable(table->name));
        QCOMPARE(dumpTable(b, *table), left);
    }
}

// The tables of the server database and their rows.
QStringList serverState(Database &db) {
    // One entry for each table, its name and its row count, such as "cfb 4". An empty list
    // therefore means that there are no tables at all, not merely empty ones.
    QStringList state;
    Statement st = db.prepare(QStringLiteral(
        "select table_name::text from information_schema.tables where table_schema = 'public' order by 1"));
    QStringList tables;
    while (st.next())
        tables << st.value(0).toString();
    for (const QString &t : tables)
        state << t + QLatin1Char(' ') + db.scalar(QStringLiteral("select count(*) from ") + t).toString();
    return state;
}

// Inserts without a key and returns the one the database gives, which shows where its counter
// stands. It leaves an extra row behind, so comparisons of whole tables come before it.
qint64 newPrescriptionKey(Database &db) {
    return insertRow(db, prescriptionTable(), visitValues({0, "新", nullptr, 10000, nullptr}));
}

} // namespace

// Qt Test calls this before each test function and each of its data rows. A skip here skips the
// test itself.
void ServerCopyTest::init() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    file_ = std::make_unique<TestDatabase>();
    fillClinic(file());
    // The name comes from the running test, for example copy_pullGivesBackAnEqualFile. The data
    // rows of one test share it and rely on running one after the other.
    server_ = std::make_unique<TestServerDatabase>(QStringLiteral("copy_") +
                                                   QString::fromUtf8(QTest::currentTestFunction()));
}

// Also runs after a skipped init(), when both pointers are empty and reset() does nothing.
void ServerCopyTest::cleanup() {
    server_.reset();
    file_.reset();
}

void ServerCopyTest::pushCopiesEveryRowWithItsKey() {
    std::vector<std::pair<qint64, qint64>> reports;
    ServerDatabase owner(server_->ownerTarget());
    const CopySummary summary =
        pushToServer(file(), owner, kServerProgramRole,
                     [&](qint64 done, qint64 total) { reports.emplace_back(done, total); });
    // Fees are summed as whole 1/10000 yuan: 125000 - 30000 + 0, with the null fee adding nothing,
    // gives 95000, or 9.50 yuan.
    QCOMPARE(summary.fees, 125000 - 30000);
    QVERIFY(!reports.empty());
    // The last report must say that all is done, with both numbers equal to the rows in the
    // summary.
    QCOMPARE(reports.back().first, summary.rows);
    QCOMPARE(reports.back().second, summary.rows);

    // The program's role reads what the file holds, and works on from there.
    ServerDatabase server(server_->programTarget());
    compareAllTables(file(), server);
    // The highest key in the file is 1000, though it was not the last one inserted. A counter not
    // set by the copy would start low and run into copied keys.
    QCOMPARE(newPrescriptionKey(server), 1001);
    for (const TableLayout *table : {&optionsTable(), &userTable()}) {
        // These tables have no key column, so the next row number is worked out from the highest
        // rowid in the file.
        const qint64 highest =
            file().scalar(QStringLiteral("select max(rowid) from ") + table->name).toLongLong();
        QCOMPARE(insertRow(server, *table, {QStringLiteral("新")}), highest + 1);
    }
    // The one drug in the file has key 42.
    QCOMPARE(insertRow(server, drugTable(), {QStringLiteral("新药")}), 43);
}

void ServerCopyTest::keysOnceGivenAreNotGivenAgain() {
    // After the delete the highest key left is 1000, yet 2000 was given once. The copy must carry
    // over the file's counter rather than the highest key it finds, or 1001 would come next.
    insertRow(file(), prescriptionTable(), visitValues({2000, "已删", nullptr, 1, nullptr}), 2000);
    QVERIFY(deleteRow(file(), prescriptionTable(), 2000));
    push();
    ServerDatabase server(server_->programTarget());
    QCOMPARE(newPrescriptionKey(server), 2001);
}

void ServerCopyTest::rowsWithoutInitialsGetTheirNames() {
    // As rows migrated from the old program may come: a null 拼音, which
    // hides them from every search.
    file().exec(QStringLiteral("update cfb set 拼音 = null"));
    // Counted before the push and over all four tables, because fillClinic() leaves nulls in more
    // of them than the one emptied here.
    qint64 blank = 0;
    for (const char *table : {"cfb", "ypb", "yfb", "Tbset"})
        blank +=
            file()
                .scalar(
                    QStringLiteral("select count(*) from %1 where 拼音 is null").arg(QLatin1String(table)))
                .toLongLong();
    // With nothing to fill, the comparison of the two counts below would pass without proving
    // anything.
    QVERIFY(blank > 0);
    ServerDatabase owner(server_->ownerTarget());
    const CopySummary summary = pushToServer(file(), owner, kServerProgramRole);
    QCOMPARE(summary.filledInitials, blank);
    ServerDatabase server(server_->programTarget());
    QCOMPARE(server.scalar(QStringLiteral("select count(*) from cfb where 拼音 is null")).toLongLong(),
             qint64(0));
    Statement st = server.prepare(QStringLiteral("select 姓名, 拼音 from cfb"));
    // Filled initials must be the ones the program itself makes from the name, or a search would
    // still miss the row.
    while (st.next())
        QCOMPARE(st.value(1).toString(), PyHeadOf(st.value(0).toString()));
}

void ServerCopyTest::pushRefusesADatabaseWithOurTables_data() {
    QTest::addColumn<bool>("withRows");
    QTest::newRow("our tables, empty") << false;
    QTest::newRow("our tables with rows") << true;
}

void ServerCopyTest::pushRefusesADatabaseWithOurTables() {
    QFETCH(bool, withRows);
    ServerDatabase owner(server_->ownerTarget());
    // The server database has no schema yet at this point; createSchema() adds it on this same
    // connection.
    owner.openUnchecked();
    createSchema(owner);
    if (withRows)
        insertRow(owner, termTable(), {QStringLiteral("已有")});
    // Taken before the attempt: names and counts of the tables, and the terms in full, since a
    // replaced row would not change a count.
    const QStringList before = serverState(owner);
    const QStringList termsBefore = dumpTable(owner, termTable());
    // Caught by hand because the message matters too: a DbError for some other reason must not
    // pass as the refusal.
    try {
        pushToServer(file(), owner, kServerProgramRole);
        QFAIL("the push was not refused");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("不会覆盖")), qPrintable(e.message()));
    }
    QCOMPARE(serverState(owner), before);
    QCOMPARE(dumpTable(owner, termTable()), termsBefore);
}

void ServerCopyTest::failedPushLeavesNothing_data() {
    QTest::addColumn<bool>("badText");
    // The users are copied last: the other tables are on the server by then.
    QTest::newRow("a text the server refuses") << true;
    // Here the progress callback throws, while the data itself is good.
    QTest::newRow("stopped half-way") << false;
}

void ServerCopyTest::failedPushLeavesNothing() {
    QFETCH(bool, badText);
    CopyProgress progress;
    int calls = 0;
    if (badText) {
        // Bytes that are no UTF-8, as a file written by another program may hold.
        file().exec(QStringLiteral("update manager set 备注 = cast(x'ff41' as text) where 编号 = '002'"));
    } else {
        // The exception passes out of the callback through pushToServer(), the way a user's stop
        // would. The fourth report is late enough for work to have begun.
        progress = [&calls](qint64, qint64) {
            if (++calls == 4)
                throw DbError(QStringLiteral("stopped"));
        };
    }
    QVERIFY_THROWS_EXCEPTION(DbError, push(progress));
    // A new connection sees only what was committed, so it shows what the failed push really left.
    ServerDatabase owner(server_->ownerTarget());
    owner.openUnchecked();
    // Even empty tables would count as a leftover here, and would make the next push refuse the
    // database.
    QCOMPARE(serverState(owner), QStringList());
    // Nothing of the schema is left over either: a second push goes through.
    if (badText)
        file().exec(QStringLiteral("update manager set 备注 = 'ok' where 编号 = '002'"));
    push();
    ServerDatabase server(server_->programTarget());
    compareAllTables(file(), server);
}

void ServerCopyTest::pullGivesBackAnEqualFile() {
    // Key 3000 is given and deleted before the push, so that its only trace is the counter that
    // has to travel to the server and back.
    insertRow(file(), prescriptionTable(), visitValues({3000, "已删", nullptr, 1, nullptr}), 3000);
    QVERIFY(deleteRow(file(), prescriptionTable(), 3000));
    push();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("back.mdb"));
    // Differs from the key of the original file: the new file must open with the key handed to the
    // pull.
    const QString key = QStringLiteral("another key");
    ServerDatabase server(server_->programTarget());
    const CopySummary summary = pullFromServer(server, out, key);
    QCOMPARE(summary.fees, 125000 - 30000);
    FileDatabase back(out, key);
    back.open();
    compareAllTables(file(), back);
    // The file goes on where the server's counter stands.
    QCOMPARE(newPrescriptionKey(back), 3001);
}

// The file's log goes onto the server and back, each copy adding its entry
// after the copied ones; the chain stays whole through both engines.
void ServerCopyTest::theLogTravelsBothWaysAndStaysChained() {
    // The actor is set before the logged delete, because log entries record who made the change.
    file().setActor(
        {QStringLiteral("002"), QStringLiteral("护士"), QStringLiteral("02"), QStringLiteral("desk")});
    QVERIFY(deleteLogged(file(), prescriptionTable(), 90));
    // Read before the push, as the list to which each copy adds its own entry.
    const std::vector<AuditEntry> fileEntries = readAuditEntries(file());
    push();
    ServerDatabase server(server_->programTarget());
    std::vector<AuditEntry> onServer = readAuditEntries(server);
    // Entries come newest first. The push's own entry is at the front, and the file's entries
    // follow from index 1.
    QCOMPARE(onServer.size(), fileEntries.size() + 1);
    QCOMPARE(onServer.front().action, audit_action::Push);
    QCOMPARE(onServer[1].summary, fileEntries.front().summary);
    // An equal hash shows that the entry was copied as it stood and not written anew on the
    // server.
    QCOMPARE(onServer[1].hash, fileEntries.front().hash);
    // An empty text means that the chain has no break.
    QCOMPARE(auditChainProblem(server), QString());

    QVERIFY(deleteLogged(server, prescriptionTable(), 5));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("back.mdb"));
    pullFromServer(server, out, kTestKey);
    FileDatabase back(out, kTestKey);
    back.open();
    const std::vector<AuditEntry> pulled = readAuditEntries(back);
    // Three more than the file had: the push, the delete on the server and the pull.
    QCOMPARE(pulled.size(), fileEntries.size() + 3);
    QCOMPARE(pulled.front().action, audit_action::Pull);
    QCOMPARE(pulled[1].action, audit_action::Deleted);
    QCOMPARE(pulled[1].key, QStringLiteral("5"));
    QCOMPARE(auditChainProblem(back), QString());
    // Entries go on from the copied ones.
    QVERIFY(deleteLogged(back, prescriptionTable(), 7));
    QCOMPARE(auditChainProblem(back), QString());
}

void ServerCopyTest::pullNeverOverwritesAndLeavesNoPartFile() {
    push();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("back.mdb"));
    ServerDatabase server(server_->programTarget());
    // Any file already at the target counts, even one that is no database. It must survive the
    // refused pull byte for byte.
    writeBytes(out, "mine");
    QVERIFY_THROWS_EXCEPTION(DbError, pullFromServer(server, out, kTestKey));
    QCOMPARE(fileBytes(out), QByteArray("mine"));
    // Otherwise the next pull would be refused for the existing file and never reach the third
    // progress report.
    QFile::remove(out);

    int calls = 0;
    const CopyProgress stop = [&calls](qint64, qint64) {
        if (++calls == 3)
            throw DbError(QStringLiteral("stopped"));
    };
    QVERIFY_THROWS_EXCEPTION(DbError, pullFromServer(server, out, kTestKey, stop));
    // Hidden and system files are listed too, so that a partial file under a dotted name would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

namespace {

using Run = CompanionRun;

Run runAdmin(const QString &home, const QStringList &args) {
    return runCompanionAsOwner(QStringLiteral(QM_ADMIN_PATH), home, args);
}

} // namespace

// The steps build on each other: a push without server settings fails, one with them succeeds, a
// repeated push is refused, a pull writes the file and its key, and a repeated pull changes
// neither.
void ServerCopyTest::companionCommandPushesAndPulls() {
    // Home holds only the settings. The key file and the pulled file are elsewhere, so the command
    // has to take their paths from its arguments.
    QTemporaryDir home, away;
    QByteArray said; // everything the command wrote
    // Every run goes through here, so the check for the owner's password at the end covers all
    // output, including that of failed runs.
    const auto admin = [&](const QStringList &args) {
        Run run = runAdmin(home.path(), args);
        said += run.out + run.err;
        return run;
    };
    const QStringList push{QStringLiteral("server"), QStringLiteral("push"), file_->path(),
                           QStringLiteral("--key-file"), away.filePath(QStringLiteral("key.txt"))};
    // Settings without a server. The key file does not exist yet either, but the message must
    // point to the command that sets up the connection.
    writeBytes(home.filePath(QStringLiteral("quenmori.ini")), "[database]\n");
    Run run = admin(push);
    if (run.err.contains("没有“server”这个命令"))
        QSKIP("this build's companion has no server command to call push and pull");
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("server connect"), run.err.constData());

    // Names the server, the database and both roles, but no password.
    writeBytes(home.filePath(QStringLiteral("quenmori.ini")),
               "[database]\nengine=postgresql\nhost=" + testServerSocket().toUtf8() +
                   "\ndbname=" + server_->name().toUtf8() + "\nuser=" + kServerProgramRole.toUtf8() +
                   "\nowner=" + kServerOwnerRole.toUtf8() + "\n");
    // The line end is not part of the key; the command has to drop it as it would from a file
    // saved by an editor.
    writeBytes(away.filePath(QStringLiteral("key.txt")), kTestKey.toUtf8() + "\n");
    file_->db().close();
    run = admin(push);
    QVERIFY2(run.status == 0, run.err.constData());
    const qint64 rows = [this] {
        qint64 n = 0;
        for (const TableLayout *t : allTables())
            n += countRows(file(), *t);
        return n;
    }();
    // Both places take the same number, so this looks for the final report, where the rows done
    // equal the total.
    QVERIFY2(run.err.contains(QStringLiteral("已复制 %1 / %1 行").arg(rows).toUtf8()), run.err.constData());
    // Pushed once: a second time is refused.
    run = admin(push);
    QCOMPARE(run.status, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(QStringLiteral("不会覆盖")), run.err.constData());

    const QString out = away.filePath(QStringLiteral("back.mdb"));
    const QStringList pull{QStringLiteral("server"), QStringLiteral("pull"), out};
    run = admin(pull);
    QVERIFY2(run.status == 0, run.err.constData());
    const QString keyFile = out + QStringLiteral(".key");
    QVERIFY(run.out.contains(keyFile.toUtf8()));
    // Only the owner of the key file may read or write it, since whoever has the key can open the
    // copy.
    QCOMPARE(fileMode(keyFile), 0600);
    const QString key = QString::fromUtf8(fileBytes(keyFile)).trimmed();
    QVERIFY(isRawKey(key));
    {
        // The block ends the test's use of the pulled file before its bytes are read for
        // comparison.
        FileDatabase back(out, key);
        back.open();
        compareAllTables(file(), back);
    }
    const QByteArray pulled = fileBytes(out);
    run = admin(pull);
    QCOMPARE(run.status, 1);
    QCOMPARE(fileBytes(out), pulled);
    // The key must stay as well: a new one written over it would leave the kept file without the
    // key that opens it.
    QCOMPARE(QString::fromUtf8(fileBytes(keyFile)).trimmed(), key);

    // The owner's password reaches the server only.
    QVERIFY(!said.contains(kCompanionOwnerPassword.toUtf8()));
}

QTEST_GUILESS_MAIN(ServerCopyTest)
#include "test_server_copy.moc"
