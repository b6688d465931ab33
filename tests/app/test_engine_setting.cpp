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
    void aFailedConnectionIsExplainedInChinese_data();
    void aFailedConnectionIsExplainedInChinese();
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

void EngineSettingTest::aFailedConnectionIsExplainedInChinese_data() {
    QTest::addColumn<QString>("reason"); // the client library's words
    QTest::addColumn<QString>("said");
    QTest::newRow("an impostor's certificate") << "SSL error: certificate verify failed"
                                               << "无法确认数据库服务器 db.clinic:5432/quenmori 的身份";
    QTest::newRow("a certificate for another name")
        << "server certificate for \"other\" does not match host name \"db.clinic\""
        << "冒充服务器";
    QTest::newRow("no authority on this computer")
        << "root certificate file \"/root/.postgresql/root.crt\" does not exist"
        << "server-ca.crt";
    QTest::newRow("no password") << "fe_sendauth: no password supplied"
                                 << "要求 quenmori_app 的密码";
    QTest::newRow("no channel binding")
        << "channel binding required, but server authenticated client without "
           "channel binding"
        << "通道绑定";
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
    QVERIFY2(text.contains(said), qPrintable(text));
}

QTEST_GUILESS_MAIN(EngineSettingTest)
#include "test_engine_setting.moc"
