// Which engine quenmori.ini names, and how a server is reached.
#include "app/database_key.h"
#include "app/ini_file.h"
#include "platform/db/database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

// The tests that read settings write a quenmori.ini into a temporary folder of their own, read it
// with IniFile::of and compare the entries, the key or the engine that come out. The last two test
// functions need no file: they fill a ServerTarget by hand and check the SSL mode, the channel
// binding and the text shown for a failed connection. QtTest runs a slot once for each row its
// _data partner adds, so a new case is usually one more row. No state is shared between the rows,
// as the class has no members.
class EngineSettingTest : public QObject {
    Q_OBJECT

  private slots:
    void entriesAsTheFileHasThem_data();
    void entriesAsTheFileHasThem();
    void theFileIsReadOnce();
    void readsTheServer_data();
    void readsTheServer();
    void sslIsRequiredBeyondThisComputer_data();
    void sslIsRequiredBeyondThisComputer();
    void aFailedConnectionIsExplainedInChinese_data();
    void aFailedConnectionIsExplainedInChinese();
};

namespace {

// Opening with WriteOnly empties an existing file, so a second call replaces the settings rather
// than adding to them. The file is closed when the helper returns, which puts the text on disk
// before the caller reads it.
void writeIni(const ProgramFolder &folder, const QByteArray &text) {
    QFile file(folder.settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

void EngineSettingTest::entriesAsTheFileHasThem_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("server"); // the server's entry, else [database]'s
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // null: none
    // A null string, not an empty one: the test takes isNull() to mean that no entry may be found.
    const QString none;
    QTest::newRow("no file") << QByteArray() << false << "machine-number" << none;
    QTest::newRow("the first of two")
        << QByteArray("[database]\nmachine-number=02\nmachine-number=03\n") << false << "machine-number"
        << "02";
    // An entry without a value is passed over and the search goes on, so the second line's 04 is
    // found. Blanks around the name and the value are dropped.
    QTest::newRow("an empty one is unset")
        << QByteArray("[database]\nmachine-number=\nmachine-number = 04 \n") << false << "machine-number"
        << "04";
    QTest::newRow("names in any case")
        << QByteArray("[ DataBase ]\nMachine-Number=05\n") << false << "machine-number"
        << "05";
    QTest::newRow("comments and stray lines")
        << QByteArray("[database]\n;machine-number=06\n# x=1\nplain\n") << false << "machine-number" << none;
    QTest::newRow("another section's")
        << QByteArray("[other]\nmachine-number=07\n") << false << "machine-number" << none;
    QTest::newRow("the server's from [server]")
        << QByteArray("[database]\nhost=a\n[server]\nhost=b\n") << true << "host"
        << "b";
    // A fallback here would give "a". The [server] section exists, so its empty host counts as
    // unset and [database] is not asked.
    QTest::newRow("an empty [server] entry still makes the section")
        << QByteArray("[database]\nhost=a\n[server]\nhost=\n") << true << "host" << none;
    QTest::newRow("the server's from [database] of older files")
        << QByteArray("[database]\nhost=a\n") << true << "host"
        << "a";
    // The line is split at its first equals sign, and just the outer blank goes: the second "=",
    // the quotes and the closing semicolon all belong to the value.
    QTest::newRow("a value keeps its marks")
        << QByteArray("[database]\npassword= a=b, \"c\";\n") << false << "password"
        << "a=b, \"c\";";
}

void EngineSettingTest::entriesAsTheFileHasThem() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, server);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    // An empty text stands for a missing file, so nothing is written for it.
    if (!ini.isEmpty())
        writeIni(folder, ini);
    const IniFile file = IniFile::of(folder);
    const std::optional<QString> found = server ? file.serverEntry(name) : file.databaseEntry(name);
    // Presence is compared first; a mismatch ends the test here, before a missing value could be
    // read.
    QCOMPARE(found.has_value(), !value.isNull());
    if (found)
        QCOMPARE(*found, value);
}

// One reading answers every setting: what the file says later is a new reading's.
void EngineSettingTest::theFileIsReadOnce() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    // The [server] section alone is enough for engine() to report a server; there is no engine=
    // line.
    writeIni(folder, "[database]\npassword=k1\nbusy-timeout=90\n[server]\nhost=srv\nuser=app\n");
    const IniFile ini = IniFile::of(folder);
    // The new text has another key and no server, so if the reading above went back to the file,
    // it would show as k2 or as a missing server.
    writeIni(folder, "[database]\npassword=k2\n");
    QCOMPARE(ini.keySetting().key, std::optional<QString>(QStringLiteral("k1")));
    QCOMPARE(ini.busyTimeoutSeconds(), std::optional<int>(90));
    const EngineSetting engine = ini.engine();
    QVERIFY(engine.server);
    QCOMPARE(engine.server->user, QStringLiteral("app"));
    QCOMPARE(IniFile::of(folder).keySetting().key, std::optional<QString>(QStringLiteral("k2")));
    QVERIFY(!IniFile::of(folder).engine().server);
}

void EngineSettingTest::readsTheServer_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("described");
    QTest::addColumn<bool>("error");
    QTest::newRow("no file entry: the folder's data.mdb") << QString() << false << QString() << false;
    QTest::newRow("the file engine by name") << "[database]\nengine=sqlcipher\n"
                                             << false << QString() << false;
    // The file gives no port, so the description has none, and the missing dbname becomes
    // quenmori. The engine's name is taken in any case.
    QTest::newRow("a server, dbname by default")
        << "[database]\nengine = PostgreSQL\nhost=192.168.1.10\nuser=quenmori_app\npassword= p w;#\n"
        << true << "192.168.1.10/quenmori" << false;
    QTest::newRow("a server with port and name")
        << "[database]\nengine=postgresql\nhost=srv\nport=5433\ndbname=clinic\n"
        << true << "srv:5433/clinic" << false;
    QTest::newRow("entries of another section do not count")
        << "[other]\nengine=postgresql\n[database]\npassword=x\n"
        << false << QString() << false;
    // An unknown engine gives an error text and no server.
    QTest::newRow("an engine of no kind") << "[database]\nengine=mysql\n" << false << QString() << true;
}

void EngineSettingTest::readsTheServer() {
    QFETCH(QString, ini);
    QFETCH(bool, server);
    QFETCH(QString, described);
    QFETCH(bool, error);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    // Here a null text means no file, where the first test goes by an empty one.
    if (!ini.isNull()) {
        QFile file(folder.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    const EngineSetting setting = IniFile::of(folder).engine();
    QCOMPARE(setting.server.has_value(), server);
    QCOMPARE(!setting.error.isEmpty(), error);
    if (server)
        QCOMPARE(setting.server->describe(), described);
    // The row's line is "password= p w;#": the leading blank goes, while the inner blank, the
    // semicolon and the hash stay.
    if (ini.contains(QStringLiteral("p w;#")))
        QCOMPARE(setting.server->password, QStringLiteral("p w;#"));
    // An engine that is not understood must stop the connection; quietly opening the folder's
    // data.mdb instead would show the clinic the wrong data.
    if (error)
        QVERIFY_THROWS_EXCEPTION(DbError, connectConfiguredDatabase(folder));
}

void EngineSettingTest::sslIsRequiredBeyondThisComputer_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("sslmode");
    QTest::addColumn<QString>("effective");
    QTest::addColumn<QString>("channelBinding");
    QTest::newRow("another computer") << "192.168.1.10" << QString() << "verify-full"
                                      << "require";
    QTest::newRow("a name") << "server.clinic" << QString() << "verify-full"
                            << "require";
    // An empty host means the local socket, and so does a path such as /run/postgresql in the next
    // row. Neither leaves the computer, so SSL is merely preferred and no channel binding is asked
    // for.
    QTest::newRow("this computer's socket") << QString() << QString() << "prefer" << QString();
    QTest::newRow("a socket folder") << "/run/postgresql" << QString() << "prefer" << QString();
    QTest::newRow("localhost") << "localhost" << QString() << "prefer" << QString();
    QTest::newRow("loopback") << "127.0.0.1" << QString() << "prefer" << QString();
    // An sslmode that is set replaces verify-full, but channel binding still follows from the host
    // and stays required.
    QTest::newRow("as the ini says") << "192.168.1.10"
                                     << "verify-ca"
                                     << "verify-ca"
                                     << "require";
}

void EngineSettingTest::sslIsRequiredBeyondThisComputer() {
    QFETCH(QString, host);
    QFETCH(QString, sslmode);
    QFETCH(QString, effective);
    QFETCH(QString, channelBinding);
    ServerTarget t;
    t.host = host;
    t.sslmode = sslmode;
    QCOMPARE(t.effectiveSslMode(), effective);
    QCOMPARE(t.effectiveChannelBinding(), channelBinding);
}

void EngineSettingTest::aFailedConnectionIsExplainedInChinese_data() {
    QTest::addColumn<QString>("reason"); // the client library's words
    QTest::addColumn<QString>("said");
    // The expected text names the server as host:port/dbname, built from the target the test fills
    // in below.
    QTest::newRow("an impostor's certificate") << "SSL error: certificate verify failed"
                                               << "无法确认数据库服务器 db.clinic:5432/quenmori 的身份";
    QTest::newRow("a certificate for another name")
        << "server certificate for \"other\" does not match host name \"db.clinic\""
        << "冒充服务器";
    // The explanation must name server-ca.crt, which the library's own words do not mention.
    QTest::newRow("no authority on this computer")
        << "root certificate file \"/root/.postgresql/root.crt\" does not exist"
        << "server-ca.crt";
    QTest::newRow("no password") << "fe_sendauth: no password supplied"
                                 << "要求 quenmori_app 的密码";
    QTest::newRow("no channel binding")
        << "channel binding required, but server authenticated client without "
           "channel binding"
        << "通道绑定";
    // A reason that matches none of the known ones gets the general advice to check that the
    // server is running.
    QTest::newRow("anything else") << "Connection refused"
                                   << "请确认服务器已开启";
}

void EngineSettingTest::aFailedConnectionIsExplainedInChinese() {
    QFETCH(QString, reason);
    QFETCH(QString, said);
    ServerTarget t;
    t.host = QStringLiteral("db.clinic");
    t.port = QStringLiteral("5432");
    t.dbname = QStringLiteral("quenmori");
    t.user = QStringLiteral("quenmori_app");
    const QString text = connectionFailureText(t, reason);
    // A fragment is looked for, not the whole text, so the wording around it may change without
    // breaking the row.
    QVERIFY2(text.contains(said), qPrintable(text));
}

// Makes a main() without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(EngineSettingTest)
#include "test_engine_setting.moc"
