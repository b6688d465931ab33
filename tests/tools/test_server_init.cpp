// quenmori-admin server init and server upgrade, and the desk's way in to a
// server database.
#include "app/data_module.h"
#include "app/key_setting.h"
#include "app/login_users.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "store/schema.h"
#include "store/table_layout.h"

#include "support/companion_run.h"
#include "support/test_server.h"
#include "support/test_services.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using namespace qm::test;

// Runs the companion's server commands against a real test server and then looks at the result as
// the desk would, through the settings file in the home folder. The tests cover init before and
// after the tables exist, init without a server or an owner, and connect writing the server's
// settings beside the file key. Each makes its own database and home folder, and is skipped where
// no test server is available.
class ServerInitTest : public QObject {
    Q_OBJECT

  private slots:
    void initCreatesTheTablesOnceAndTheDeskOpensThem();
    void withoutAServerOrAnOwnerNothingIsDone();
    void connectKeepsTheServerApartFromTheFileKey();
};

namespace {

// Writes the settings by hand, as a configured folder would hold them. The owner line is left out
// altogether when the owner is empty, which is the case withoutAServerOrAnOwnerNothingIsDone
// needs.
void writeIni(const QString &home, const ServerTarget &program, const QString &owner) {
    QFile ini(home + QStringLiteral("/quenmori.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("[database]\nengine=postgresql\nhost=%1\ndbname=%2\nuser=%3\n")
                       .arg(program.host, program.dbname, program.user);
    if (!owner.isEmpty())
        text += QStringLiteral("owner=") + owner + u'\n';
    ini.write(text.toUtf8());
}

// The password goes in through the environment and not the arguments; it is an unusual string, so
// a search of the output can show whether the command repeated it.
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
        // This connection lives only in the block and is closed before init runs; the desk's later
        // look uses a fresh one.
        std::unique_ptr<Database> db = connectConfiguredDatabase(ProgramFolder(home.path()));
        TestServices s;
        QVERIFY(!openDataModule(*db, s.prompter));
        QVERIFY2(s.prompter.texts().join(u'|').contains(QStringLiteral("server init")),
                 qPrintable(s.prompter.texts().join(u'|')));
    }

    const CompanionRun first = admin(home.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QVERIFY2(first.status == 0, first.err.constData());
    // Both streams are searched together, so the password may appear neither in the normal output
    // nor in the messages.
    QVERIFY(!QByteArray(first.out + first.err).contains("admin-pw-17"));

    std::unique_ptr<Database> db = connectConfiguredDatabase(ProgramFolder(home.path()));
    TestServices s;
    QVERIFY2(openDataModule(*db, s.prompter), qPrintable(s.prompter.texts().join(u'|')));
    // Init leaves exactly one user, and the login list offers that same one.
    QCOMPARE(countRows(*db, userTable()), qint64(1));
    QCOMPARE(loadLoginUsers(*db).size(), qsizetype(1));
    // The program's role reads and writes rows, and changes no table.
    QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("alter table cfb add column x text")));

    // A second init leaves the tables and their rows as they are.
    db->exec(QStringLiteral("update Tboption set 名称 = '已有诊所'"));
    // The clinic name changed just above is the marker: had the second init made the tables anew,
    // the name read back below would be gone.
    const CompanionRun again = admin(home.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QCOMPARE(again.status, 1);
    QVERIFY(again.err.contains("left as it is"));
    QCOMPARE(db->scalar(QStringLiteral("select 名称 from Tboption")).toString(), QStringLiteral("已有诊所"));

    // The tables are already current here, so upgrade has to succeed all the same and report the
    // version this program is built for.
    const CompanionRun upgrade = admin(home.path(), {QStringLiteral("server"), QStringLiteral("upgrade")});
    QVERIFY2(upgrade.status == 0, upgrade.err.constData());
    QVERIFY(upgrade.out.contains(
        QByteArray(QByteArray("database version ") + QByteArray::number(kSchemaVersion))));
}

void ServerInitTest::withoutAServerOrAnOwnerNothingIsDone() {
    if (!TestServerDatabase::available())
        QSKIP("no test server");
    // A folder with no settings file at all; the message must point to the command that makes one.
    QTemporaryDir plain;
    const CompanionRun noServer = admin(plain.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QCOMPARE(noServer.status, 1);
    QVERIFY(noServer.err.contains("server connect"));

    // Here the database exists and is configured, and only the owner's name is missing, so the
    // refusal can come from nothing else.
    TestServerDatabase server(QStringLiteral("noowner"));
    QTemporaryDir home;
    writeIni(home.path(), server.programTarget(), QString());
    const CompanionRun noOwner = admin(home.path(), {QStringLiteral("server"), QStringLiteral("init")});
    QCOMPARE(noOwner.status, 1);
    QVERIFY(noOwner.err.contains("--owner"));
    // The tables are looked for over the owner's connection, not the program's, to show that the
    // refused init created nothing.
    Database owner(server.ownerTarget());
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
    // Only the host and the database name are given. The program's role, compared below, and the
    // owner's name that init needs are filled in by the command.
    const CompanionRun connected =
        runCompanion(QStringLiteral(QM_ADMIN_PATH), home.path(),
                     {QStringLiteral("server"), QStringLiteral("connect"), server.programTarget().host,
                      QStringLiteral("--dbname"), server.name()},
                     {{QStringLiteral("QUENMORI_SERVER_PASSWORD"), QStringLiteral("the app's pw")}});
    QVERIFY2(connected.status == 0, connected.err.constData());
    QVERIFY(QString::fromUtf8(connected.out).contains(QStringLiteral("已连上数据库服务器")));
    QVERIFY(!QByteArray(connected.out + connected.err).contains("the app's pw"));

    // The file's key and the server's password are read back separately: connecting must neither
    // replace the first nor mix the two.
    QCOMPARE(readKeySetting(folder).key.value_or(QString()), QStringLiteral("the-file-key"));
    const EngineSetting engine = readEngineSetting(folder);
    // Checked first, because the lines below read through it.
    QVERIFY(engine.server);
    // The password holds a space and an apostrophe, and must come back from the settings file
    // exactly as it was given.
    QCOMPARE(engine.server->password, QStringLiteral("the app's pw"));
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
    // The new password is in force, so the second connect rewrote the settings and did not keep
    // the older ones.
    QCOMPARE(readEngineSetting(folder).server->password, QStringLiteral("new pw"));
    QFile ini(folder.settingsPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The header is counted in the raw file, since a reader of the settings might accept a
    // repeated section without a word.
    QCOMPARE(ini.readAll().count("[server]"), qsizetype(1));
}

// No windows are made here, so the tests run without a display.
QTEST_GUILESS_MAIN(ServerInitTest)
#include "test_server_init.moc"
