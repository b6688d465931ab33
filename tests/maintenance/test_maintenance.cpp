// Backups that check themselves, restores that examine their file first,
// compaction into a checked copy and key renumbering.
#include "maintenance/backup.h"
#include "maintenance/compaction.h"
#include "maintenance/renumbering.h"
#include "maintenance/restore.h"
#include "maintenance_fixture.h"
#include "platform/db/batch.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "store/caution_rules.h"
#include "store/schema.h"
#include "store/schema_upgrades.h"
#include "support/audit_check.h"
#include "support/fixtures.h"
#include "support/schema_fixture.h"
#include "support/test_database.h"
#include "support/write_faults.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace qm;
using namespace qm::test;

// Calls backup, restore, compaction and renumbering directly, on a temporary database with a known
// key. A test notes the state first (file bytes, keyed names or row counts), runs one operation
// and compares: a refused or failed one must leave the file as it was, a finished one is judged by
// its rows, its log entry and the files left in the folders. Days and times are passed in, so file
// names can be compared exactly. Failures are brought about from outside, by a folder standing
// where a copy should go, changed bytes or refused writes. Second connections, threads and a child
// process stand in for other programs.
class MaintenanceTest : public QObject {
    Q_OBJECT

  private slots:
    void backupNameHoldsOnlyFileNameCharacters_data();
    void backupNameHoldsOnlyFileNameCharacters();
    void backupIsCheckedAndPrivateAndMakesItsFolder();
    void failedBackupKeepsTheEarlierOne();
    void backupIsNeverTakenInTheMiddleOfAWrite();
    void backupKeepsTheLocksThisProcessHolds();
    void restoreRefusesWhatIsNotOurDatabase_data();
    void restoreRefusesWhatIsNotOurDatabase();
    void restoreReplacesTheDatabaseAndKeepsTheOldOne();
    void restoreUnderAnotherKeyOnAFullDiskSaysSo();
    void restoreUpgradesABackupOfEveryVersion_data();
    void restoreUpgradesABackupOfEveryVersion();
    void restoreRescuesADamagedOrMissingDatabase_data();
    void restoreRescuesADamagedOrMissingDatabase();
    void restoresWithinOneSecondKeepEachReplacedDatabase();
    void restoreRemovesWhatKilledRestoresLeft();
    void renumberingCountsFromOneInStoredOrder();
    void renumberingIsAllOrNothing();
    void compactionKeepsEveryRowAndKey();
    void failedCompactionLeavesTheDatabase();
    void compactionKeepsRowsWrittenMeanwhile();
    void programsHoldingTheFileKeepWorking_data();
    void programsHoldingTheFileKeepWorking();
    void openingWaitsForALockHeldAMoment();
};

// Month and day carry no leading zero: 3 May 2008 gives 2008-5-3, not 2008-05-03.
void MaintenanceTest::backupNameHoldsOnlyFileNameCharacters_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("name");
    QTest::newRow("single digits") << QDate(2008, 5, 3) << QStringLiteral("datafile2008-5-3.bak");
    QTest::newRow("two digits") << QDate(2024, 12, 25) << QStringLiteral("datafile2024-12-25.bak");
    QTest::newRow("new year") << QDate(2025, 1, 1) << QStringLiteral("datafile2025-1-1.bak");
}

void MaintenanceTest::backupNameHoldsOnlyFileNameCharacters() {
    QFETCH(QDate, day);
    QFETCH(QString, name);
    QCOMPARE(backupFileName(day), name);
    // The path is only put together from its parts, so /clinic need not exist.
    QCOMPARE(backupFilePath(ProgramFolder(QStringLiteral("/clinic")), day),
             QStringLiteral("/clinic/databackup/") + name);
}

void MaintenanceTest::backupIsCheckedAndPrivateAndMakesItsFolder() {
    TestDatabase t(true);
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("张三"), QStringLiteral("李四")});
    const QString target = backupFilePath(t.folder(), QDate(2024, 3, 15));
    // The backup folder is not there yet, so the copy below can only succeed by making it.
    QVERIFY(!QFileInfo::exists(t.folder().backupDir()));

    const RowCounts counts = writeVerifiedBackup(t.db(), target);

    QCOMPARE(counts, countAllRows(t.db()));
    // Two rows remain of four inserted, as every second one was deleted again.
    QCOMPARE(counts.first(), (QPair<QString, qint64>(QStringLiteral("cfb"), 2)));
    // 0044 are the read bits of group and others; neither may be set.
    QCOMPARE(fileMode(target) & 0044, 0);
    // The listing must hold the finished backup alone, so a temporary copy left behind would show
    // here.
    QCOMPARE(QDir(t.folder().backupDir()).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
    // Same bytes, same key: the file as it stood.
    QCOMPARE(fileBytes(target), fileBytes(t.path()));
    // Equal bytes could still be equally unreadable: the copy is opened with the key and its rows
    // are read.
    FileDatabase copy(target, kTestKey);
    QCOMPARE(namesOf(copy, QStringLiteral("cfb"), QStringLiteral("姓名")),
             namesOf(t.db(), QStringLiteral("cfb"), QStringLiteral("姓名")));
}

void MaintenanceTest::failedBackupKeepsTheEarlierOne() {
    TestDatabase t;
    const QString target = backupFilePath(t.folder(), QDate(2024, 3, 15));
    writeVerifiedBackup(t.db(), target);
    const QByteArray earlier = fileBytes(target);
    // The name the new copy is written under is taken, so the copy fails.
    QVERIFY(QDir().mkpath(target + QStringLiteral(".part")));
    // Changes the database, so a backup that did go through would differ from the earlier one.
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("王五")});

    QVERIFY_THROWS_EXCEPTION(DbError, writeVerifiedBackup(t.db(), target));

    // The new copy is written under a name of its own, so its failure does not touch the finished
    // backup.
    QCOMPARE(fileBytes(target), earlier);
    // The source stays usable after the failure and has the row added since.
    QCOMPARE(countRows(t.db(), prescriptionTable()), 1);
}

// The copy is the file's bytes: inside a write of our own they could hold
// rows not yet committed, so no copy is taken then.
void MaintenanceTest::backupIsNeverTakenInTheMiddleOfAWrite() {
    TestDatabase t;
    const QString target = backupFilePath(t.folder(), QDate(2024, 3, 15));
    {
        // The block ends the transaction before the second backup, which has to succeed.
        Transaction write(t.db());
        t.db().exec(QStringLiteral("insert into cfb (姓名) values ('王五')"));
        QVERIFY_THROWS_EXCEPTION(DbError, writeVerifiedBackup(t.db(), target));
        // The refusal leaves neither a finished file nor a part of one.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        // The refusal did not end the transaction either: this commit still goes through, and the
        // row is found in the next backup.
        write.commit();
    }
    writeVerifiedBackup(t.db(), target);
    FileDatabase copy(target, kTestKey);
    QCOMPARE(namesOf(copy, QStringLiteral("cfb"), QStringLiteral("姓名")),
             QStringList{QStringLiteral("王五")});
}

#ifndef _WIN32
namespace {

// Whether another process finds the engine's write lock on the file taken
// (the byte the engine locks for a writer): a lock this process dropped by
// closing a descriptor of the file would show as free.
bool writeLockSeenFromAnotherProcess(const QString &path) {
    // F_GETLK does not report locks held by the asking process itself, so the question has to come
    // from another one. A forked child does not inherit its parent's record locks and therefore
    // sees them as a stranger's.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        struct flock probe {};
        // A write lock conflicts with shared and exclusive locks alike, so either kind would be
        // reported.
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0x40000001; // the engine's reserved byte
        probe.l_len = 1;
        // If the lock could be had, fcntl sets l_type to F_UNLCK; otherwise it describes the lock
        // in the way. A file that cannot be opened or asked about counts as not locked, which
        // fails the test rather than passing it.
        const bool taken = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::_exit(taken ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as "not locked" too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace
#endif

void MaintenanceTest::backupKeepsTheLocksThisProcessHolds() {
#ifdef _WIN32
    QSKIP("the engine's locks on Windows are not POSIX locks a descriptor could drop");
#else
    TestDatabase t(true);
    FileDatabase writer(t.path(), kTestKey);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first change.
    writer.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // Shows that the probe sees the lock before the backup; without this a failure below could be
    // the probe's own.
    QVERIFY(writeLockSeenFromAnotherProcess(t.path()));

    // Under POSIX, closing any descriptor of a file drops every record lock the process holds on
    // it, those of other connections included. A backup that opened and closed the database file
    // by itself would take the writer's lock away here, and another program could write in the
    // middle of its transaction.
    writeVerifiedBackup(t.db(), backupFilePath(t.folder(), QDate(2024, 3, 15)));

    QVERIFY(writeLockSeenFromAnotherProcess(t.path()));
    writer.exec(QStringLiteral("ROLLBACK"));
    // The probe must also be able to say "free", or the checks above would prove little.
    QVERIFY(!writeLockSeenFromAnotherProcess(t.path()));
#endif
}

// Text, an empty file and another key share one reason, because a file that does not decrypt
// cannot be told from one that is no database.
void MaintenanceTest::restoreRefusesWhatIsNotOurDatabase_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << QStringLiteral("text") << QStringLiteral("不是本系统的数据库");
    QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("不是本系统的数据库");
    QTest::newRow("another key") << QStringLiteral("key") << QStringLiteral("不是本系统的数据库");
    QTest::newRow("tables missing") << QStringLiteral("tables") << QStringLiteral("缺少本系统的数据表：cfb");
    QTest::newRow("newer version") << QStringLiteral("newer") << QStringLiteral("较新版本的本系统写成");
    QTest::newRow("damaged") << QStringLiteral("damaged") << QStringLiteral("文件");
    QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("已损坏");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("不存在");
}

// Makes one unsuitable file for each kind, tries to restore it and expects a refusal with the
// row's reason and no trace in the program folder.
void MaintenanceTest::restoreRefusesWhatIsNotOurDatabase() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestDatabase t(true);
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(QStringLiteral("chosen.bak"));
    if (kind == QStringLiteral("text")) {
        // 27 bytes repeated 300 times make 8100, more than one page of 4096, so the text is not
        // refused merely for being short.
        writeBytes(chosen, QByteArray("患者名单\n张三 李四\n").repeated(300));
    } else if (kind == QStringLiteral("empty")) {
        writeBytes(chosen, {});
    } else if (kind == QStringLiteral("key")) {
        auto other = FileDatabase::create(chosen, QStringLiteral("another key"));
        createSchema(*other);
    } else if (kind == QStringLiteral("tables")) {
        // Our key and a users table, but not the rest of our tables.
        auto other = FileDatabase::create(chosen, kTestKey);
        other->exec(userTable().createSql());
        // With the current version number set, the missing tables are the only thing left to
        // refuse.
        other->exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    } else if (kind == QStringLiteral("newer")) {
        // A good backup in every other way, so the refusal must come from the version, one above
        // what this program knows.
        writeVerifiedBackup(t.db(), chosen);
        FileDatabase(chosen, kTestKey)
            .exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1));
    } else if (kind == QStringLiteral("damaged")) {
        writeVerifiedBackup(t.db(), chosen);
        QByteArray bytes = fileBytes(chosen);
        // Changes bytes 4196 to 4295, inside the second page. The first page stays whole, so the
        // key still fits and the damage shows only when further pages are read.
        for (qsizetype i = 4096 + 100; i < 4096 + 200; ++i)
            bytes[i] = char(bytes[i] ^ 0x5a);
        writeBytes(chosen, bytes);
    } else if (kind == QStringLiteral("truncated")) {
        writeVerifiedBackup(t.db(), chosen);
        QByteArray bytes = fileBytes(chosen);
        bytes.truncate(bytes.size() / 2);
        writeBytes(chosen, bytes);
    }
    // For "missing" none of the branches applied, so the chosen path names no file.
    const QByteArray before = fileBytes(t.path());

    try {
        restoreDatabase(t.db(), chosen, t.folder(), QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
        QFAIL("the file was restored");
    } catch (const RestoreRefused &e) {
        QVERIFY2(e.reason.contains(reason), qPrintable(e.reason));
    }

    QCOMPARE(fileBytes(t.path()), before);
    // No working copy and no journal may stay beside the database.
    QCOMPARE(QDir(t.dir()).entryList(QDir::Files), QStringList{QStringLiteral("data.mdb")});
    // Nothing was replaced, so no copy of the old database may have been kept.
    QVERIFY(!QFileInfo::exists(t.folder().backupDir()) || QDir(t.folder().backupDir()).isEmpty());
    QCOMPARE(countRows(t.db(), drugTable()), 8);
}

void MaintenanceTest::restoreUnderAnotherKeyOnAFullDiskSaysSo() {
    // The key file's key opens the backup; the disk refuses its re-encryption.
    TestDatabase t(true);
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(QStringLiteral("chosen.bak"));
    writeVerifiedBackup(t.db(), chosen);
    // The backup now opens with a key that is not the folder's, so preparing it means encrypting
    // it anew, which has to write.
    FileDatabase(chosen, kTestKey).rekey(QStringLiteral("their key"));
    const QByteArray before = fileBytes(t.path());
    try {
        // The faults end with the try block, before the handler runs and the file is compared.
        WriteFaults full(WriteFaults::DatabaseFilesOnly);
        prepareRestore(chosen, t.folder(), kTestKey, QStringLiteral("their key"));
        QFAIL("restored on a full disk");
    } catch (const RestoreRefused &e) {
        // The key did open the file. Reporting it as refused would send the user looking for
        // another key when the disk is the trouble.
        QVERIFY(!e.keyRefused);
        QVERIFY2(e.reason.contains(QStringLiteral("磁盘")), qPrintable(e.reason));
    }
    QCOMPARE(fileBytes(t.path()), before);
}

void MaintenanceTest::restoreReplacesTheDatabaseAndKeepsTheOldOne() {
    TestDatabase t;
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("张三")});
    const QString backup = backupFilePath(t.folder(), QDate(2024, 3, 14));
    writeVerifiedBackup(t.db(), backup);
    // Added after the backup, so the replaced database (keys 1, 3 and 5) differs from the restored
    // one, which has 张三 alone.
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("李四"), QStringLiteral("王五")});
    const QStringList replaced = keyedNames(t.db(), QStringLiteral("cfb"), QStringLiteral("姓名"));

    const RestoreResult result =
        restoreDatabase(t.db(), backup, t.folder(), QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)));

    QCOMPARE(namesOf(t.db(), QStringLiteral("cfb"), QStringLiteral("姓名")),
             QStringList{QStringLiteral("张三")});
    // The time passed in, 9:30:05 on 15 March 2024, becomes the 2024-03-15-093005 of the name.
    QCOMPARE(result.replacedCopy,
             t.folder().backupDir() + QStringLiteral("/before-restore-2024-03-15-093005.bak"));
    FileDatabase kept(result.replacedCopy, kTestKey);
    // Compared with their keys: the kept copy must be the old database as it was, gaps included.
    QCOMPARE(keyedNames(kept, QStringLiteral("cfb"), QStringLiteral("姓名")), replaced);
    // A connection opened afresh reads what is in the file, not what t.db() may remember.
    FileDatabase fresh(t.path(), kTestKey), chosen(backup, kTestKey);
    QCOMPARE(countAllRows(fresh), countsAfterRestoring(chosen));
    checkRestoreLoggedLast(fresh, backup);
    QCOMPARE(QDir(t.dir()).entryList(QDir::Files), QStringList{QStringLiteral("data.mdb")});
}

void MaintenanceTest::restoreUpgradesABackupOfEveryVersion_data() {
    addRowPerSchemaVersion();
}

void MaintenanceTest::restoreUpgradesABackupOfEveryVersion() {
    QFETCH(int, version);
    TestDatabase t;

    // The fixture is in the layout of its own version; the restore has to bring it up to the
    // current one before it counts.
    const RestoreResult result = restoreDatabase(t.db(), fixturePath(schemaFixtureName(version)), t.folder(),
                                                 QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)));

    QCOMPARE(schemaVersion(t.db()), kSchemaVersion);
    // The counts given back describe the upgraded content in place, the restore's own log entry
    // included.
    QCOMPARE(result.counts, countAllRows(t.db()));
    checkSchemaFixtureRows(t.db());
}

void MaintenanceTest::restoreRescuesADamagedOrMissingDatabase_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("cut short") << QStringLiteral("cut short");
    // The damage message tells the user to restore: a page that does not
    // decrypt must not stop it.
    QTest::newRow("one damaged page") << QStringLiteral("damaged page");
    QTest::newRow("missing") << QStringLiteral("missing");
}

void MaintenanceTest::restoreRescuesADamagedOrMissingDatabase() {
    QFETCH(QString, state);
    TestDatabase t(true);
    const QString backup = backupFilePath(t.folder(), QDate(2024, 3, 14));
    writeVerifiedBackup(t.db(), backup);
    // Closed before the file is removed or changed underneath the connection.
    t.db().close();
    QByteArray damaged = fileBytes(t.path());
    if (state == QStringLiteral("missing")) {
        QFile::remove(t.path());
    } else {
        // Either only the first three pages (12288 bytes) are kept, or a single bit is flipped at
        // offset 1000 of the last page.
        if (state == QStringLiteral("cut short"))
            damaged = damaged.left(4096 * 3);
        else
            damaged[damaged.size() - 4096 + 1000] = char(damaged[damaged.size() - 4096 + 1000] ^ 0x01);
        writeBytes(t.path(), damaged);
        // Makes sure the damage is noticed at all; otherwise the restore would have nothing to
        // rescue.
        QVERIFY_THROWS_EXCEPTION(DbError, FileDatabase(t.path(), kTestKey).quickCheck());
    }

    const RestoreResult result =
        restoreDatabase(t.db(), backup, t.folder(), QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)));

    QCOMPARE(countRows(t.db(), drugTable()), 8);
    // Throws, and so fails the test, if the file in place has a damaged page.
    FileDatabase(t.path(), kTestKey).quickCheck();
    // Where no database was, none is said to be kept; a damaged one is kept as it was.
    QCOMPARE(result.replacedCopy.isEmpty(), state == QStringLiteral("missing"));
    if (!result.replacedCopy.isEmpty())
        QCOMPARE(fileBytes(result.replacedCopy), damaged);
}

void MaintenanceTest::restoresWithinOneSecondKeepEachReplacedDatabase() {
    TestDatabase t;
    const QString backup = backupFilePath(t.folder(), QDate(2024, 3, 14));
    writeVerifiedBackup(t.db(), backup);
    // The same second for each restore, so the three names would collide without a number added.
    const QDateTime at(QDate(2024, 3, 15), QTime(9, 30, 5));
    QStringList kept;
    for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}) {
        addPrescriptionsWithGaps(t.db(), {name});
        // A restore brings back the backup without prescriptions, so each round starts empty and
        // the copy it keeps holds just that round's patient.
        kept << restoreDatabase(t.db(), backup, t.folder(), at).replacedCopy;
    }

    const QString stamp = t.folder().backupDir() + QStringLiteral("/before-restore-2024-03-15-093005");
    QCOMPARE(kept, (QStringList{stamp + QStringLiteral(".bak"), stamp + QStringLiteral("-2.bak"),
                                stamp + QStringLiteral("-3.bak")}));
    // The middle copy shows that a later restore did not write over an earlier one: it still has 乙
    // and nothing else.
    FileDatabase second(kept[1], kTestKey);
    QCOMPARE(namesOf(second, QStringLiteral("cfb"), QStringLiteral("姓名")),
             QStringList{QStringLiteral("乙")});
}

void MaintenanceTest::restoreRemovesWhatKilledRestoresLeft() {
    TestDatabase t;
    const QString backup = backupFilePath(t.folder(), QDate(2024, 3, 14));
    writeVerifiedBackup(t.db(), backup);
    const QString dir = t.folder().backupDir() + QLatin1Char('/');
    // Left by restores killed while they kept the replaced database.
    writeBytes(dir + QStringLiteral("before-restore-2024-03-10-080000.bak"), {});
    // A database that was created but never filled is as worthless as an empty file.
    createEmptyDatabase(dir + QStringLiteral("before-restore-2024-03-11-080000.bak"), kTestKey);
    writeBytes(dir + QStringLiteral("before-restore-2024-03-12-080000.bak.part-999999999"), "partial");
    // Real copies, whatever their key, stay.
    QVERIFY(QFile::copy(backup, dir + QStringLiteral("before-restore-2024-03-13-080000.bak")));
    {
        // The folder's key does not open this one. Being unreadable with today's key must not
        // count as being a leftover. The block closes it before the restore looks at it.
        auto other = FileDatabase::create(dir + QStringLiteral("before-restore-2024-03-13-090000.bak"),
                                          QStringLiteral("the key before"));
        createSchema(*other);
    }

    restoreDatabase(t.db(), backup, t.folder(), QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)));

    // The listing comes sorted by name. Of the files made above, both real copies and the chosen
    // backup remain; the restore adds its own copy, and the three leftovers are gone.
    QCOMPARE(
        QDir(dir).entryList(QDir::Files),
        (QStringList{QStringLiteral("before-restore-2024-03-13-080000.bak"),
                     QStringLiteral("before-restore-2024-03-13-090000.bak"),
                     QStringLiteral("before-restore-2024-03-15-093005.bak"), QFileInfo(backup).fileName()}));
}

void MaintenanceTest::renumberingCountsFromOneInStoredOrder() {
    TestDatabase t(true);
    Database &db = t.db();
    addPrescriptionsWithGaps(db, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    // Gaps at the start and further on, in several tables, so that each of them has something to
    // move.
    deleteRow(db, drugTable(), 1);
    deleteRow(db, drugTable(), 4);
    deleteRow(db, formulaTable(), 1);
    deleteRow(db, termTable(), 2);
    deleteRow(db, termTable(), 7);
    struct Table {
        QString name, column;
    };
    const QList<Table> tables = {{QStringLiteral("cfb"), QStringLiteral("姓名")},
                                 {QStringLiteral("ypb"), QStringLiteral("名称")},
                                 {QStringLiteral("yfb"), QStringLiteral("名称")},
                                 {QStringLiteral("Tbset"), QStringLiteral("名称")}};
    QList<QStringList> before;
    // Names without keys, as the keys are what changes; their order must not.
    for (const Table &table : tables)
        before << namesOf(db, table.name, table.column);
    auto columnsOf = [&db] {
        // The second column of table_info is the column's name.
        Statement st = db.prepare(QStringLiteral("PRAGMA table_info(cfb)"));
        QStringList names;
        while (st.next())
            names << st.value(1).toString();
        return names;
    };
    const QStringList columnsBefore = columnsOf();
    // A prescription saved over a caution keeps its mark; a deleted one's goes.
    const QString second = db.scalar(QStringLiteral("select 序号 from cfb where 姓名 = :n"),
                                     {{QStringLiteral(":n"), QStringLiteral("乙")}})
                               .toString();
    // 乙 has key 3 here and gets 2. No prescription has key 999, so its mark has to go.
    for (const QString &key : {second, QStringLiteral("999")}) {
        CautionOverrideRow over;
        over.prescriptionKey = key;
        insertCautionOverride(db, over);
    }

    renumberKeys(db);

    QCOMPARE(overriddenPrescriptionKeys(db), QList<qint64>{2});
    for (int i = 0; i < tables.size(); ++i) {
        QStringList expected;
        // The name at place k, counted from 0, must now have key k + 1.
        for (int k = 0; k < before[i].size(); ++k)
            expected << QString::number(k + 1) + QLatin1Char(':') + before[i][k];
        QCOMPARE(keyedNames(db, tables[i].name, tables[i].column), expected);
    }
    // Renumbering must not lose a column or change their order.
    QCOMPARE(columnsOf(), columnsBefore);
    // This name must still be in the schema after the renumbering, exactly once.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from sqlite_master where name = 'cfb_listed_keys'"))
                 .toInt(),
             1);
    // New rows continue after the last key, even where the old keys went higher.
    QCOMPARE(insertDrug(db, {0, QStringLiteral("新药"), {}, {}, {}, {}, {}}), before[1].size() + 1);
    PrescriptionRow row;
    row.name = QStringLiteral("丁");
    // The three prescriptions now have keys 1 to 3, so the next is 4, although keys up to 6 had
    // been given out before.
    QCOMPARE(insertPrescription(db, row), 4);
    verifyLogged(db, audit_action::Renumber, QString(), {QStringLiteral("重新编号：cfb 3 行")});
}

void MaintenanceTest::renumberingIsAllOrNothing() {
    TestDatabase t(true);
    Database &db = t.db();
    addPrescriptionsWithGaps(db, {QStringLiteral("甲"), QStringLiteral("乙")});
    // Gives the last table a gap as well, so that there is work to undo in it.
    deleteRow(db, termTable(), 1);
    const QStringList prescriptions = keyedNames(db, QStringLiteral("cfb"), QStringLiteral("姓名"));
    const QStringList terms = keyedNames(db, QStringLiteral("Tbset"), QStringLiteral("名称"));

    // Cancelled as the last table is done: the tables before it are undone too.
    QVERIFY_THROWS_EXCEPTION(BatchCancelled,
                             renumberKeys(db, [](qint64 done, qint64 total) { return done < total; }));

    QCOMPARE(keyedNames(db, QStringLiteral("cfb"), QStringLiteral("姓名")), prescriptions);
    QCOMPARE(keyedNames(db, QStringLiteral("Tbset"), QStringLiteral("名称")), terms);
    // The log entry belongs to the same all-or-nothing change, so a cancelled run leaves none.
    QCOMPARE(auditEntryCount(db), 0);
    // The working table is gone with the rest.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from sqlite_master where name = 'renumbered_rows'"))
                 .toInt(),
             0);
}

void MaintenanceTest::compactionKeepsEveryRowAndKey() {
    TestDatabase t(true);
    Database &db = t.db();
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many << QStringLiteral("患者%1").arg(i);
    // Takes keys 1 to 800 and leaves the odd ones.
    addPrescriptionsWithGaps(db, many);
    // Leaves 50 rows, keys 1 to 99. The pages they freed stay in the file, which gives the
    // compaction something to win.
    db.exec(QStringLiteral("delete from cfb where 序号 > 100"));
    const QStringList kept = keyedNames(db, QStringLiteral("cfb"), QStringLiteral("姓名"));
    const qint64 sizeBefore = QFileInfo(t.path()).size();
    const quint64 generation = db.generation();
    // Collects the progress reports to check their order.
    QList<int> seen;

    Compaction compaction(t.path(), kTestKey);
    compaction.run([&](int percent) { seen << percent; });

    QVERIFY(QFileInfo(t.path()).size() < sizeBefore);
    // The connection that stayed open reads the new content as it stands.
    QCOMPARE(db.generation(), generation);
    QCOMPARE(keyedNames(db, QStringLiteral("cfb"), QStringLiteral("姓名")), kept);
    // The version number is kept outside the tables, so comparing rows would not notice its loss.
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), kSchemaVersion);
    // The working copy is gone once its content is in place.
    QCOMPARE(QDir(t.dir()).entryList(QDir::Files), QStringList{QStringLiteral("data.mdb")});
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // 99 is the last report, made before the copy is put in place;
    // compactionKeepsRowsWrittenMeanwhile relies on that moment.
    QCOMPARE(seen.last(), 99);
    // The key sequence came along: a new row does not reuse a deleted key.
    PrescriptionRow row;
    row.name = QStringLiteral("新");
    // 400 patients used two keys each, so 800 was the last one given out, although the highest
    // left is 99.
    QCOMPARE(insertPrescription(db, row), 801);
    // The log came along, and says what the compaction did.
    verifyLogged(db, audit_action::Compact, QString(),
                 {QStringLiteral("压缩数据库：%1 字节 → ").arg(sizeBefore)});
}

void MaintenanceTest::failedCompactionLeavesTheDatabase() {
    TestDatabase t(true);
    const QByteArray before = fileBytes(t.path());
    Compaction compaction(t.path(), kTestKey);
    // A folder under the copy's name keeps the copy from being created.
    QVERIFY(QDir().mkpath(compaction.copyPath()));

    QVERIFY_THROWS_EXCEPTION(DbError, compaction.run());

    QCOMPARE(fileBytes(t.path()), before);
    // A compaction that failed must not be logged as done.
    QCOMPARE(auditEntryCount(t.db()), 0);
    QCOMPARE(countRows(t.db(), drugTable()), 8);
}

// Another program saves while the compaction runs: its save waits for the
// compaction and lands in the compacted database.
void MaintenanceTest::compactionKeepsRowsWrittenMeanwhile() {
    TestDatabase t(true);
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("甲"), QStringLiteral("乙")});
    t.db().close();
    // These outlive the callback: the writer is still waiting when the callback returns, and
    // finishes only after the compaction lets go of the lock.
    std::thread writer;
    // Atomic because the callback reads it while the writer runs. The failure text needs no such
    // care, as it is read after the join.
    std::atomic<bool> saved{false};
    QString failure;
    Compaction compaction(t.path(), kTestKey);
    compaction.run([&](int percent) {
        // The copy is written and checked; only putting it in place is left.
        if (percent != 99 || writer.joinable())
            return;
        // Started once: a second report of 99 finds the thread joinable and returns.
        writer = std::thread([&] {
            try {
                // A connection of its own, as another program would have.
                FileDatabase other(t.path(), kTestKey);
                PrescriptionRow row;
                row.name = QStringLiteral("丙");
                insertPrescription(other, row);
                saved = true;
            } catch (const DbError &e) {
                failure = e.message();
            }
        });
        // Long enough for the writer to reach the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Still not saved after 300 milliseconds, so the save is being held back and has not
        // slipped in before the swap, where it would be lost.
        QVERIFY(!saved);
    });
    // Joined only after run() has returned; waiting inside the callback would hold up the
    // compaction that the writer itself waits for.
    writer.join();

    QVERIFY2(saved, qPrintable(failure));
    FileDatabase fresh(t.path(), kTestKey);
    QCOMPARE(namesOf(fresh, QStringLiteral("cfb"), QStringLiteral("姓名")),
             (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    QCOMPARE(fresh.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

void MaintenanceTest::programsHoldingTheFileKeepWorking_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("compaction") << QStringLiteral("compact");
    QTest::newRow("renumbering") << QStringLiteral("renumber");
    QTest::newRow("restore") << QStringLiteral("restore");
}

// Another program (here a connection of its own) holds the file open across
// the operation and saves afterwards: the save lands in the database.
void MaintenanceTest::programsHoldingTheFileKeepWorking() {
    QFETCH(QString, operation);
    TestDatabase t(true);
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("甲")});
    const QString backup = backupFilePath(t.folder(), QDate(2024, 3, 14));
    writeVerifiedBackup(t.db(), backup);
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("乙")});
    FileDatabase desk(t.path(), kTestKey);
    // Makes the connection really read the file before the operation, so afterwards it has to
    // notice that the content changed.
    QCOMPARE(countRows(desk, prescriptionTable()), 2);

    Compaction compaction(t.path(), kTestKey);
    // Only asks for the renumbering; run() below does it together with the compaction.
    if (operation == QStringLiteral("renumber"))
        compaction.renumber();
    if (operation == QStringLiteral("restore"))
        restoreDatabase(t.db(), backup, t.folder(), QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
    else
        compaction.run();

    PrescriptionRow row;
    row.name = QStringLiteral("丁");
    insertPrescription(desk, row);
    // 乙 was added after the backup, so a restore loses it while the other two operations keep it.
    QStringList expected = operation == QStringLiteral("restore")
                               ? QStringList{QStringLiteral("甲")}
                               : QStringList{QStringLiteral("甲"), QStringLiteral("乙")};
    expected << QStringLiteral("丁");
    QCOMPARE(namesOf(desk, QStringLiteral("cfb"), QStringLiteral("姓名")), expected);
    FileDatabase fresh(t.path(), kTestKey);
    // If the operation had put a new file under the old name, desk would go on writing to the
    // replaced one: its own reading would look right and this fresh connection would miss 丁.
    QCOMPARE(namesOf(fresh, QStringLiteral("cfb"), QStringLiteral("姓名")), expected);
    QCOMPARE(fresh.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// A program opening the file while another one writes waits for it instead of
// failing at once.
void MaintenanceTest::openingWaitsForALockHeldAMoment() {
    TestDatabase t(true);
    FileDatabase writer(t.path(), kTestKey);
    // BEGIN EXCLUSIVE shuts out readers too, so even opening the database and reading from it has
    // to wait.
    writer.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    writer.exec(QStringLiteral("insert into cfb (姓名) values ('甲')"));
    // The writer's connection is used by this thread alone until the join; the main thread works
    // on the other one.
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        writer.exec(QStringLiteral("COMMIT"));
    });
    FileDatabase opening(t.path(), kTestKey);
    QString failure;
    // Caught here because an exception leaving the function would destroy a thread not yet joined,
    // and that ends the whole program.
    try {
        opening.open();
    } catch (const DbError &e) {
        failure = e.message();
    }
    commit.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Opening waited for the commit, so the committed row can be seen.
    QCOMPARE(countRows(opening, prescriptionTable()), 1);
}

QTEST_GUILESS_MAIN(MaintenanceTest)
#include "test_maintenance.moc"
