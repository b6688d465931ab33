// A server on another computer is known by the certificate the clinic's own
// authority made for it (quenmori-admin server certificate): an impostor
// with a certificate of its own is refused before any password goes to it.
#include "app/database_key.h"
#include "app/ini_file.h"
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"
#include "setup/server_certificates.h"
#include "support/companion_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

// Starts a temporary PostgreSQL server with TLS and connects to it as a desk would, with the
// clinic's authority file in its program folder. The admin program makes the clinic's certificate,
// its authority file is copied to the desk, and the server then runs either on that certificate or
// on one from another authority for the same address. The desk's quenmori.ini has to be written
// before the connection is set up, as host, port and password come from it. The genuine server
// must end in an SSL session, the impostor in a DbError that names the address.
class ServerIdentityTest : public QObject {
    Q_OBJECT
  private slots:
    void onlyTheClinicsOwnServerIsAccepted_data();
    void onlyTheClinicsOwnServerIsAccepted();
};

namespace {

// Not 127.0.0.1: to the program this is another computer.
const QString kAddress = QStringLiteral("127.0.0.2");
const QString kPassword = QStringLiteral("desk pass");

// Binds to port 0, so that the system picks an unused port, reads the number back with getsockname
// and closes the socket to leave the port to the server.
QString freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7f000002);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return QString::number(ntohs(address.sin_port));
}

QString script() {
    return qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/tests/support/test_server.sh");
}

// A server with the certificates in certs, for as long as it lives.
class TlsServer {
  public:
    // Starts the server and creates the role the desk logs in with. If the script fails, no role
    // is made and started() stays false, which the test turns into a skip.
    TlsServer(const QString &certs, const QString &port) : state_(dir_.filePath(QStringLiteral("state"))) {
        started_ = QProcess::execute(script(), {QStringLiteral("start"), state_, QStringLiteral("tls"), certs,
                                                kAddress, port}) == 0;
        if (!started_)
            return;
        // The state file's text, without its line end, is the host for the superuser's connection;
        // the desk itself goes to kAddress.
        QFile file(state_);
        file.open(QIODevice::ReadOnly);
        ServerTarget super;
        super.host = QString::fromUtf8(file.readAll()).trimmed();
        super.port = port;
        super.dbname = QStringLiteral("postgres");
        super.user = QStringLiteral("qm_super");
        ServerDatabase db(super);
        db.openUnchecked();
        db.exec(QStringLiteral("create role quenmori_app login password '%1'").arg(kPassword));
    }
    // Runs after a failed start too. The state file is still there for the script, because dir_ is
    // removed only after this body.
    ~TlsServer() { QProcess::execute(script(), {QStringLiteral("stop"), state_}); }
    bool started() const { return started_; }

  private:
    // Must stay above state_, whose path is made from it in the constructor: members are
    // initialised in the order they are declared.
    QTemporaryDir dir_;
    QString state_;
    bool started_ = false;
};

} // namespace

void ServerIdentityTest::onlyTheClinicsOwnServerIsAccepted_data() {
    QTest::addColumn<bool>("impostor");
    QTest::newRow("the clinic's own server") << false;
    QTest::newRow("an impostor with a certificate of its own") << true;
}

void ServerIdentityTest::onlyTheClinicsOwnServerIsAccepted() {
    QFETCH(bool, impostor);
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("no openssl program");
    QTemporaryDir clinic, other, desk;
    const CompanionRun made = runCompanion(QStringLiteral(QM_ADMIN_PATH), desk.path(),
                                           {QStringLiteral("server"), QStringLiteral("certificate"), kAddress,
                                            QStringLiteral("--out"), clinic.path()});
    QCOMPARE(made.status, 0);
    // The output must tell the user to copy the file to the program folder of every computer; the
    // next step does just that for the desk.
    QVERIFY(QString::fromUtf8(made.out).contains(QStringLiteral("复制到每台电脑的程序文件夹")));
    QVERIFY(QFile::copy(clinic.filePath(kClinicAuthorityFile), desk.filePath(kClinicAuthorityFile)));
    if (impostor)
        makeServerCertificates(other.path(), {kAddress}); // the same name, its own authority

    const QString port = freePort();
    TlsServer server(impostor ? other.path() : clinic.path(), port);
    if (!server.started())
        QSKIP("no database server could be started with SSL");
    QFile ini(desk.filePath(QStringLiteral("quenmori.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[database]\nengine=postgresql\nhost=%1\nport=%2\ndbname=postgres\n"
                             "user=quenmori_app\npassword=%3\n")
                  .arg(kAddress, port, kPassword)
                  .toUtf8());
    ini.close();

    const std::unique_ptr<Database> db = connectConfiguredDatabase(ProgramFolder(desk.path()));
    if (impostor) {
        // The refusal has to come as an exception from opening. If none comes, QFAIL ends the test
        // there.
        try {
            db->openUnchecked();
            QFAIL("the impostor was taken for the server");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("无法确认数据库服务器 %1").arg(kAddress)),
                     qPrintable(e.message()));
        }
        return;
    }
    db->openUnchecked();
    // pg_stat_ssl has a row for each server process. Picking the one of this connection shows that
    // this very session is encrypted, not merely that the server could do it.
    QCOMPARE(db->scalar(QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()")).toBool(),
             true);
}

QTEST_GUILESS_MAIN(ServerIdentityTest)
#include "test_server_identity.moc"
