// Backup, restore, check, compaction and key renumbering of a clinic's
// database on a server, through the rules and through the companion command.
#include "app/installer.h"
#include "app/session.h"
#include "maintenance/database_check.h"
#include "maintenance/renumbering.h"
#include "maintenance/restore.h"
#include "maintenance/server_maintenance.h"
#include "maintenance/ui/database_commands.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server/server_upkeep.h"
#include "platform/db/server_target.h"
#include "platform/db/statement.h"
#include "setup/server_setup.h"
#include "store/audited_rows.h"
#include "store/schema_upgrades.h"
#include "store/table_layout.h"

#include "maintenance_fixture.h"
#include "support/companion_run.h"
#include "support/files.h"
#include "support/test_database.h"
#include "support/test_server.h"
#include "support/test_services.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qm;
using namespace qm::test;

// Runs backup, restore, check and renumbering against a real database server, first through the
// functions themselves and at the end through the companion command. init() makes a fresh database
// for each test, fills it as the owner and connects db_ as the program's role; cleanup() drops
// whatever the test left beside it. Dumps, restores and renumbering run as the owner, while db_
// shows what the program's role then sees. A restore refuses while others are connected, so tests
// let go of db_ before a restore that is meant to succeed.
class ServerMaintenanceTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void backupIsADumpCheckedInAScratchDatabase();
    void failedBackupLeavesNoFile();
    void restoreSwapsInACheckedCopy();
    void restoreUpgradesAnOlderBackup();
    void restoreRefusesWhileOthersAreConnected();
    void restoreOntoAServerWithoutTheDatabase();
    void restoreRefusesWhatIsNotADump();
    void backupIsSealedAndOpensOnlyWithItsKey();
    void checkFindsAMissingTable();
    void renumberingGivesKeysInPlaceAndMovesTheCounters();
    void clearedTableGoesOnCounting();
    void theDeskSendsServerWorkToTheCompanion();
    void companionCommandsWorkOnAServerFolder();

  private:
    // Declared before db_, so the connection is destroyed before the database it points to.
    // cleanup() keeps the same order.
    std::unique_ptr<TestServerDatabase> server_;
    std::unique_ptr<Database> db_; // the program's role, as the desk connects
    // Qt Test runs all tests on one object, so this folder and its files last from one test to the
    // next. A test must not count on backupPath() being free.
    QTemporaryDir dir_;
    // Fixed, and passed to each direct backup and restore, so that the names made from it can be
    // written out in the tests. The companion command goes by the real date instead.
    QDateTime now_ = QDateTime(QDate(2026, 12, 14), QTime(20, 30, 5));
    const QByteArray key_ = QByteArray(32, '\x5a'); // the backups' key

    Database &db() { return *db_; }
    ServerTarget owner() const { return server_->ownerTarget(); }
    QString backupPath() const { return dir_.filePath(serverBackupFileName(now_.date())); }
    // Databases on the server whose name starts with the test database's.
    QStringList databasesBeside();
    void asSuper(const QString &sql);
};

// Connects to the "postgres" database, since the server will not drop a database from a connection
// to that same database. The connection lasts for this one call, so it is not among those a later
// restore counts. openUnchecked() is used because our tables are not there to be checked.
void ServerMaintenanceTest::asSuper(const QString &sql) {
    ServerTarget super = server_->superTarget();
    super.dbname = QStringLiteral("postgres");
    ServerDatabase db(super);
    db.openUnchecked();
    db.exec(sql);
}

// Shows whether a backup or restore has left a scratch or replaced database behind. The sorted
// order lets tests compare whole lists: the plain name comes before the same name with an ending
// such as _replaced_20261214203005.
QStringList ServerMaintenanceTest::databasesBeside() {
    ServerDatabase maintenance(maintenanceTarget(owner()));
    maintenance.openUnchecked();
    Statement st = maintenance.prepare(
        QStringLiteral("select datname from pg_database where datname like :name order by datname"));
    st.bind(QStringLiteral(":name"), QString(server_->name() + QStringLiteral("%")));
    QStringList names;
    while (st.next())
        names << st.value(0).toString();
    return names;
}

// Runs before each test. A skip here leaves server_ empty, and cleanup() allows for that.
void ServerMaintenanceTest::init() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (QM_TEST_SERVER_STATE)");
    if (serverToolPath(QStringLiteral("pg_dump")).isEmpty())
        QSKIP("pg_dump is not installed");
    server_ = std::make_unique<TestServerDatabase>(QStringLiteral("maint"));
    // Dumps are checked in a database of their own: the owner may create them.
    asSuper(QStringLiteral("alter role ") + kServerOwnerRole + QStringLiteral(" createdb"));
    {
        // The tables do not exist yet, so the owner connects without the check that open() makes.
        // The block ends this connection, which would otherwise be counted when a restore looks
        // for others.
        ServerDatabase ownerDb(owner());
        ownerDb.openUnchecked();
        InstallOptions options;
        options.adminPassword = kAdminPassword;
        options.demo = true;
        initServerDatabase(ownerDb, kServerProgramRole, options);
    }
    // From here on the tests work under the program's role, which has fewer rights than the owner.
    db_ = std::make_unique<ServerDatabase>(server_->programTarget());
    db_->open();
    addPrescriptionsWithGaps(db(), {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    // A gap before the first key too, so 1…n shows.
    db().exec(QStringLiteral("delete from cfb where 姓名 = '张三'"));
}

// The connection goes first, then the databases made beside the test's own, and server_ last,
// since asSuper() and databasesBeside() still need it. "with (force)" ends connections that a
// failed test may have left open.
void ServerMaintenanceTest::cleanup() {
    db_.reset();
    if (server_) {
        for (const QString &name : databasesBeside())
            if (name != server_->name())
                asSuper(QStringLiteral("drop database if exists %1 with (force)").arg(name));
    }
    server_.reset();
}

void ServerMaintenanceTest::backupIsADumpCheckedInAScratchDatabase() {
    // Counted before the backup, as the measure for both the counts it returns and those read back
    // from the dump.
    const RowCounts live = countAllRows(db());
    const RowCounts written = writeVerifiedServerBackup(owner(), backupPath(), now_, key_);
    QCOMPARE(written, live);
    QVERIFY(QFileInfo::exists(backupPath()));
    // The name with .part is for a dump still in the making, so none may remain beside a finished
    // one.
    QVERIFY(!QFileInfo::exists(backupPath() + QStringLiteral(".part")));
    QVERIFY(backupPath().endsWith(QStringLiteral("datafile2026-12-14.dump")));
    // The scratch database is gone again.
    QCOMPARE(databasesBeside(), QStringList{server_->name()});
    // What the dump holds is read without a database.
    const QHash<QString, qint64> inDump = dumpRowCounts(owner(), backupPath(), key_);
    // The names are looked up in lower case, as the server folds names written without quotes. The
    // default of -1 keeps a table that is missing from the dump apart from an empty one, which
    // gives 0.
    for (const auto &[table, rows] : live)
        QCOMPARE(inDump.value(table.toLower(), -1), rows);
}

void ServerMaintenanceTest::failedBackupLeavesNoFile() {
    // An earlier backup of the day stays as it was when a later one fails.
    writeBytes(backupPath(), "earlier backup");
    // Without this right no scratch database can be made, so the dump cannot be checked and the
    // backup must fail. init() grants it again for the next test.
    asSuper(QStringLiteral("alter role ") + kServerOwnerRole + QStringLiteral(" nocreatedb"));
    try {
        writeVerifiedServerBackup(owner(), backupPath(), now_, key_);
        QFAIL("a backup without a check");
    } catch (const DbError &e) {
        // The message has to name the missing right, so that whoever runs the server knows what to
        // grant.
        QVERIFY2(e.message().contains(QStringLiteral("CREATEDB")), qPrintable(e.message()));
    }
    QCOMPARE(fileBytes(backupPath()), QByteArray("earlier backup"));
    QVERIFY(!QFileInfo::exists(backupPath() + QStringLiteral(".part")));

    // A dump that cannot be written at all (its folder is a file).
    const QString blocked = dir_.filePath(QStringLiteral("blocked"));
    writeBytes(blocked, "x");
    QVERIFY_THROWS_EXCEPTION(
        DbError, writeVerifiedServerBackup(owner(), blocked + QStringLiteral("/b.dump"), now_, key_));
    // Neither failure may leave a scratch database on the server.
    QCOMPARE(databasesBeside(), QStringList{server_->name()});
}

void ServerMaintenanceTest::restoreSwapsInACheckedCopy() {
    // Both lists are taken before the backup and are what the restored database must show again.
    const QStringList before = keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名"));
    const QStringList drugs = keyedNames(db(), QStringLiteral("ypb"), QStringLiteral("名称"));
    writeVerifiedServerBackup(owner(), backupPath(), now_, key_);
    // Work after the backup, which the restore takes back.
    addPrescriptionsWithGaps(db(), {QStringLiteral("赵六")});
    // Emptying a second table shows that the restore brings back all of its rows and does not
    // merely drop newer ones.
    deleteAllRows(db(), drugTable());
    // The state just before the restore, which the replaced database must still show at the end.
    const QStringList after = keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名"));
    // The test's own connection would make the restore refuse.
    db_.reset();

    const ServerRestoreResult result = restoreServerBackup(owner(), backupPath(), now_, key_);
    // The ending is now_ written without separators: 2026-12-14 20:30:05 gives 20261214203005.
    QCOMPARE(result.replacedDatabase, server_->name() + QStringLiteral("_replaced_20261214203005"));
    QCOMPARE(databasesBeside(), (QStringList{server_->name(), result.replacedDatabase}));

    ServerDatabase restored(server_->programTarget());
    restored.open();
    QCOMPARE(keyedNames(restored, QStringLiteral("cfb"), QStringLiteral("姓名")), before);
    QCOMPARE(keyedNames(restored, QStringLiteral("ypb"), QStringLiteral("名称")), drugs);
    // The counts in the result already include the log entry that the restore itself wrote.
    QCOMPARE(result.counts, countAllRows(restored));
    checkRestoreLoggedLast(restored, backupPath());
    // The program's role works in the restored database, and keys go on
    // after the highest the backup had used.
    PrescriptionRow row;
    row.name = QStringLiteral("新病人");
    row.date = QStringLiteral("2026-12-14");
    const qint64 key = insertPrescription(restored, row);
    // Entries read "key:name", so the part before the colon of the last one is the highest key:
    // "7:王五" would give 7, and the new row must get 8 or more. A counter left at its start would
    // hand out a key already in use.
    QVERIFY2(key > before.last().section(u':', 0, 0).toLongLong(), qPrintable(QString::number(key)));

    // The database before is kept whole under its new name.
    ServerTarget kept = server_->programTarget();
    // Only the database name changes. The program's role can still open the old database after it
    // was renamed.
    kept.dbname = result.replacedDatabase;
    ServerDatabase replaced(kept);
    replaced.open();
    QCOMPARE(keyedNames(replaced, QStringLiteral("cfb"), QStringLiteral("姓名")), after);
}

// A backup of a server from before the log goes in upgraded: the program's
// role writes and logs as in a new database, and the restore is logged.
void ServerMaintenanceTest::restoreUpgradesAnOlderBackup() {
    {
        ServerDatabase owning(owner());
        owning.open();
        // Taking out the log table and its function and then setting the version back by one gives
        // a database as it stood before the log. The owner does this, in a block of its own so
        // that the connection is closed afterwards.
        owning.exec(QStringLiteral("drop table qm_audit"));
        owning.exec(
            QStringLiteral("drop function qm_audit_add(text, text, text, text, text, text, text, text)"));
        owning.setUserVersion(kSchemaVersion - 1); // the version before the log
    }
    db_.reset();
    writeVerifiedServerBackup(owner(), backupPath(), now_, key_);

    // Unlike the other restores, this one names the program's role, which needs its rights on the
    // log that the upgrade adds.
    restoreServerBackup(owner(), backupPath(), now_, key_, kServerProgramRole);

    ServerDatabase restored(server_->programTarget());
    restored.open();
    QCOMPARE(restored.userVersion(), kSchemaVersion);
    checkRestoreLoggedLast(restored, backupPath());
    PrescriptionRow row;
    row.name = QStringLiteral("新病人");
    savePrescriptionLogged(restored, row);
    // Two entries: the restore and the prescription just saved. The old backup brought none.
    QCOMPARE(readAuditEntries(restored).size(), std::size_t(2));
    // The program's role may add to the log but not delete from it.
    QVERIFY_THROWS_EXCEPTION(DbError, restored.exec(QStringLiteral("delete from qm_audit")));
}

void ServerMaintenanceTest::restoreRefusesWhileOthersAreConnected() {
    writeVerifiedServerBackup(owner(), backupPath(), now_, key_);
    // Added after the backup, so that a restore carried out in spite of the connections would show
    // as a missing patient.
    addPrescriptionsWithGaps(db(), {QStringLiteral("赵六")});
    const QStringList now = keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名"));
    ServerDatabase second(server_->programTarget());
    second.open();
    try {
        restoreServerBackup(owner(), backupPath(), now_, key_);
        QFAIL("restored under open connections");
    } catch (const RestoreRefused &e) {
        // The two connections are db_ and second. The owner's own connections are not counted.
        QVERIFY2(e.reason.contains(QStringLiteral("还有 2 个连接")), qPrintable(e.reason));
    }
    QCOMPARE(keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名")), now);
    // The refusal leaves no checked copy behind.
    QCOMPARE(databasesBeside(), QStringList{server_->name()});
}

void ServerMaintenanceTest::restoreOntoAServerWithoutTheDatabase() {
    // After a loss: the clinic's database is made anew from the backup.
    const QStringList before = keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名"));
    writeVerifiedServerBackup(owner(), backupPath(), now_, key_);
    db_.reset();
    // Stands for the loss. The backup in dir_ is all that remains of the clinic's data.
    asSuper(QStringLiteral("drop database %1 with (force)").arg(server_->name()));

    const ServerRestoreResult result = restoreServerBackup(owner(), backupPath(), now_, key_);
    // There was no database to rename, so the result names none.
    QVERIFY(result.replacedDatabase.isEmpty());
    QCOMPARE(databasesBeside(), QStringList{server_->name()});
    // The program's role can connect and read at once, though its database was made anew.
    ServerDatabase restored(server_->programTarget());
    restored.open();
    QCOMPARE(keyedNames(restored, QStringLiteral("cfb"), QStringLiteral("姓名")), before);
}

void ServerMaintenanceTest::restoreRefusesWhatIsNotADump() {
    db_.reset();
    const QString notADump = dir_.filePath(QStringLiteral("datafile2026-1-1.bak"));
    // The length is given because the text has a zero byte inside, where a plain conversion would
    // stop. The 15 characters up to the 3, the zero and the 14 after it make 30.
    writeBytes(notADump, QByteArray("SQLite format 3\0 and then some", 30));
    QVERIFY_THROWS_EXCEPTION(RestoreRefused, restoreServerBackup(owner(), notADump, now_, key_));
    // A path with no file behind it is refused in the same way as a file of the wrong kind.
    QVERIFY_THROWS_EXCEPTION(RestoreRefused,
                             restoreServerBackup(owner(), dir_.filePath(QStringLiteral("none")), now_, key_));
    QCOMPARE(databasesBeside(), QStringList{server_->name()});
}

void ServerMaintenanceTest::backupIsSealedAndOpensOnlyWithItsKey() {
    writeVerifiedServerBackup(owner(), backupPath(), now_, key_);
    // The owner's read and write bits are masked out and nothing may remain. A file that the group
    // could read would leave ReadGroup and fail.
    QCOMPARE(QFileInfo(backupPath()).permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFileDevice::Permissions());
    const QByteArray sealed = fileBytes(backupPath());
    // Neither a patient's name nor the letters that a pg_dump archive starts with may be readable
    // in the file.
    QVERIFY(!sealed.contains(QStringLiteral("李四").toUtf8()));
    QVERIFY(!sealed.contains("PGDMP"));
    const QStringList before = keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名"));
    db_.reset();

    // A wrong key, a changed byte, a cut end: refused before any database is made.
    QByteArray changed = sealed;
    // Flips the lowest bit of the middle byte, for example 0x40 to 0x41, and leaves the length as
    // it was.
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    // Each case pairs the bytes of a file with the key it is opened with. The first two have the
    // right bytes and the wrong key, the last two the right key and spoilt bytes.
    const struct {
        const char *what;
        QByteArray bytes;
        QByteArray key;
    } refused[] = {
        {"another key", sealed, QByteArray(32, '\x01')},
        {"no key", sealed, QByteArray()},
        {"a changed byte", changed, key_},
        {"cut short", sealed.left(sealed.size() - 10), key_},
    };
    const QString other = dir_.filePath(QStringLiteral("other.dump"));
    for (const auto &r : refused) {
        writeBytes(other, r.bytes);
        QVERIFY_THROWS_EXCEPTION(RestoreRefused, restoreServerBackup(owner(), other, now_, r.key));
        // Looked up after each case, so that a copy left behind is blamed on the case that made
        // it.
        QCOMPARE(databasesBeside(), QStringList{server_->name()});
    }
    ServerDatabase still(server_->programTarget());
    still.open();
    QCOMPARE(keyedNames(still, QStringLiteral("cfb"), QStringLiteral("姓名")), before);
}

void ServerMaintenanceTest::checkFindsAMissingTable() {
    // The check runs under the program's role, so it needs no rights of the owner.
    DatabaseCheck check = checkServerDatabase(db());
    QVERIFY2(check.ok(), qPrintable(check.problem));
    QCOMPARE(check.counts, countAllRows(db()));
    {
        ServerDatabase ownerDb(owner());
        ownerDb.open();
        // Dropped over another connection while db() stays open. The next check has to look at the
        // server again to notice.
        ownerDb.exec(QStringLiteral("drop table yfb"));
    }
    check = checkServerDatabase(db());
    QVERIFY(!check.ok());
    QVERIFY2(check.problem.contains(QStringLiteral("yfb")), qPrintable(check.problem));

    // A database not yet given our tables says what to run, not a version.
    TestServerDatabase empty(QStringLiteral("empty"));
    // Handed over without being opened here, because open() checks for the tables that are
    // missing. It is declared after empty, so it is gone before that database is dropped.
    ServerDatabase bare(empty.programTarget());
    check = checkServerDatabase(bare);
    QVERIFY(!check.ok());
    QVERIFY2(check.problem.contains(QStringLiteral("server init")) &&
                 !check.problem.contains(QStringLiteral("版本")),
             qPrintable(check.problem));
}

void ServerMaintenanceTest::renumberingGivesKeysInPlaceAndMovesTheCounters() {
    // Removes the drug with the first key, taken from "key:name", so that the drugs too have a gap
    // at the start.
    deleteRow(db(), drugTable(),
              keyedNames(db(), QStringLiteral("ypb"), QStringLiteral("名称"))
                  .first()
                  .section(u':', 0, 0)
                  .toLongLong());
    // An emptied table is the edge case for the counter: with no highest key to go on from, it
    // must start again at 1.
    deleteAllRows(db(), termTable());
    const QStringList patients = namesOf(db(), QStringLiteral("cfb"), QStringLiteral("姓名"));
    const QStringList drugs = namesOf(db(), QStringLiteral("ypb"), QStringLiteral("名称"));
    // With a single drug, keys from 1 to n would say nothing about the order.
    QVERIFY(drugs.size() > 1);

    // Rows and counters only, no table rebuilt; the owner's work, since it
    // sets counters back and makes every computer read the tables again.
    QVERIFY_THROWS_EXCEPTION(DbError, renumberKeys(db()));
    // The refused call has left the patients as they were.
    QCOMPARE(namesOf(db(), QStringLiteral("cfb"), QStringLiteral("姓名")), patients);
    {
        ServerDatabase ownerDb(owner());
        ownerDb.open();
        renumberKeys(ownerDb);
    }

    // Takes the part before the colon from each row, so "3:…" gives "3", in the order in which
    // keyedNames lists them.
    const auto keysOf = [&](const QString &table) {
        QStringList keys;
        for (const QString &row : keyedNames(db(), table, QStringLiteral("序号")))
            keys << row.section(u':', 0, 0);
        return keys;
    };
    // The keys expected without gaps: oneToN(3) gives "1", "2", "3".
    const auto oneToN = [](qsizetype n) {
        QStringList keys;
        for (qsizetype i = 1; i <= n; ++i)
            keys << QString::number(i);
        return keys;
    };
    // The names are compared in order as well, because keys from 1 to n alone would not show that
    // each row kept its place.
    QCOMPARE(namesOf(db(), QStringLiteral("cfb"), QStringLiteral("姓名")), patients);
    QCOMPARE(namesOf(db(), QStringLiteral("ypb"), QStringLiteral("名称")), drugs);
    QCOMPARE(keysOf(QStringLiteral("cfb")), oneToN(patients.size()));
    QCOMPARE(keysOf(QStringLiteral("ypb")), oneToN(drugs.size()));

    PrescriptionRow row;
    row.name = QStringLiteral("新病人");
    row.date = QStringLiteral("2026-12-14");
    // The counter was moved along with the keys: with two patients left, the next one gets 3.
    QCOMPARE(insertPrescription(db(), row), qint64(patients.size() + 1));
    // An emptied table starts again at 1.
    QCOMPARE(
        insertRow(db(), termTable(), {QStringLiteral("发热"), QStringLiteral("fr"), QStringLiteral("30")}),
        qint64(1));
}

void ServerMaintenanceTest::clearedTableGoesOnCounting() {
    // As on a file: clearing a table never hands out its keys again.
    const QStringList rows = keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名"));
    // The highest key in use before the table is cleared.
    const qint64 highest = rows.last().section(u':', 0, 0).toLongLong();
    QCOMPARE(deleteAllRows(db(), prescriptionTable()), qint64(rows.size()));
    QCOMPARE(countRows(db(), prescriptionTable()), qint64(0));
    PrescriptionRow row;
    row.name = QStringLiteral("新病人");
    row.date = QStringLiteral("2026-12-14");
    // Deleting rows leaves the counter where it was. Only renumbering sets it back, as the test
    // above shows for the emptied table.
    QVERIFY(insertPrescription(db(), row) > highest);
}

void ServerMaintenanceTest::theDeskSendsServerWorkToTheCompanion() {
    // The three desk commands share one signature, so a single loop can call them through a
    // pointer. Each stands beside the companion command that its notice must name.
    const struct {
        MaintenanceWork work;
        void (*command)(Session &, QWidget *);
        const char *companion;
    } cases[] = {{MaintenanceWork::Backup, backUpDatabase, "quenmori-admin backup"},
                 {MaintenanceWork::Restore, restoreDatabaseFromBackup, "quenmori-admin restore"},
                 {MaintenanceWork::Compaction, openCompaction, "quenmori-admin compact"}};
    TestServices services;
    services.folder = ProgramFolder(dir_.path());
    Session session(db(), services.services());
    // The counterpart on a file. It is never opened here, as the notice must be empty for this
    // kind of database.
    FileDatabase onFile(dir_.filePath(QStringLiteral("data.mdb")), kTestKey);
    for (const auto &c : cases) {
        const QString notice = serverMaintenanceNotice(db(), c.work);
        QVERIFY2(notice.contains(QString::fromUtf8(c.companion)), qPrintable(notice));
        QVERIFY(notice.contains(server_->name()));
        QVERIFY(serverMaintenanceNotice(onFile, c.work).isEmpty());

        // The desk's command says so and does nothing else: no question, no
        // file to choose, no window, no backup written.
        services.prompter.clear();
        c.command(session, nullptr);
        // No answers are queued. The notice must be the only text, so a question asked first would
        // fail here.
        QCOMPARE(services.prompter.texts(), QStringList{notice});
        QVERIFY(services.dialogs.seen.isEmpty());
        QVERIFY(QDir(services.folder.backupDir()).isEmpty());
    }
}

namespace {

using Run = CompanionRun;

Run runAdmin(const QString &home, const QStringList &args) {
    return runCompanionAsOwner(QStringLiteral(QM_ADMIN_PATH), home, args);
}

} // namespace

void ServerMaintenanceTest::companionCommandsWorkOnAServerFolder() {
    QTemporaryDir home;
    QByteArray said;
    // Every command goes through this lambda, so said collects all that the companion prints,
    // errors too, for the search for passwords at the end.
    const auto admin = [&](const QStringList &args) {
        Run run = runAdmin(home.path(), args);
        said += run.out + run.err;
        return run;
    };
    // The folder's settings name only the program's role. The owner is given on the command line
    // where a command needs one.
    writeBytes(home.filePath(QStringLiteral("quenmori.ini")),
               "[database]\nengine=postgresql\nhost=" + testServerSocket().toUtf8() +
                   "\ndbname=" + server_->name().toUtf8() + "\nuser=" + kServerProgramRole.toUtf8() +
                   "\npassword=program-secret-17\n");
    const QStringList patients = namesOf(db(), QStringLiteral("cfb"), QStringLiteral("姓名"));

    // Without an owner the command says how to name one.
    Run run = admin({QStringLiteral("backup")});
    // Refused with status 1, and the message has to mention the option that was left out.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("--owner"), run.err.constData());

    const QStringList asOwner{QStringLiteral("--owner"), kServerOwnerRole};
    run = admin(QStringList{QStringLiteral("backup")} + asOwner);
    QVERIFY2(run.status == 0, run.err.constData());
    // The companion takes the day from the clock, so the real date is used here and not now_.
    const QString dump =
        home.filePath(QStringLiteral("databackup/") + serverBackupFileName(QDate::currentDate()));
    QVERIFY2(run.out.contains(dump.toUtf8()), run.out.constData());
    QVERIFY(QFileInfo::exists(dump));

    // The check is run without an owner, unlike the backup, compaction and restore here.
    run = admin({QStringLiteral("check")});
    QVERIFY2(run.status == 0, run.err.constData());
    QVERIFY2(run.out.contains("：正常（cfb "), run.out.constData());

    // Renumbering changes every key another computer's lists hold: not while
    // one is connected (this test's own connection stands for it).
    const QStringList renumber =
        QStringList{QStringLiteral("compact"), QStringLiteral("--renumber")} + asOwner;
    run = admin(renumber);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("还有 1 个连接"), run.err.constData());
    // Closed but not destroyed: the next read through db() connects again, and that new connection
    // is what holds up the restore further down.
    db().close();
    run = admin(renumber);
    QVERIFY2(run.status == 0, run.err.constData());
    QVERIFY2(run.out.contains("已整理"), run.out.constData());
    // The patients were read before the backup. The first of them must now have key 1, with the
    // order unchanged.
    QCOMPARE(keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名")).first(),
             QStringLiteral("1:") + patients.first());
    {
        const std::vector<AuditEntry> entries = readAuditEntries(db());
        // One run with --renumber writes two entries, one for the compaction and one for the new
        // keys, under the companion's name and not that of a desk user.
        QVERIFY(entries.size() >= 2);
        QCOMPARE(entries[0].action, audit_action::Compact);
        QCOMPARE(entries[1].action, audit_action::Renumber);
        QCOMPARE(entries[0].userName, QStringLiteral("quenmori-admin"));
    }

    // The desk's connection is still open: the restore waits for it to go.
    run = admin(QStringList{QStringLiteral("restore"), dump} + asOwner);
    QCOMPARE(run.status, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(QStringLiteral("无法恢复：数据库")), run.err.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(QStringLiteral("1 个连接")), run.err.constData());
    // Destroying the object ends the connection for good, so the same restore can now go through.
    db_.reset();
    run = admin(QStringList{QStringLiteral("restore"), dump} + asOwner);
    QVERIFY2(run.status == 0, run.err.constData());
    QVERIFY2(run.out.contains("_replaced_"), run.out.constData());
    // A new connection, as the database under this name is now the restored one. cleanup() drops
    // the one it replaced.
    db_ = std::make_unique<ServerDatabase>(server_->programTarget());
    db_->open();
    // The backup was taken before the renumbering.
    QCOMPARE(namesOf(db(), QStringLiteral("cfb"), QStringLiteral("姓名")), patients);
    // init() deleted the first patient, so the keys in the backup do not start at 1. Finding 1
    // here would mean that the renumbered rows were still in place.
    QVERIFY(keyedNames(db(), QStringLiteral("cfb"), QStringLiteral("姓名")).first() !=
            QStringLiteral("1:") + patients.first());

    // Passwords reach the server only.
    QVERIFY(!said.contains(kCompanionOwnerPassword.toUtf8()));
    QVERIFY(!said.contains("program-secret-17"));
}

// No widgets are made here, so a main function without a GUI will do. The desk commands get a null
// parent and must stop at their notice before they open any window.
QTEST_GUILESS_MAIN(ServerMaintenanceTest)
#include "test_server_maintenance.moc"
