// The desk's backup and restore commands and the compaction window, driven
// as a user would, with the messages they show.
#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/session.h"
#include "maintenance/backup.h"
#include "maintenance/database_check.h"
#include "maintenance/restore.h"
#include "maintenance/ui/compaction_window.h"
#include "maintenance/ui/database_commands.h"
#include "maintenance_fixture.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "support/controls.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Every test builds one Desk: a test database in its own folder, test services that record
// messages and hand out queued answers, and a Session over both. A test queues its answers first,
// then calls a backup or restore command or clicks in the compaction window, and at last compares
// the messages shown with the state of the database and its files. The session is built from t and
// s, so it is declared after them and is destroyed before them.
struct Desk {
    TestDatabase t{true};
    TestServices s;
    std::unique_ptr<Session> session;
    Desk() {
        // The folder is set before s.services() is handed over, so the session starts out in the
        // test database's folder.
        s.folder = t.folder();
        session = std::make_unique<Session>(t.db(), s.services());
    }
    // The date in the name is fixed, so the tests hold only while the backup command takes the day
    // to be 15 March 2024. Month and day carry no leading zeros. Native separators matter because
    // the path is compared as part of message texts.
    QString todaysBackup() const {
        return QDir::toNativeSeparators(t.folder().backupDir() + QStringLiteral("/datafile2024-3-15.bak"));
    }
};

// The default button is left at the value Message gives it, and compareMessage checks that too.
Message notice(const QString &text) {
    return {QStringLiteral("提示"), Icon::None, text, Ok};
}

// A failed QCOMPARE returns from this helper only: the test is marked as failed, but its next
// lines still run.
void compareMessage(const Message &actual, const Message &expected) {
    QCOMPARE(actual.caption, expected.caption);
    QCOMPARE(actual.icon, expected.icon);
    QCOMPARE(actual.text, expected.text);
    QCOMPARE(actual.buttons, expected.buttons);
    QCOMPARE(actual.defaultButton, expected.defaultButton);
}

// The spy is set up before the click, so it is listening when the work starts. The click must
// return with the work still going on, and wait() then runs the event loop for up to 60 seconds.
// It counts only a signal that arrives while it waits, so workDone has to come from the event loop
// and not from inside the click.
void runToTheEnd(CompactionWindow &window) {
    QSignalSpy done(&window, &CompactionWindow::workDone);
    QTest::mouseClick(control<QPushButton>(window, "Btn_comp"), Qt::LeftButton);
    QVERIFY(window.isWorking());
    QVERIFY(done.wait(60000));
}

} // namespace

class MaintenanceWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void backupAsksBeforeReplacingTodaysFile();
    void backupFailureIsReported();
    void restoreAsksBeforeChoosing();
    void restorePutsTheBackupInPlace();
    void restoreReplacesADamagedDatabaseTheDeskHolds();
    void restoreOfAWrongFileChangesNothing();
    void restoreOfABackupUnderAnotherKey();
    void restoreTriesTheKeyACutOffRekeyLeftPending();
    void compactionShowsSizesAndRunsOnce();
    void compactionRenumbersWhenTicked();
    void failedCompactionLeavesTheDatabaseUsable();
};

void MaintenanceWindowTest::backupAsksBeforeReplacingTodaysFile() {
    Desk d;
    // With no backup of the day in the folder there is no question, so the success notice is the
    // only message.
    backUpDatabase(*d.session, nullptr);
    QCOMPARE(d.s.prompter.shown.size(), 1);
    compareMessage(d.s.prompter.shown[0],
                   notice(QStringLiteral("数据库文件备份成功! 文件为: ") + d.todaysBackup()));
    // Kept to show, byte for byte, that the answer No leaves the earlier backup alone.
    const QByteArray first = fileBytes(d.todaysBackup());

    // A patient added after the first backup tells the two backups apart: 张三 can be only in the
    // second.
    addPrescriptionsWithGaps(d.t.db(), {QStringLiteral("张三")});
    d.s.prompter.clear();
    d.s.prompter.answers.enqueue(No);
    backUpDatabase(*d.session, nullptr);
    QCOMPARE(d.s.prompter.shown.size(), 1);
    // No is the default button, so a hasty Enter keeps the earlier backup.
    compareMessage(d.s.prompter.shown[0],
                   {QStringLiteral("警告"), Icon::Question,
                    QStringLiteral("今天您已经备份了数据库! 文件名为: %1 是否要覆盖?").arg(d.todaysBackup()),
                    Yes | No, No});
    QCOMPARE(fileBytes(d.todaysBackup()), first);

    d.s.prompter.clear();
    d.s.prompter.answers.enqueue(Yes);
    backUpDatabase(*d.session, nullptr);
    QCOMPARE(d.s.prompter.texts().last(), QStringLiteral("数据库文件备份成功! 文件为: ") + d.todaysBackup());
    // The backup opens with the key of the live database, so no other key is needed to read it.
    FileDatabase copy(d.todaysBackup(), kTestKey);
    QCOMPARE(namesOf(copy, QStringLiteral("cfb"), QStringLiteral("姓名")),
             QStringList{QStringLiteral("张三")});
}

void MaintenanceWindowTest::backupFailureIsReported() {
    Desk d;
    // A file where the backup folder should be: the folder cannot be made.
    writeBytes(d.t.folder().backupDir(), "not a folder");
    backUpDatabase(*d.session, nullptr);
    QCOMPARE(d.s.prompter.shown.size(), 1);
    QCOMPARE(d.s.prompter.shown[0].caption, QStringLiteral("提示"));
    // section(…, 0, 0) is the text before the first line break. What follows it is not compared
    // here.
    QCOMPARE(d.s.prompter.shown[0].text.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("数据库文件备份失败!"));
    // The program still works.
    QCOMPARE(countRows(d.t.db(), drugTable()), 8);
}

void MaintenanceWindowTest::restoreAsksBeforeChoosing() {
    Desk d;
    // This path is a probe. It must still be in the queue after the answer No, which shows that
    // the file dialog was never reached.
    d.s.files.answers.enqueue(QStringLiteral("/never/asked.bak"));
    d.s.prompter.answers.enqueue(No);
    restoreDatabaseFromBackup(*d.session, nullptr);
    QCOMPARE(d.s.prompter.shown.size(), 1);
    compareMessage(d.s.prompter.shown[0],
                   {QStringLiteral("警告"), Icon::Question,
                    QStringLiteral("恢复后将覆盖现在的数据,您真的要恢复吗?"), Yes | No, No});
    QCOMPARE(d.s.files.answers.size(), 1);

    // Cancelled in the file dialog: nothing closed, nothing copied, nothing said.
    d.s.files.answers.clear();
    // With the queue of files empty, the dialog has no file to give back, which stands for a
    // cancel.
    d.s.prompter.clear();
    d.s.prompter.answers.enqueue(Yes);
    // isOpen() alone would also pass if the database had been closed and opened again, so the
    // generation is compared as well.
    const quint64 generation = d.t.db().generation();
    restoreDatabaseFromBackup(*d.session, nullptr);
    QCOMPARE(d.s.prompter.shown.size(), 1);
    QCOMPARE(d.t.db().generation(), generation);
    QVERIFY(d.t.db().isOpen());
}

void MaintenanceWindowTest::restorePutsTheBackupInPlace() {
    Desk d;
    backUpDatabase(*d.session, nullptr);
    // The backup holds no prescriptions, so this row must be gone after the restore, and a count
    // of 0 proves the swap.
    addPrescriptionsWithGaps(d.t.db(), {QStringLiteral("张三")});
    QSignalSpy replaced(d.session.get(), &Session::databaseReplaced);
    d.s.prompter.clear();
    d.s.prompter.answers.enqueue(Yes);
    d.s.files.answers.enqueue(d.todaysBackup());

    restoreDatabaseFromBackup(*d.session, nullptr);

    compareMessage(d.s.prompter.shown.last(), notice(QStringLiteral("数据库文件恢复成功!")));
    // One restore announces itself once, however many steps it takes.
    QCOMPARE(replaced.size(), 1);
    QCOMPARE(countRows(d.t.db(), prescriptionTable()), 0);
    FileDatabase restored(d.t.path(), kTestKey), chosen(d.todaysBackup(), kTestKey);
    // The restored file is not equal to the backup row for row, since the restore writes itself
    // into the log. The expected counts therefore come from countsAfterRestoring and not from a
    // plain count of the backup.
    QCOMPARE(countAllRows(restored), countsAfterRestoring(chosen));
    checkRestoreLoggedLast(restored, d.todaysBackup());
}

void MaintenanceWindowTest::restoreReplacesADamagedDatabaseTheDeskHolds() {
    Desk d;
    backUpDatabase(*d.session, nullptr);
    addPrescriptionsWithGaps(d.t.db(), {QStringLiteral("张三")});
    {
        // One page spoilt in place, under the desk's open connection.
        QFile file(d.t.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The byte written lies 1000 bytes into the last 4096: in a file of 40960 bytes, at offset
        // 37864. The size stays the same. The block closes the file, so the change is written out
        // before the check below reads it.
        QVERIFY(file.seek(file.size() - 4096 + 1000));
        QVERIFY(file.write("x") == 1);
    }
    // Makes sure that the damage is seen through the desk's own connection. Otherwise the restore
    // would be tested on a sound database.
    QVERIFY_THROWS_EXCEPTION(DbError, d.t.db().quickCheck());
    d.s.prompter.clear();
    d.s.prompter.answers.enqueue(Yes);
    d.s.files.answers.enqueue(d.todaysBackup());

    restoreDatabaseFromBackup(*d.session, nullptr);

    compareMessage(d.s.prompter.shown.last(), notice(QStringLiteral("数据库文件恢复成功!")));
    // The desk reads the backup now, not the spoilt file it held open.
    d.t.db().quickCheck();
    QCOMPARE(countRows(d.t.db(), prescriptionTable()), 0);
}

void MaintenanceWindowTest::restoreOfAWrongFileChangesNothing() {
    Desk d;
    const QString wrong = d.t.dir() + QStringLiteral("/notes.bak");
    // The file starts as an SQLite file does and is zero from there up to 8192 bytes, so it has
    // the look of a database but no content.
    writeBytes(wrong, QByteArray("SQLite format 3").leftJustified(8192, '\0'));
    const QByteArray before = fileBytes(d.t.path());
    d.s.prompter.answers.enqueue(Yes);
    d.s.files.answers.enqueue(wrong);

    restoreDatabaseFromBackup(*d.session, nullptr);

    // Asked for the file's own key, and cancelled.
    QCOMPARE(d.s.prompter.shown.size(), 3);
    // Three messages in all: the restore question, the request for a key, and the failure. No
    // secret was queued, so the request ends in a cancel.
    QCOMPARE(d.s.prompter.shown[1].caption, QStringLiteral("数据库恢复"));
    QCOMPARE(d.s.prompter.shown[1].buttons, Buttons(Ok | Cancel));
    const QString text = d.s.prompter.shown[2].text;
    QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("数据库文件恢复失败!"));
    // The reason starts after the first line break, so the fixed first line and the reason are
    // checked apart.
    QVERIFY2(text.section(QLatin1Char('\n'), 1).contains(QStringLiteral("不是本系统的数据库")),
             qPrintable(text));
    QCOMPARE(fileBytes(d.t.path()), before);
    QCOMPARE(countRows(d.t.db(), drugTable()), 8);
}

void MaintenanceWindowTest::restoreOfABackupUnderAnotherKey() {
    // A backup from another computer, or from before a change of key.
    Desk d;
    backUpDatabase(*d.session, nullptr);
    {
        // The block ends the connection to the backup before the restore reads the file.
        FileDatabase backup(d.todaysBackup(), d.t.db().key());
        backup.rekey(QStringLiteral("their key"));
    }
    addPrescriptionsWithGaps(d.t.db(), {QStringLiteral("张三")});
    const QByteArray before = fileBytes(d.t.path());
    d.s.prompter.clear();
    d.s.prompter.answers.enqueue(Yes);
    d.s.files.answers.enqueue(d.todaysBackup());
    // The first key is refused and the second accepted, although the backup was rekeyed without
    // the spaces: blanks around a typed key do not count. That makes four messages: the question,
    // two requests for a key, and the success.
    d.s.prompter.secrets << QStringLiteral("wrong") << QStringLiteral(" their key ");

    restoreDatabaseFromBackup(*d.session, nullptr);

    const QList<Message> &shown = d.s.prompter.shown;
    QCOMPARE(shown.size(), 4);
    QVERIFY(shown[1].text.contains(QStringLiteral("请输入当时的数据库密码")));
    // A wrong key says so and asks again.
    QVERIFY2(shown[2].text.startsWith(wrongFileKeyText()), qPrintable(shown[2].text));
    compareMessage(shown[3], notice(QStringLiteral("数据库文件恢复成功!")));
    // In place, and readable with the folder's own key.
    QVERIFY(fileBytes(d.t.path()) != before);
    QCOMPARE(countRows(d.t.db(), prescriptionTable()), 0);
    // A second connection shows that the file on disk is under the desk's key, and not only that
    // the desk can still read it.
    FileDatabase own(d.t.path(), d.t.db().key());
    own.quickCheck();

    // Cancelled at the key: nothing changes.
    addPrescriptionsWithGaps(d.t.db(), {QStringLiteral("李四")});
    const QByteArray now = fileBytes(d.t.path());
    {
        // Opening the backup with their key shows that the first restore changed the key of the
        // copy it put in place and not of the chosen file.
        FileDatabase backup(d.todaysBackup(), QStringLiteral("their key"));
        backup.open();
    }
    d.s.prompter.clear();
    // Both secrets were used up by the first restore, so this time the request for a key is
    // cancelled.
    d.s.prompter.answers.enqueue(Yes);
    d.s.files.answers.enqueue(d.todaysBackup());
    restoreDatabaseFromBackup(*d.session, nullptr);
    QCOMPARE(d.s.prompter.shown.size(), 3);
    QCOMPARE(d.s.prompter.shown[2].text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("数据库文件恢复失败!"));
    QCOMPARE(fileBytes(d.t.path()), now);
    // The one row is 李四; 张三 went with the first restore.
    QCOMPARE(countRows(d.t.db(), prescriptionTable()), 1);
}

void MaintenanceWindowTest::restoreTriesTheKeyACutOffRekeyLeftPending() {
    Desk d;
    backUpDatabase(*d.session, nullptr);
    const QString pending = randomDatabaseKey();
    // The temporary object is gone at the end of the statement, so nothing holds the backup open
    // afterwards.
    FileDatabase(d.todaysBackup(), d.t.db().key()).rekey(pending);
    QString error;
    // The settings now name both the current key and the pending one, as they would if a change of
    // key had stopped halfway.
    QVERIFY2(writeKeySetting(d.t.folder(), d.t.db().key(), pending, &error), qPrintable(error));
    addPrescriptionsWithGaps(d.t.db(), {QStringLiteral("张三")});
    d.s.prompter.clear();
    d.s.prompter.answers.enqueue(Yes);
    d.s.files.answers.enqueue(d.todaysBackup());

    restoreDatabaseFromBackup(*d.session, nullptr);

    // No key asked for: the question, then the success.
    QCOMPARE(d.s.prompter.shown.size(), 2);
    compareMessage(d.s.prompter.shown[1], notice(QStringLiteral("数据库文件恢复成功!")));
    QCOMPARE(countRows(d.t.db(), prescriptionTable()), 0);
    // The backup came in under the pending key, but the file in place must end up under the
    // current one.
    QVERIFY(opensWith(d.t.path(), d.t.db().key()));
}

void MaintenanceWindowTest::compactionShowsSizesAndRunsOnce() {
    Desk d;
    addPrescriptionsWithGaps(d.t.db(), {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    // The list pairs each key with its name, gaps included. Without the tick, compaction must
    // leave both alone, so the same list is expected at the end.
    const QStringList keys = keyedNames(d.t.db(), QStringLiteral("cfb"), QStringLiteral("姓名"));
    CompactionWindow window(*d.session);
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("数据库压缩、优化"));
    QCOMPARE(control<QLabel>(window, "L1")->text(),
             QStringLiteral("压缩前文件大小：%1字节").arg(QFileInfo(d.t.path()).size()));
    QCOMPARE(control<QLabel>(window, "L2")->text(), QStringLiteral("压缩后文件大小："));
    QCOMPARE(control<QLabel>(window, "L3")->text(), QStringLiteral("等待数据处理中,请稍候..."));
    QVERIFY(!control<QCheckBox>(window, "Cb1")->isChecked());

    runToTheEnd(window);

    QCOMPARE(control<QLabel>(window, "L3")->text(), QStringLiteral("数据库文件压缩成功！ "));
    // The size is read from disk again, because the run has changed the file since L1 was filled.
    QCOMPARE(control<QLabel>(window, "L2")->text(),
             QStringLiteral("压缩后文件大小：%1字节").arg(QFileInfo(d.t.path()).size()));
    QCOMPARE(control<QProgressBar>(window, "Pbar1")->value(), 100);
    // The button stays off after a finished run, so one window compacts once.
    QVERIFY(!control<QPushButton>(window, "Btn_comp")->isEnabled());
    QVERIFY(control<QPushButton>(window, "Btnexit")->isEnabled());
    QVERIFY(d.s.prompter.shown.isEmpty());
    QCOMPARE(keyedNames(d.t.db(), QStringLiteral("cfb"), QStringLiteral("姓名")), keys);
}

void MaintenanceWindowTest::compactionRenumbersWhenTicked() {
    Desk d;
    addPrescriptionsWithGaps(d.t.db(), {QStringLiteral("甲"), QStringLiteral("乙")});
    QSignalSpy replaced(d.session.get(), &Session::databaseReplaced);
    CompactionWindow window(*d.session);
    control<QCheckBox>(window, "Cb1")->setChecked(true);

    runToTheEnd(window);

    // The gaps close and the order stays: 甲 came first and gets 1, 乙 gets 2.
    QCOMPARE(keyedNames(d.t.db(), QStringLiteral("cfb"), QStringLiteral("姓名")),
             (QStringList{QStringLiteral("1:甲"), QStringLiteral("2:乙")}));
    // Keys read before the run no longer fit the rows, and the session says so once.
    QCOMPARE(replaced.size(), 1);
}

void MaintenanceWindowTest::failedCompactionLeavesTheDatabaseUsable() {
    Desk d;
    CompactionWindow window(*d.session);
    // The name the compacted copy is written under is taken.
    QVERIFY(QDir().mkpath(workFilePath(d.t.path(), QStringLiteral("compacting"))));

    // A failed run has to emit workDone as well, or this would wait out its time and fail.
    runToTheEnd(window);

    QCOMPARE(d.s.prompter.shown.size(), 1);
    compareMessage(d.s.prompter.shown[0],
                   {QStringLiteral("提示"), Icon::Information,
                    QStringLiteral(" 数据库压缩失败，原因可能是数据库被其它程序正在调用！"), Ok});
    // After a failure the labels stay where the run stopped: no size in L2, the progress text in
    // L3. The button stays off too, so another try needs a new window.
    QCOMPARE(control<QLabel>(window, "L2")->text(), QStringLiteral("压缩后文件大小："));
    QCOMPARE(control<QLabel>(window, "L3")->text(), QStringLiteral("正在进行数据库压缩……　"));
    QVERIFY(!control<QPushButton>(window, "Btn_comp")->isEnabled());
    // The desk still reads its database through the same object, with the 8 drugs it started with.
    QCOMPARE(countRows(d.t.db(), drugTable()), 8);
}

// The tests show widgets, so they need the main function that makes a full QApplication. The moc
// file is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MaintenanceWindowTest)
#include "test_maintenance_window.moc"
