// The companion's backup, check, restore and compact, as a nightly script runs
// them: what they print matters less than their exit status.
#include "app/database_key.h"
#include "app/ini_file.h"
#include "maintenance/backup.h"
#include "maintenance_fixture.h"
#include "platform/db/file/file_database.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/system_fixtures.h"
#include "support/test_database.h"

#include <QProcess>
#include <QtTest>

using namespace qm;
using namespace qm::test;

// Runs the companion program as a child process on a temporary program folder and judges it by its
// exit status, then by its output and the files it leaves. A test builds a TestDatabase, brings
// its key, file or settings into the wanted state, closes this process's connection and calls
// admin(). Looking at the result through t.db() afterwards opens the closed connection again, so a
// test that runs another command after that has to close it once more. Child and test share
// nothing but the folder: a key changed here reaches the companion only through the settings file.
class AdminMaintenanceTest : public QObject {
    Q_OBJECT

  private slots:
    void commandsSucceedOnAGoodDatabase_data();
    void commandsSucceedOnAGoodDatabase();
    void aBackupFromBeforeARekeyRestoresWithItsKeyFile();
    void aBackupACutOffRekeyReachedRestoresWithThePendingKey();
    void failuresExitNonZero_data();
    void failuresExitNonZero();
    void restoreWhereNoDatabaseWasKeepsNothing();
    void backupWithTheArchiveTakesThePrintedCopies();
};

namespace {

// Returns the companion's exit code, or -1 when it did not start, ran over two minutes or crashed.
// No test expects -1, so such a run fails its comparison whatever status was hoped for.
int admin(const QString &home, const QStringList &args, QByteArray *out = nullptr) {
    QProcess p;
    // setProcessEnvironment replaces the whole environment, so it starts from this process's own;
    // an empty one would take PATH and the like from the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_ADMIN_PATH), args);
    const bool finished = p.waitForFinished(120000);
    // Standard output comes first and standard error after it, whatever order they were written
    // in. It is filled before the status is looked at, so a crashed run leaves its words too.
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    if (!finished || p.exitStatus() != QProcess::NormalExit) {
        // Why the companion gave no status of its own, beside the failed comparison.
        qWarning("quenmori-admin %s: %s (exit code %#x)", qPrintable(args.join(QLatin1Char(' '))),
                 qPrintable(p.errorString()), uint(p.exitCode()));
        return -1;
    }
    return p.exitCode();
}

} // namespace

void AdminMaintenanceTest::commandsSucceedOnAGoodDatabase_data() {
    QTest::addColumn<bool>("rawKey");
    QTest::newRow("password") << false;
    QTest::newRow("raw key") << true;
}

// Runs the nightly commands one after another on the same folder, each starting from what the one
// before left.
void AdminMaintenanceTest::commandsSucceedOnAGoodDatabase() {
    QFETCH(bool, rawKey);
    TestDatabase t(true);
    // The inserts take keys 1 to 4, and 2 and 4 are deleted again, which leaves 1:甲 and 3:乙.
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("甲"), QStringLiteral("乙")});
    if (rawKey) {
        const QString key = randomDatabaseKey();
        t.db().rekey(key);
        QString error;
        // The file now has the new key, but the companion learns it from the settings; without
        // this line it would come with the old one.
        QVERIFY2(writeKeySetting(t.folder(), key, std::nullopt, &error), qPrintable(error));
    }
    t.db().close();
    QTemporaryDir stick;
    QByteArray out;

    QCOMPARE(admin(t.dir(), {QStringLiteral("backup"), stick.path()}, &out), 0);
    const QString backup = stick.filePath(backupFileName(QDate::currentDate()));
    QVERIFY2(out.contains(backup.toUtf8()), out.constData());
    QCOMPARE(admin(t.dir(), {QStringLiteral("check")}, &out), 0);
    // Two prescriptions remain of the four inserted.
    QVERIFY2(out.contains("cfb 2"), out.constData());
    QCOMPARE(admin(t.dir(), {QStringLiteral("compact"), QStringLiteral("--renumber")}), 0);
    // Renumbering closed the gap: 乙 moved from key 3 to 2.
    QCOMPARE(keyedNames(t.db(), QStringLiteral("cfb"), QStringLiteral("姓名")),
             (QStringList{QStringLiteral("1:甲"), QStringLiteral("2:乙")}));
    // Reading the names opened the connection again.
    t.db().close();
    QCOMPARE(admin(t.dir(), {QStringLiteral("restore"), backup}), 0);
    // The backup was made before the renumbering, so key 3 shows that its rows are back and not
    // the compacted ones.
    QCOMPARE(keyedNames(t.db(), QStringLiteral("cfb"), QStringLiteral("姓名")),
             (QStringList{QStringLiteral("1:甲"), QStringLiteral("3:乙")}));
}

void AdminMaintenanceTest::aBackupFromBeforeARekeyRestoresWithItsKeyFile() {
    // A backup on a stick, made under the old default password, then the
    // folder converted to a raw key.
    TestDatabase t(true);
    t.db().close();
    QTemporaryDir stick;
    QCOMPARE(admin(t.dir(), {QStringLiteral("backup"), stick.path()}), 0);
    const QString backup = stick.filePath(backupFileName(QDate::currentDate()));
    const QString oldKeyFile = stick.filePath(QStringLiteral("key.txt"));
    // The key file ends with a newline, as a text editor would leave it; the restore below
    // succeeds only if that is not taken as part of the key.
    writeBytes(oldKeyFile, kTestKey.toUtf8() + "\n");
    QByteArray out;
    QCOMPARE(admin(t.dir(), {QStringLiteral("rekey")}, &out), 0);
    // The companion made this key up itself, so the test can only learn it from the folder's
    // settings.
    const QString key = databaseKey(t.folder());
    QVERIFY(isRawKey(key));
    // Looks for the whole key and also for the 64 characters after its first two, so a key printed
    // without its wrapping is caught as well.
    QVERIFY2(!out.contains(key.toUtf8()) && !out.contains(key.mid(2, 64).toUtf8()), out.constData());
    // The file itself was encrypted anew, not just the setting changed.
    QVERIFY(!opensWith(t.path(), kTestKey));

    // The folder's key does not open the old backup. The refusal has to name the option that
    // helps.
    QCOMPARE(admin(t.dir(), {QStringLiteral("restore"), backup}, &out), 1);
    QVERIFY2(out.contains("--key-file"), out.constData());
    QCOMPARE(
        admin(t.dir(), {QStringLiteral("restore"), backup, QStringLiteral("--key-file"), oldKeyFile}, &out),
        0);
    // What went in place opens with the folder's raw key.
    QVERIFY(opensWith(t.path(), key));
    // A new process takes the key from the settings, so this also shows that file and setting
    // agree.
    QCOMPARE(admin(t.dir(), {QStringLiteral("check")}, &out), 0);
}

void AdminMaintenanceTest::aBackupACutOffRekeyReachedRestoresWithThePendingKey() {
    // The change of key had re-encrypted this backup when it was cut off; the
    // database still has the old key and quenmori.ini names both.
    TestDatabase t(true);
    const QString backup = t.folder().backupDir() + QStringLiteral("/datafile2024-3-14.bak");
    writeVerifiedBackup(t.db(), backup);
    const QString pending = randomDatabaseKey();
    // Only the backup changes its key. The temporary connection is gone at the end of the
    // statement, before the companion opens the file.
    FileDatabase(backup, kTestKey).rekey(pending);
    QString error;
    QVERIFY2(writeKeySetting(t.folder(), kTestKey, pending, &error), qPrintable(error));
    // Added after the backup, so this row tells the database in place from the backup's content.
    addPrescriptionsWithGaps(t.db(), {QStringLiteral("甲")});
    t.db().close();
    QByteArray out;

    // No key file is given: the companion has to find the pending key in the settings by itself.
    QCOMPARE(admin(t.dir(), {QStringLiteral("restore"), backup}, &out), 0);

    QCOMPARE(countRows(t.db(), prescriptionTable()), 0);
    // The backup came in under the pending key, but what is put in place has the folder's current
    // one.
    QVERIFY(opensWith(t.path(), kTestKey));
}

// An empty setup means a good database. Status 1 stands for a command that failed and 2 for a
// command line not understood; an empty cause leaves the message unchecked.
void AdminMaintenanceTest::failuresExitNonZero_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // the cause, in the first line of the message
    const QStringList check{QStringLiteral("check")};
    const QStringList import{QStringLiteral("import"), QStringLiteral("prescriptions"),
                             fixturePath(QStringLiteral("prescriptions-import.xls"))};
    const QStringList compact{QStringLiteral("compact")};
    QTest::newRow("restore of a text file")
        << QString() << QStringList{QStringLiteral("restore"), QStringLiteral("notes.bak")} << 1
        << QStringLiteral("不是本系统的数据库");
    QTest::newRow("restore of no file")
        << QString() << QStringList{QStringLiteral("restore"), QStringLiteral("gone.bak")} << 1
        << QStringLiteral("不存在");
    QTest::newRow("backup where a file stands")
        << QString() << QStringList{QStringLiteral("backup"), QStringLiteral("notes.bak")} << 1
        << QStringLiteral("无法创建文件夹");
    // The parent folders are missing too. If they were created, the backup would land on the local
    // disk and look as if it were on the stick.
    QTest::newRow("backup to a stick that is not there")
        << QString() << QStringList{QStringLiteral("backup"), QStringLiteral("media/usb/quenmori")} << 1
        << QStringLiteral("不存在");
    QTest::newRow("check of a truncated file")
        << QStringLiteral("truncated") << check << 1 << QStringLiteral("已损坏");
    QTest::newRow("import into a damaged file")
        << QStringLiteral("damaged") << import << 1 << QStringLiteral("已损坏");
    QTest::newRow("compact of a damaged file")
        << QStringLiteral("damaged") << compact << 1 << QStringLiteral("已损坏");
    QTest::newRow("import without quenmori.ini")
        << QStringLiteral("no ini") << import << 1 << QStringLiteral("quenmori.ini 不存在");
    QTest::newRow("check without quenmori.ini")
        << QStringLiteral("no ini") << check << 1 << QStringLiteral("quenmori.ini 不存在");
    QTest::newRow("import with a garbled quenmori.ini")
        << QStringLiteral("garbled ini") << import << 1 << QStringLiteral("中没有数据库密码");
    QTest::newRow("import during a change of key")
        << QStringLiteral("pending") << import << 1 << QStringLiteral("正在更换密码");
    QTest::newRow("import in a folder that takes no journal")
        << QStringLiteral("read-only folder") << import << 1 << QStringLiteral("只读");
    QTest::newRow("import with a wrong key")
        << QStringLiteral("wrong key") << import << 1 << QStringLiteral("密码不符");
    QTest::newRow("compact with an unknown option")
        << QString() << QStringList{QStringLiteral("compact"), QStringLiteral("--all")} << 2 << QString();
}

// Brings the folder into the state the row names, runs one command and expects the status, some
// output and a database file that is unchanged byte for byte.
void AdminMaintenanceTest::failuresExitNonZero() {
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    TestDatabase t(true);
    writeBytes(t.dir() + QStringLiteral("/notes.bak"), "患者名单");
    const QString settings = t.folder().settingsPath();
    if (setup == u"no ini" || setup == u"garbled ini" || setup == u"pending" || setup == u"wrong key") {
        // The clinic's file under a key of its own, the setting lost or broken.
        t.db().rekey(QStringLiteral("clinic key"));
        if (setup == u"garbled ini")
            writeBytes(settings, QByteArray("\x01\x7f\xfe garbled \x00 bytes\n"));
        else if (setup == u"pending")
            writeBytes(settings, "[database]\npassword=old key\npending-password=next key\n");
        else if (setup == u"wrong key")
            writeBytes(settings, "[database]\npassword=another key\n");
    }
    // Closed before the bytes are changed underneath it.
    t.db().close();
    if (setup == u"truncated") {
        QByteArray bytes = fileBytes(t.path());
        bytes.truncate(bytes.size() / 2);
        writeBytes(t.path(), bytes);
    } else if (setup == u"damaged") {
        damageSecondPage(t.path());
    }
    // Declared out here so that the protection lasts while the companion runs, not just to the end
    // of the if block.
    std::optional<WriteProtection> protection;
    if (setup == u"read-only folder") {
        protection.emplace(t.dir());
        if (!protection->ok())
            QSKIP("this file system cannot take write access away");
    }
    // Makes the rows' relative names into paths in this test's folder, so notes.bak becomes the
    // text file written above. Options and the workbook's path stay as they are.
    for (QString &arg : args) {
        if (arg.endsWith(QStringLiteral(".bak")) || arg.startsWith(QStringLiteral("media/")))
            arg = t.dir() + QLatin1Char('/') + arg;
    }
    // Taken after the setup, so a damaged file is compared with its damaged state.
    const QByteArray before = fileBytes(t.path());
    QByteArray out;
    QCOMPARE(admin(t.dir(), args, &out), status);
    QVERIFY(!out.isEmpty());
    QCOMPARE(fileBytes(t.path()), before);
    // The missing stick's folders were not made up.
    QVERIFY(!QFileInfo::exists(t.dir() + QStringLiteral("/media")));
    if (!said.isEmpty()) {
        // What a clinic reads comes first, in Chinese; the engine's words may follow.
        const QString firstLine = QString::fromUtf8(out).section(u'\n', 0, 0);
        QVERIFY2(firstLine.contains(said), out.constData());
    }
}

void AdminMaintenanceTest::restoreWhereNoDatabaseWasKeepsNothing() {
    TestDatabase t(true);
    QTemporaryDir stick;
    // Kept outside the program folder, so that anything found in the backup folder later was put
    // there by the restore.
    const QString backup = stick.filePath(QStringLiteral("chosen.bak"));
    writeVerifiedBackup(t.db(), backup);
    t.db().close();
    QFile::remove(t.path());
    QByteArray out;

    QCOMPARE(admin(t.dir(), {QStringLiteral("restore"), backup}, &out), 0);

    QVERIFY2(!out.contains("before-restore") &&
                 QString::fromUtf8(out).contains(QStringLiteral("没有替换或保留任何文件")),
             out.constData());
    // The folder may have been made, but it must hold nothing: there was no old database to keep.
    QVERIFY(!QFileInfo::exists(t.folder().backupDir()) || QDir(t.folder().backupDir()).isEmpty());
    // The eight sample drugs can only have come from the backup, as the database file was deleted.
    QCOMPARE(countRows(t.db(), drugTable()), 8);
}

void AdminMaintenanceTest::backupWithTheArchiveTakesThePrintedCopies() {
    TestDatabase t(true);
    t.db().close();
    const QString archive = t.folder().printArchiveDir();
    for (const char *f :
         {"2024-02/2024-02-01-080000-7-王五.pdf", "2024-03/2024-03-15-093005-未保存-李四.pdf"}) {
        const QString path = archive + QLatin1Char('/') + QString::fromUtf8(f);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file holds its own relative path, so a copy can be matched to its source by
        // content.
        file.write(QByteArray("%PDF-1.4 ") + f);
    }
    QTemporaryDir stick;
    QByteArray out;
    QCOMPARE(admin(t.dir(), {QStringLiteral("backup"), stick.path()}, &out), 0);
    QVERIFY(!QFileInfo::exists(stick.filePath(QStringLiteral("打印存档")))); // only when asked

    // Today's backup is already on the stick from the first run, and a second one must still
    // succeed.
    QCOMPARE(admin(t.dir(), {QStringLiteral("backup"), stick.path(), QStringLiteral("--with-archive")}, &out),
             0);
    QVERIFY(QFileInfo::exists(stick.filePath(backupFileName(QDate::currentDate()))));
    const QString copy = stick.filePath(QStringLiteral("打印存档/2024-03/2024-03-15-093005-未保存-李四.pdf"));
    QFile copied(copy);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("%PDF-1.4 2024-03/2024-03-15-093005-未保存-李四.pdf"));
    // Only the owner may read or write the copy: the printed sheets carry patients' names.
    QCOMPARE(fileMode(copy), 0600);
    QVERIFY2(out.contains("新复制 2 份"), out.constData());
    // The next night copies only what is new.
    QCOMPARE(admin(t.dir(), {QStringLiteral("backup"), QStringLiteral("--with-archive"), stick.path()}, &out),
             0);
    // The option stood before the folder this time, so both orders of the arguments are covered.
    QVERIFY2(out.contains("新复制 0 份"), out.constData());
}

QTEST_GUILESS_MAIN(AdminMaintenanceTest)
#include "test_companion_maintenance.moc"
