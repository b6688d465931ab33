// quenmori-admin server init and server upgrade, and the desk's way in to a
// server database.
#include "app/data_module.h"
#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/login_users.h"
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"
#include "store/audit_log.h"
#include "store/audited_rows.h"
#include "store/prescriptions.h"
#include "store/schema.h"
#include "store/table_layout.h"

#include "support/companion_run.h"
#include "support/test_server.h"
#include "support/test_services.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using namespace qm::test;

// Runs the admin program as a process of its own against a test database, then looks at the result
// through the connection code the desk uses. The link between the two is quenmori.ini in a
// temporary home folder, written by hand or by server connect. Two roles share the database: the
// owner makes, upgrades and prunes, while the program's role works with rows and is refused the
// rest. Each test asks for the test server first and is skipped without one.
class ServerInitTest : public QObject {
    Q_OBJECT

  private slots:
    void initCreatesTheTablesOnceAndTheDeskOpensThem();
    void upgradeGivesAnOlderServerItsLog();
    void withoutAServerOrAnOwnerNothingIsDone();
    void connectKeepsTheServerApartFromTheFileKey();
};

namespace {

// Writes the settings by hand, with no password line. An empty owner leaves its line out
// altogether, which is the case where init has to point to --owner.
void writeIni(const QString &home, const ServerTarget &program, const QString &owner) {
    QFile ini(home + QStringLiteral("/quenmori.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("[database]\nengine=postgresql\nhost=%1\ndbname=%2\nuser=%3\n")
                       .arg(program.host, program.dbname, program.user);
    if (!owner.isEmpty())
        text += QStringLiteral("owner=") + owner + u'\n';
    ini.write(text.toUtf8());
}

// The password goes in through the environment rather than the arguments, and the first test looks
// for it in both output streams to see that it is not repeated there.
CompanionRun admin(const QString &home, const QStringList &args) {
    return runCompanion(QStringLiteral(QM_ADMIN_PATH), home, args,
                        {{QStringLiteral("QUENMORI_ADMIN_PASSWORD"), QStringLiteral("admin-pw-17")}});
}

} // namespace

void ServerInitTest::initCreatesTheTablesOnceAndTheDeskOpensThem() {
    if (!TestServerDatabase::available())
        QSKIP("no test server");
    TestServerDatabase server(QStringLiteral("init"));
    QTemporaryDir home;
    writeIni(home.path(), server.programTarget(), kServerOwnerRole);

    // Before the tables are there, the desk says which server lacks them.
    {
        // Setting up the connection succeeds without the tables; it is openDataModule that returns
        // false and tells the user through the prompter. The block closes this connection before
        // init runs.
        std::unique_ptr<Database> db = connectConfiguredDatabase(ProgramFolder(home.path()));
        TestServices s;
        QVERIFY(!openDataModule(*db, s.prompter));
        QVERIFY2(s.prompter.texts().join(u'|').contains(QStringLiteral("server init")),
                 qPrintable(s.prompter.texts().join(u'|')));
    }

    const CompanionRun first = admin(home.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QVERIFY2(first.status == 0, first.err.constData());
    QVERIFY(!QByteArray(first.out + first.err).contains("admin-pw-17"));

    std::unique_ptr<Database> db = connectConfiguredDatabase(ProgramFolder(home.path()));
    TestServices s;
    QVERIFY2(openDataModule(*db, s.prompter), qPrintable(s.prompter.texts().join(u'|')));
    // Init leaves exactly one user, seen both as a row in the table and through loadLoginUsers.
    QCOMPARE(countRows(*db, userTable()), qint64(1));
    QCOMPARE(loadLoginUsers(*db).size(), qsizetype(1));
    // The program's role reads and writes rows, and changes no table.
    QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("alter table cfb add column x text")));

    // A second init leaves the tables and their rows as they are.
    db->exec(QStringLiteral("update Tboption set 名称 = '已有诊所'"));
    // The name just written is a marker: had init made the tables anew, it would be gone when it
    // is read back below. The refusal is status 1 with a message that everything was left as it
    // is.
    const CompanionRun again = admin(home.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QCOMPARE(again.status, 1);
    QVERIFY(QString::fromUtf8(again.err).contains(QStringLiteral("保持原样")));
    QCOMPARE(db->scalar(QStringLiteral("select 名称 from Tboption")).toString(), QStringLiteral("已有诊所"));

    // An upgrade of a database that is already at the current version is no error: it ends with
    // status 0 and names the version.
    const CompanionRun upgrade = admin(home.path(), {QStringLiteral("server"), QStringLiteral("upgrade")});
    QVERIFY2(upgrade.status == 0, upgrade.err.constData());
    QVERIFY(upgrade.out.contains(
        QByteArray(QByteArray("database version ") + QByteArray::number(kSchemaVersion))));
}

// A server made before the log gets it from the upgrade, with the program's
// role limited to adding entries through its writes; the companion lists,
// checks and (as the owner) prunes it.
void ServerInitTest::upgradeGivesAnOlderServerItsLog() {
    if (!TestServerDatabase::available())
        QSKIP("no test server");
    TestServerDatabase server(QStringLiteral("older"));
    QTemporaryDir home;
    writeIni(home.path(), server.programTarget(), kServerOwnerRole);
    QVERIFY2(admin(home.path(), {QStringLiteral("server"), QStringLiteral("init")}).status == 0,
             "init failed");
    {
        // Takes the fresh database back to its state before the log. This is done as the owner,
        // because the program's role may not change tables, and the block ends the connection
        // before the upgrade starts.
        ServerDatabase owner(server.ownerTarget());
        owner.open();
        owner.exec(QStringLiteral("drop table qm_audit"));
        // PostgreSQL tells functions of one name apart by their argument types, so all eight are
        // given. If the function gets another argument, this list has to follow.
        owner.exec(
            QStringLiteral("drop function qm_audit_add(text, text, text, text, text, text, text, text)"));
        owner.setUserVersion(kSchemaVersion - 1); // the version before the log
    }

    const CompanionRun upgrade = admin(home.path(), {QStringLiteral("server"), QStringLiteral("upgrade")});
    QVERIFY2(upgrade.status == 0, upgrade.err.constData());

    std::unique_ptr<Database> db = connectConfiguredDatabase(ProgramFolder(home.path()));
    db->open();
    QCOMPARE(db->userVersion(), kSchemaVersion);
    // Whoever is set here is entered in the log with each write. The admin in it is what audit
    // --user admin finds further down.
    db->setActor(
        {QStringLiteral("001"), QStringLiteral("admin"), QStringLiteral("01"), QStringLiteral("desk")});
    PrescriptionRow row;
    row.name = QStringLiteral("张三");
    savePrescriptionLogged(*db, row);
    // The program's role can add entries through its writes, but a direct delete or update on the
    // log must fail, or any desk could rewrite what it had done.
    QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("delete from qm_audit")));
    QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("update qm_audit set 摘要 = ''")));

    const CompanionRun listed =
        admin(home.path(), {QStringLiteral("audit"), QStringLiteral("--user"), QStringLiteral("admin")});
    QVERIFY2(listed.status == 0, listed.err.constData());
    const QStringList lines = QString::fromLocal8Bit(listed.out).split(u'\n', Qt::SkipEmptyParts);
    // One line for the entry and one for the total. The entry is split by tabs into the action,
    // cfb, 1 and the name saved above.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains(QStringLiteral("\t保存处方\tcfb\t1\t姓名：张三")), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("共 1 条"));
    const CompanionRun checked = admin(home.path(), {QStringLiteral("check")});
    QVERIFY2(checked.status == 0, checked.err.constData());

    // Pruning needs the owner, since the program's role was just refused a delete. The date lies
    // far ahead, so the entry made a moment ago counts as older and goes.
    const CompanionRun pruned =
        runCompanionAsOwner(QStringLiteral(QM_ADMIN_PATH), home.path(),
                            {QStringLiteral("audit"), QStringLiteral("prune"), QStringLiteral("--before"),
                             QStringLiteral("2999-01-01")});
    QVERIFY2(pruned.status == 0, pruned.err.constData());
    QVERIFY2(QString::fromLocal8Bit(pruned.out).contains(QStringLiteral("操作日志 1 条")),
             pruned.out.constData());
    // The log is not empty after pruning: the saved prescription's entry is gone, and the one left
    // is the record of the pruning itself, under the admin program's name.
    const std::vector<AuditEntry> left = readAuditEntries(*db);
    QCOMPARE(left.size(), std::size_t(1));
    QCOMPARE(left[0].action, audit_action::Prune);
    QCOMPARE(left[0].userName, QStringLiteral("quenmori-admin"));
    // The chain still has to check out although its earlier entry was removed.
    QCOMPARE(auditChainProblem(*db), QString());
}

// Two refusals, both with status 1 and a hint at the next step: a home without settings points to
// server connect, and settings without an owner point to --owner.
void ServerInitTest::withoutAServerOrAnOwnerNothingIsDone() {
    if (!TestServerDatabase::available())
        QSKIP("no test server");
    QTemporaryDir plain;
    const CompanionRun noServer = admin(plain.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QCOMPARE(noServer.status, 1);
    QVERIFY(noServer.err.contains("server connect"));

    TestServerDatabase server(QStringLiteral("noowner"));
    QTemporaryDir home;
    writeIni(home.path(), server.programTarget(), QString());
    const CompanionRun noOwner = admin(home.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QCOMPARE(noOwner.status, 1);
    QVERIFY(noOwner.err.contains("--owner"));
    // Looks into the database as the owner to see that the refused init stopped before making any
    // table.
    ServerDatabase owner(server.ownerTarget());
    owner.openUnchecked();
    QVERIFY(!owner.hasTable(QStringLiteral("manager")));
}

void ServerInitTest::connectKeepsTheServerApartFromTheFileKey() {
    if (!TestServerDatabase::available())
        QSKIP("no test server");
    TestServerDatabase server(QStringLiteral("connect"));
    QTemporaryDir home;
    const ProgramFolder folder(home.path());
    {
        // As init or migrate leave it: the file's key, which server push needs.
        QFile ini(folder.settingsPath());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[database]\npassword=the-file-key\n");
    }
    // The password holds a space and an apostrophe on purpose: it is compared after a round trip
    // through the settings file, so writing and reading must agree on such characters.
    const CompanionRun connected =
        runCompanion(QStringLiteral(QM_ADMIN_PATH), home.path(),
                     {QStringLiteral("server"), QStringLiteral("connect"), server.programTarget().host,
                      QStringLiteral("--dbname"), server.name()},
                     {{QStringLiteral("QUENMORI_SERVER_PASSWORD"), QStringLiteral("the app's pw")}});
    QVERIFY2(connected.status == 0, connected.err.constData());
    QVERIFY(QString::fromUtf8(connected.out).contains(QStringLiteral("已连上数据库服务器")));
    QVERIFY(!QByteArray(connected.out + connected.err).contains("the app's pw"));

    // The key of the database file and the server's password are both passwords in one file.
    // Connect must add the second without touching the first, or server push could no longer open
    // the file.
    QCOMPARE(IniFile::of(folder).keySetting().key.value_or(QString()), QStringLiteral("the-file-key"));
    const EngineSetting engine = IniFile::of(folder).engine();
    QVERIFY(engine.server);
    QCOMPARE(engine.server->password, QStringLiteral("the app's pw"));
    // No user was given on the command line: connect fills in the program's role by itself.
    QCOMPARE(engine.server->user, kServerProgramRole);
    QCOMPARE(engine.server->dbname, server.name());
    // The owner's name came with it: init needs nothing more.
    const CompanionRun init = admin(home.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QVERIFY2(init.status == 0, init.err.constData());
    // Written again, the section is replaced, not repeated.
    const CompanionRun again =
        runCompanion(QStringLiteral(QM_ADMIN_PATH), home.path(),
                     {QStringLiteral("server"), QStringLiteral("connect"), server.programTarget().host,
                      QStringLiteral("--dbname"), server.name()},
                     {{QStringLiteral("QUENMORI_SERVER_PASSWORD"), QStringLiteral("new pw")}});
    QCOMPARE(again.status, 0);
    QCOMPARE(IniFile::of(folder).engine().server->password, QStringLiteral("new pw"));
    // Counts the section in the raw text, because reading the password back through IniFile would
    // not show whether an old section was still there.
    QFile ini(folder.settingsPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll().count("[server]"), qsizetype(1));
}

QTEST_GUILESS_MAIN(ServerInitTest)
#include "test_server_init.moc"
