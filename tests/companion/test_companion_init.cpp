// The companion command's init, as an installer script runs it.
#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/login_users.h"
#include "app/passwords.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/file/file_key.h"
#include "platform/program_folder.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/system_fixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using qm::test::fileBytes;
using qm::test::fileMode;
using qm::test::opensWith;
using qm::test::writeBytes;

// Runs the companion's init, rekey, backup, restore and check on temporary program folders and
// looks at the files they leave. Each call of run is a process of its own, so one command hands
// over to the next only through the folder: the database, quenmori.ini with its key, the backups
// and the template. Many checks therefore read the key from the settings afresh and try whether it
// opens the database. Commands that build on one another must keep their order, above all in the
// disaster recovery test, where a backup and the settings copied beside it have to belong to the
// same key.
class AdminInitTest : public QObject {
    Q_OBJECT

  private slots:
    void createsTheDatabaseOnceAndNeverOverwritesIt();
    void refusesWithoutAPassword();
    void fillsTheProgramFolderPrivately();
    void keepsAConfiguredKeyAndAClinicsOwnTemplate();
    void removesStaleTemporariesOfItsOwn();
    void rekeyGivesANewKeyAndKeepsTheData();
    void disasterRecoveryOnANewComputer();
    void underSudoFilesBelongToTheFolderOwner();

  private:
    int runInit(const QString &home, const QString &password, const QStringList &extra,
                QByteArray *err = nullptr) {
        return run(QStringLiteral("init"), home, password, extra, err);
    }
    int run(const QString &command, const QString &home, const QString &password, const QStringList &extra,
            QByteArray *err = nullptr);
};

// Passes the folder and the password in the environment and returns the exit code, or -1 if the
// program does not finish within a minute. In that case err keeps its earlier content.
int AdminInitTest::run(const QString &command, const QString &home, const QString &password,
                       const QStringList &extra, QByteArray *err) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), home);
    // A null password takes the variable out, so one set in the tester's own environment cannot
    // slip in. An empty but not null string would be passed on.
    if (password.isNull())
        env.remove(QStringLiteral("QUENMORI_ADMIN_PASSWORD"));
    else
        env.insert(QStringLiteral("QUENMORI_ADMIN_PASSWORD"), password);
    p.setProcessEnvironment(env);
    // A program that asks for a password meets the end of its input at once instead of waiting for
    // the time limit.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(QM_ADMIN_PATH), QStringList{command} + extra);
    if (!p.waitForFinished(60000))
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}

void AdminInitTest::createsTheDatabaseOnceAndNeverOverwritesIt() {
    QTemporaryDir home;
    // The blanks around the password are deliberate: the check below uses s3cret without them, so
    // init has to trim what it is given.
    QCOMPARE(runInit(home.path(), QStringLiteral(" s3cret "), {QStringLiteral("--demo")}), 0);
    const QString path = home.filePath(QStringLiteral("data.mdb"));
    {
        // Opened in a block of its own, so the database is closed again before the file's bytes
        // are read.
        FileDatabase db(path, databaseKey(ProgramFolder(home.path())));
        const QVector<UserEntry> users = loadLoginUsers(db);
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0].number, QStringLiteral("001"));
        QVERIFY(verifyPassword(users[0].password, QStringLiteral("s3cret")));
        // The rows come from --demo.
        QVERIFY(db.scalar(QStringLiteral("select count(*) from ypb")).toInt() > 0);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QByteArray err;
    // A second init with another password must fail and leave the file byte for byte as it was,
    // which keeps the first password too.
    QCOMPARE(runInit(home.path(), QStringLiteral("other"), {}, &err), 1);
    QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("已存在")), err.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void AdminInitTest::refusesWithoutAPassword() {
    QTemporaryDir home;
    QByteArray err;
    // QString() is null, so the variable is missing altogether.
    QCOMPARE(runInit(home.path(), QString(), {}, &err), 1);
    QVERIFY(!err.isEmpty());
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("data.mdb"))));
    // Hidden files are listed too, so a temporary file left by the refused run would show up.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void AdminInitTest::fillsTheProgramFolderPrivately() {
    QTemporaryDir a, b;
    // Two folders are set up the same way, so that their keys can be compared.
    for (const QTemporaryDir *home : {&a, &b})
        QCOMPARE(runInit(home->path(), QStringLiteral("pw"), {}), 0);
    const ProgramFolder folder(a.path());
    // Each database has its own key, and only the key in quenmori.ini opens it.
    const QString key = databaseKey(folder);
    QVERIFY(key != defaultDatabaseKey());
    QVERIFY(key != databaseKey(ProgramFolder(b.path())));
    // Random bits need no derivation at every open: the key is a raw one.
    QVERIFY(isRawKey(key));
    QVERIFY(opensWith(folder.databasePath(), key));
    // The default key must fail too, otherwise the key in the settings would protect nothing.
    QVERIFY(!opensWith(folder.databasePath(), defaultDatabaseKey()));
    // The database and its key are the owner's alone.
    for (const QString &path : {folder.databasePath(), folder.settingsPath()})
        QCOMPARE(fileMode(path), 0600);
    // Printing and backups work in the new folder without further setup.
    const QByteArray shipped =
        fileBytes(qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/Report/xycf.rmf"));
    // If the shipped template could not be read, the comparison below would prove nothing.
    QVERIFY(!shipped.isEmpty());
    QCOMPARE(fileBytes(folder.defaultTemplatePath()), shipped);
    QVERIFY(QFileInfo(folder.backupDir()).isDir());
    // Exactly these two files at the top of the folder, hidden ones included: no temporary file or
    // journal stays behind.
    QCOMPARE(QDir(a.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("data.mdb"), QStringLiteral("quenmori.ini")}));
}

void AdminInitTest::keepsAConfiguredKeyAndAClinicsOwnTemplate() {
    QTemporaryDir home;
    const ProgramFolder folder(home.path());
    // A key as a clinic may choose it: comma, quotes, inner blanks, Chinese.
    const QString key = QStringLiteral("clinic,2024 \"仁心\" 'a;b' 诊所");
    // Only the password under [Database] counts, not the one under [other]. The blanks around the
    // equals sign and at the line's end are not part of the key, while the quotes and inner blanks
    // are.
    const QByteArray ini = "; clinic settings\r\n[other]\r\npassword=not this one\r\n[Database]\r\n"
                           "password = " +
                           key.toUtf8() + "  \r\n";
    writeBytes(folder.settingsPath(), ini);
    QVERIFY(QDir().mkpath(folder.reportDir()));
    // Written before init runs, so that init finds a template already in place.
    writeBytes(folder.defaultTemplatePath(), "[text]\nat = 0 0 50 10\ntext = {name}\n");

    QByteArray err;
    QCOMPARE(runInit(home.path(), QStringLiteral("pw"), {}, &err), 0);
    QCOMPARE(databaseKey(folder), key);
    QVERIFY2(opensWith(folder.databasePath(), key), err.constData());
    // The whole settings file has to stay the same, with its comment, its other section, its line
    // ends and its blanks.
    QCOMPARE(fileBytes(folder.settingsPath()), ini);
    QCOMPARE(fileBytes(folder.defaultTemplatePath()), QByteArray("[text]\nat = 0 0 50 10\ntext = {name}\n"));
}

void AdminInitTest::removesStaleTemporariesOfItsOwn() {
    QTemporaryDir home;
    // The name holds 32 hexadecimal digits between .data- and .tmp; this file and its journal are
    // to be removed.
    const QString stale = home.filePath(QStringLiteral(".data-0123456789abcdef0123456789abcdef.tmp"));
    // Begins and ends like the name above but has no such digits in between, so it must be left
    // alone.
    const QString foreign = home.filePath(QStringLiteral(".data-mine.tmp"));
    for (const QString &path : QStringList{stale, stale + QStringLiteral("-journal"), foreign})
        writeBytes(path, "left over");
    QCOMPARE(runInit(home.path(), QStringLiteral("pw"), {}), 0);
    QVERIFY(!QFile::exists(stale));
    QVERIFY(!QFile::exists(stale + QStringLiteral("-journal")));
    QVERIFY(QFile::exists(foreign));
}

void AdminInitTest::rekeyGivesANewKeyAndKeepsTheData() {
    QTemporaryDir home;
    const ProgramFolder folder(home.path());
    QCOMPARE(runInit(home.path(), QStringLiteral("pw"), {QStringLiteral("--demo")}), 0);
    const QString before = databaseKey(folder);
    QByteArray err;
    // No password is passed: the command works with the key in the settings.
    QCOMPARE(run(QStringLiteral("rekey"), home.path(), QString(), {}, &err), 0);
    const QString after = databaseKey(folder);
    QVERIFY(after != before);
    // The old key must no longer open the file, which shows that the database itself was rewritten
    // and not only the setting.
    QVERIFY(!opensWith(folder.databasePath(), before));
    QVERIFY2(opensWith(folder.databasePath(), after), err.constData());
    FileDatabase db(folder.databasePath(), after);
    QVERIFY(db.scalar(QStringLiteral("select count(*) from ypb")).toInt() > 0);
    // The settings must not still mark a key change as pending once the command has succeeded.
    QVERIFY(!IniFile::of(folder).keySetting().pending);
    // The settings file now holds the new key and must still be readable by its owner alone.
    QCOMPARE(fileMode(folder.settingsPath()), 0600);

    // Without a database nothing is written.
    QTemporaryDir empty;
    QCOMPARE(run(QStringLiteral("rekey"), empty.path(), QString(), {}, &err), 1);
    QVERIFY(!QFile::exists(ProgramFolder(empty.path()).settingsPath()));
}

void AdminInitTest::underSudoFilesBelongToTheFolderOwner() {
    // Giving the folder to another account takes the superuser's rights, so the test is skipped
    // for everyone else.
    if (!qm::test::runsAsRoot())
        QSKIP("only the superuser can run a command for another account's folder");
    QTemporaryDir home;
    const uint owner = 65534; // nobody
    const uint group = 65534;
    // Done before init, since the program can learn the intended owner only from the folder it
    // finds.
    QVERIFY(qm::test::giveToAccount(home.path(), owner, group));
    const ProgramFolder folder(home.path());
    QByteArray err;
    QCOMPARE(runInit(home.path(), QStringLiteral("pw"), {}, &err), 0);
    // The backup adds a folder and a file made by a second command, and these have to follow the
    // folder's owner as well.
    QCOMPARE(run(QStringLiteral("backup"), home.path(), QString(), {}, &err), 0);
    const QString backup =
        folder.backupDir() + u'/' + QDir(folder.backupDir()).entryList({QStringLiteral("*.bak")}).value(0);
    for (const QString &path : {folder.databasePath(), folder.settingsPath(), folder.backupDir(), backup}) {
        const QFileInfo info(path);
        QVERIFY2(info.exists(), qPrintable(path));
        // Owner and group are both compared; files left to root would be out of reach for the
        // account that owns the folder.
        QVERIFY2(info.ownerId() == owner && info.groupId() == group, qPrintable(path));
    }
}

// The steps of the README's disaster recovery, as written there.
void AdminInitTest::disasterRecoveryOnANewComputer() {
    // Three folders stand for the clinic's computer, the medium kept elsewhere and the replacement
    // computer.
    QTemporaryDir clinic, stick, computer;
    const ProgramFolder old(clinic.path()), fresh(computer.path());
    QByteArray err;
    // This password differs from the one given to the new computer below, so the last check can
    // tell whose account was restored.
    QCOMPARE(runInit(clinic.path(), QStringLiteral("clinic pw"), {QStringLiteral("--demo")}), 0);
    QCOMPARE(run(QStringLiteral("backup"), clinic.path(), QString(), {}, &err), 0);
    const QString backupName = QDir(old.backupDir()).entryList({QStringLiteral("datafile*.bak")}).value(0);
    QVERIFY(!backupName.isEmpty());
    const QString backup = old.backupDir() + QLatin1Char('/') + backupName;

    // A key change takes the backups along: they still restore in the folder.
    QCOMPARE(run(QStringLiteral("rekey"), clinic.path(), QString(), {}, &err), 0);
    // The backup was made under the old key and now opens with the new one, so rekey has changed
    // the backup file as well.
    QVERIFY2(opensWith(backup, databaseKey(old)), err.constData());
    // No key file is needed here, because the backup and the folder share one key.
    QCOMPARE(run(QStringLiteral("restore"), clinic.path(), QString(), {backup}, &err), 0);

    // Kept away from the computer: the backup and the settings file with the key.
    QVERIFY(QFile::copy(backup, stick.filePath(backupName)));
    // Copied after the key change, so the settings on the stick hold the very key the copied
    // backup is under. A copy from before it would not open this backup.
    QVERIFY(QFile::copy(old.settingsPath(), stick.filePath(QStringLiteral("quenmori.ini"))));
    writeBytes(stick.filePath(QStringLiteral("wrong-key.txt")), "not the key\n");

    // The new computer gets a fresh folder with a key of its own.
    QCOMPARE(runInit(computer.path(), QStringLiteral("any"), {}), 0);
    // Kept to show that neither of the two refused restores below touches the database.
    const QByteArray empty = fileBytes(fresh.databasePath());
    const QString onStick = stick.filePath(backupName);
    // The new folder's key does not open the clinic's backup, and the message has to lead the user
    // to the option that helps.
    QCOMPARE(run(QStringLiteral("restore"), computer.path(), QString(), {onStick}, &err), 1);
    QVERIFY2(err.contains("--key-file"), err.constData());
    // A key file with the wrong content is refused as well, and the message says that the database
    // was not changed.
    QCOMPARE(run(QStringLiteral("restore"), computer.path(), QString(),
                 {onStick, QStringLiteral("--key-file"), stick.filePath(QStringLiteral("wrong-key.txt"))},
                 &err),
             1);
    QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("数据库未作任何改动")), err.constData());
    QCOMPARE(fileBytes(fresh.databasePath()), empty);

    // The saved quenmori.ini serves as the key file as it is; nobody has to copy the key out of
    // it.
    QCOMPARE(run(QStringLiteral("restore"), computer.path(), QString(),
                 {onStick, QStringLiteral("--key-file"), stick.filePath(QStringLiteral("quenmori.ini"))},
                 &err),
             0);
    // The restored database also has to pass the companion's own check.
    QCOMPARE(run(QStringLiteral("check"), computer.path(), QString(), {}, &err), 0);
    // The clinic's rows, under the new computer's key, and its administrator's password.
    FileDatabase db(fresh.databasePath(), databaseKey(fresh));
    QVERIFY(db.scalar(QStringLiteral("select count(*) from ypb")).toInt() > 0);
    // Account 001 exists in both folders. The stored password must accept the clinic's and not
    // come from the init of the new computer, so the accounts were restored along with the data.
    const QString stored =
        db.scalar(QStringLiteral("select 密码 from manager where 编号 = '001'")).toString();
    QVERIFY(verifyPassword(stored, QStringLiteral("clinic pw")));
}

QTEST_GUILESS_MAIN(AdminInitTest)
#include "test_companion_init.moc"
