// The companion command's init, as an installer script runs it.
#include "platform/database.h"
#include "app/passwords.h"
#include "app/users.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

// Runs the companion command's init as a separate process and judges it by exit code, error text
// and the files it leaves. runInit gives each run its own home folder and password through the
// environment. One test creates a database and shows that a second init leaves it byte for byte
// alone; the other shows that without a password nothing is created.
class AdminInitTest : public QObject {
    Q_OBJECT

  private slots:
    void createsTheDatabaseOnceAndNeverOverwritesIt();
    void refusesWithoutAPassword();

  private:
    int runInit(const QString &home, const QString &password, const QStringList &extra,
                QByteArray *err = nullptr);
};

int AdminInitTest::runInit(const QString &home, const QString &password, const QStringList &extra,
                           QByteArray *err) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), home);
    // A null password removes the variable, so one set in the tester's own environment cannot
    // reach the command.
    if (password.isNull())
        env.remove(QStringLiteral("QUENMORI_ADMIN_PASSWORD"));
    else
        env.insert(QStringLiteral("QUENMORI_ADMIN_PASSWORD"), password);
    p.setProcessEnvironment(env);
    // Empty input: a command that asked a question would meet the end of input and not wait for an
    // answer.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(QM_ADMIN_PATH), QStringList{QStringLiteral("init")} + extra);
    // False on a timeout or when the program did not start; -1 matches neither of the codes the
    // tests expect.
    if (!p.waitForFinished(60000))
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}

void AdminInitTest::createsTheDatabaseOnceAndNeverOverwritesIt() {
    QTemporaryDir home;
    // The password is given with spaces around it and is checked below without them.
    QCOMPARE(runInit(home.path(), QStringLiteral(" s3cret "), {QStringLiteral("--demo")}), 0);
    const QString path = home.filePath(QStringLiteral("data.mdb"));
    {
        Database db(path, QStringLiteral("qmt_ezc"));
        const QVector<UserEntry> users = loadLoginUsers(db);
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0].number, QStringLiteral("001"));
        QVERIFY(verifyPassword(users[0].password, QStringLiteral("s3cret")));
        QVERIFY(db.scalar(QStringLiteral("select count(*) from ypb")).toInt() > 0);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QByteArray err;
    QCOMPARE(runInit(home.path(), QStringLiteral("other"), {}, &err), 1);
    QVERIFY2(err.contains("already exists"), err.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void AdminInitTest::refusesWithoutAPassword() {
    QTemporaryDir home;
    QByteArray err;
    QCOMPARE(runInit(home.path(), QString(), {}, &err), 1);
    QVERIFY(!err.isEmpty());
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("data.mdb"))));
    // Hidden files are listed too, so a half-made or temporary file would also be found.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(AdminInitTest)
#include "test_admin_init.moc"
