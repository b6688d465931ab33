// Which engine quenmori.ini names, and how a server is reached.
#include "app/key_setting.h"
#include "platform/database.h"
#include "platform/program_folder.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

class EngineSettingTest : public QObject {
    Q_OBJECT

  private slots:
    void readsTheServer_data();
    void readsTheServer();
    void sslIsRequiredBeyondThisComputer_data();
    void sslIsRequiredBeyondThisComputer();
};

void EngineSettingTest::readsTheServer_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("described");
    QTest::addColumn<bool>("error");
    QTest::newRow("no file entry: the folder's data.mdb") << QString() << false << QString() << false;
    QTest::newRow("the file engine by name") << "[database]\nengine=sqlcipher\n"
                                             << false << QString() << false;
    QTest::newRow("a server, dbname by default")
        << "[database]\nengine = PostgreSQL\nhost=192.168.1.10\nuser=quenmori_app\npassword= p w;#\n"
        << true << "192.168.1.10/quenmori" << false;
    QTest::newRow("a server with port and name")
        << "[database]\nengine=postgresql\nhost=srv\nport=5433\ndbname=clinic\n"
        << true << "srv:5433/clinic" << false;
    QTest::newRow("entries of another section do not count")
        << "[other]\nengine=postgresql\n[database]\npassword=x\n"
        << false << QString() << false;
    QTest::newRow("an engine of no kind") << "[database]\nengine=mysql\n" << false << QString() << true;
}

void EngineSettingTest::readsTheServer() {
    QFETCH(QString, ini);
    QFETCH(bool, server);
    QFETCH(QString, described);
    QFETCH(bool, error);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    if (!ini.isNull()) {
        QFile file(folder.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    const EngineSetting setting = readEngineSetting(folder);
    QCOMPARE(setting.server.has_value(), server);
    QCOMPARE(!setting.error.isEmpty(), error);
    if (server)
        QCOMPARE(setting.server->describe(), described);
    if (ini.contains(QStringLiteral("p w;#")))
        QCOMPARE(setting.server->password, QStringLiteral("p w;#"));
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
    QTest::newRow("this computer's socket") << QString() << QString() << "prefer" << QString();
    QTest::newRow("a socket folder") << "/run/postgresql" << QString() << "prefer" << QString();
    QTest::newRow("localhost") << "localhost" << QString() << "prefer" << QString();
    QTest::newRow("loopback") << "127.0.0.1" << QString() << "prefer" << QString();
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

QTEST_GUILESS_MAIN(EngineSettingTest)
#include "test_engine_setting.moc"
