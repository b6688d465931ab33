/*
 * Checks that a database of an earlier version ends with the same tables as a new one, that no
 * step runs twice, and that a database which cannot be upgraded is refused with a message. One
 * test opens a stored fixture of each version through openDataModule and compares its schema with
 * a fresh database's. Most of the others set the version number by hand and give upgradeSchema
 * small steps of their own, so they do not depend on the real ones. Each test row works on its own
 * database file, and the tests share nothing but the constant steps.
 */
#include "app/data_module.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "store/schema.h"
#include "store/schema_upgrades.h"
#include "support/files.h"
#include "support/schema_fixture.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using namespace qm::test;

namespace {

// Tables with their columns and the indexes' statements: what two databases
// must share to be read by the same program.
QStringList schemaOf(Database &db) {
    // Tables are described column by column and not by their stored statement, because SQLite
    // edits that text on ALTER TABLE: an upgraded table and a newly created one may be alike and
    // still differ in wording. The position of a column still counts, since table_info gives the
    // columns in order.
    QStringList shape;
    Statement objects = db.prepare(QStringLiteral(
        "select type, name, sql from sqlite_master where name not like 'sqlite_%' order by type, name"));
    while (objects.next()) {
        const QString type = objects.value(0).toString();
        const QString name = objects.value(1).toString();
        // Indexes, and views or triggers if there are any, have no column list here, so their
        // statement text has to match exactly.
        if (type != QStringLiteral("table")) {
            shape << type + u' ' + name + u' ' + objects.value(2).toString();
            continue;
        }
        // The names come from the engine's own catalogue, not from anyone's typing.
        Statement columns = db.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(name));
        while (columns.next()) {
            shape << QStringLiteral("table %1 %2 %3 notnull=%4 default=%5 pk=%6")
                         .arg(name, columns.value(1).toString(), columns.value(2).toString(),
                              columns.value(3).toString(), columns.value(4).toString(),
                              columns.value(5).toString());
        }
    }
    return shape;
}

void setVersion(Database &db, int version) {
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Steps that fail when run twice, so a step run again shows.
const std::vector<SchemaUpgrade> kSteps{
    {2, [](Database &db) { db.exec(QStringLiteral("CREATE TABLE extra (名称 TEXT)")); }},
    {3,
     [](Database &db) {
         db.exec(QStringLiteral("ALTER TABLE extra ADD COLUMN 数量 INTEGER"));
         // This one row is counted later: a count of 1 shows that step 3 ran and was not repeated.
         db.exec(QStringLiteral("insert into extra (名称, 数量) values ('甲', 1)"));
     }},
};

} // namespace

// QTest runs a test once for each row made by the slot of the same name ending in _data, so the
// two names must be changed together.
class SchemaUpgradesTest : public QObject {
    Q_OBJECT

  private slots:
    void everyVersionsFixtureOpensThroughTheUpgrades_data();
    void everyVersionsFixtureOpensThroughTheUpgrades();
    void upgradesFromEveryEarlierVersion_data();
    void upgradesFromEveryEarlierVersion();
    void aFailedStepLeavesTheVersionBefore();
    void refusesWhatItCannotUpgrade_data();
    void refusesWhatItCannotUpgrade();
    void startUpRefusesANewerFile();
};

void SchemaUpgradesTest::everyVersionsFixtureOpensThroughTheUpgrades_data() {
    addRowPerSchemaVersion();
}

void SchemaUpgradesTest::everyVersionsFixtureOpensThroughTheUpgrades() {
    QFETCH(int, version);
    const QString fixture = fixturePath(schemaFixtureName(version));
    QVERIFY2(QFile::exists(fixture),
             qPrintable(fixture + QStringLiteral(" is missing: every version keeps a database made by it")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    QVERIFY(QFile::copy(fixture, path));
    // The copy takes over the fixture's permissions, and a read-only one could not be upgraded.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TestDatabase fresh;

    FileDatabase db(path, kTestKey);
    RecordingPrompter prompter;
    QVERIFY(openDataModule(db, prompter));

    QCOMPARE(prompter.texts(), QStringList());
    QCOMPARE(schemaVersion(db), kSchemaVersion);
    // A change of the tables without an upgrade step shows here.
    QCOMPARE(schemaOf(db), schemaOf(fresh.db()));
    checkSchemaFixtureRows(db);
}

void SchemaUpgradesTest::upgradesFromEveryEarlierVersion_data() {
    QTest::addColumn<int>("from");
    QTest::newRow("first") << 1;
    QTest::newRow("middle") << 2;
    QTest::newRow("current") << 3;
}

// Upgrades in two calls, first to the row's version and then to 3. With 2, the first call runs
// only step 2 and the second must run only step 3, as a second CREATE TABLE would throw. With 3,
// the second call has nothing left to do.
void SchemaUpgradesTest::upgradesFromEveryEarlierVersion() {
    QFETCH(int, from);
    TestDatabase t;
    // The machinery's own steps, run from the first version.
    setVersion(t.db(), kFirstSchemaVersion);
    upgradeSchema(t.db(), kSteps, from);
    QCOMPARE(schemaVersion(t.db()), from);

    upgradeSchema(t.db(), kSteps, 3);

    QCOMPARE(schemaVersion(t.db()), 3);
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from extra where 数量 = 1")).toInt(), 1);
}

// Step 2 succeeds and step 3 fails halfway, so the database must stay at 2 with the table of step
// 2 kept and nothing left of step 3.
void SchemaUpgradesTest::aFailedStepLeavesTheVersionBefore() {
    TestDatabase t;
    setVersion(t.db(), kFirstSchemaVersion);
    const std::vector<SchemaUpgrade> steps{
        kSteps[0],
        {3,
         [](Database &db) {
             db.exec(QStringLiteral("CREATE TABLE half (名称 TEXT)"));
             // Fails because the table does not exist, and comes after the CREATE TABLE so that
             // there is something to roll back.
             db.exec(QStringLiteral("insert into nowhere values (1)"));
         }},
    };

    try {
        upgradeSchema(t.db(), steps, 3);
        QFAIL("the failed step was not reported");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("升级到版本 3 时出错，数据库仍是版本 2")),
                 qPrintable(e.message()));
    }

    QCOMPARE(schemaVersion(t.db()), 2);
    // With a transaction still open, the checks below would see a state that is not yet final.
    QVERIFY(!t.db().inTransaction());
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from sqlite_master where name = 'half'")).toInt(),
             0);
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from sqlite_master where name = 'extra'")).toInt(),
             1);
}

void SchemaUpgradesTest::refusesWhatItCannotUpgrade_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("versionAfter");
    QTest::newRow("newer than the program")
        << 4 << 3 << QStringLiteral("较新版本的本系统写成（数据库版本 4，本程序只认识到版本 3）") << 4;
    // SQLite reports 0 for a database whose version was never set.
    QTest::newRow("no version") << 0 << 3 << QStringLiteral("不是本系统写成的数据库") << 0;
    // Steps 2 and 3 are run and kept before the gap is met, hence 3 afterwards and not 1.
    QTest::newRow("no step to the current version")
        << 1 << 5 << QStringLiteral("数据库版本 3 没有升级到版本 5 的步骤") << 3;
}

void SchemaUpgradesTest::refusesWhatItCannotUpgrade() {
    QFETCH(int, version);
    QFETCH(int, current);
    QFETCH(QString, text);
    QFETCH(int, versionAfter);
    TestDatabase t;
    setVersion(t.db(), version);
    // Closed so that the bytes are read from a file no connection is writing to. The calls below
    // use the same object again and rely on it being reopened.
    t.db().close();
    const QByteArray before = fileBytes(t.path());

    try {
        upgradeSchema(t.db(), kSteps, current);
        QFAIL("the file was taken");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(text), qPrintable(e.message()));
    }

    QCOMPARE(schemaVersion(t.db()), versionAfter);
    // A refusal up front must not alter a single byte. The row from 1 to 5 is left out, since its
    // two steps did write to the file.
    if (versionAfter == version)
        QCOMPARE(fileBytes(t.path()), before);
}

void SchemaUpgradesTest::startUpRefusesANewerFile() {
    TestDatabase t;
    // One above the program's own version, so the case holds whatever kSchemaVersion becomes.
    setVersion(t.db(), kSchemaVersion + 1);
    FileDatabase db(t.path(), kTestKey);
    RecordingPrompter prompter;

    QVERIFY(!openDataModule(db, prompter));

    // Checked before shown[0] is read: on a failure QCOMPARE leaves the test, so an empty list is
    // never indexed.
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown[0].icon, Icon::Critical);
    QCOMPARE(prompter.shown[0].caption, QStringLiteral("Quenmori"));
    QVERIFY2(prompter.shown[0].text.contains(QStringLiteral("请安装新版本的本系统")),
             qPrintable(prompter.shown[0].text));
    QCOMPARE(schemaVersion(db), kSchemaVersion + 1);
}

QTEST_GUILESS_MAIN(SchemaUpgradesTest)
#include "test_schema_upgrades.moc"
