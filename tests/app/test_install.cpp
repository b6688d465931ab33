// Setting up a program folder: the key setting in quenmori.ini, leftovers of
// an interrupted install, and changing the key of a database.
#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/installer.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/file/file_key.h"
#include "platform/db/transaction.h"
#include "platform/native_file.h"
#include "platform/program_folder.h"
#include "setup/rekey.h"
#include "support/audit_check.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/system_fixtures.h"
#include "support/test_database.h"
#include "support/write_faults.h"

#include <QScopeGuard>

#include <QtTest>
#include <optional>

using namespace qm;
using namespace qm::test;

namespace {

// Most tests here build a program folder in a temporary directory, run the setup code on it and
// compare the files, keys and modes left on disk. An interrupted change of key is staged by
// writing what a killed run leaves behind: password and pending-password in quenmori.ini, with the
// database and its backups under one key or the other. After that, rekeyDatabase or databaseKey
// has to settle on a key, and opensWith shows whether settings and files agree. The order matters
// in the staging: initDatabase comes first, since the backups are copies of its file. State that
// outlives a test, such as the busy timeout or an environment variable, is put back by the test
// that sets it.
InstallOptions someOptions() {
    InstallOptions options;
    options.adminPassword = kAdminPassword;
    return options;
}

} // namespace

// The class has no members and no init() or cleanup() slot, so a test can rely on nothing an
// earlier one left and has to stage its own folder.
class InstallTest : public QObject {
    Q_OBJECT

  private slots:
    void keySettingIsPlainText_data();
    void keySettingIsPlainText();
    void writingTheKeyKeepsTheRestOfTheFile();
    void busyTimeoutSetting_data();
    void busyTimeoutSetting();
    void newDatabaseAndItsJournalArePrivate();
    void staleTemporariesGoUnlessAnInstallHoldsThem();
    void interruptedRekeyIsFinished_data();
    void interruptedRekeyIsFinished();
    void rekeyThatDoesNotReachTheFileKeepsTheOldKey_data();
    void rekeyThatDoesNotReachTheFileKeepsTheOldKey();
    void openingTakesUpAPendingKeyTheFileHas_data();
    void openingTakesUpAPendingKeyTheFileHas();
    void rekeyTakesTheBackupsAlong();
    void rekeyCutOffAmongTheBackupsKeepsItsKey();
    void rekeyThatCannotTakeEveryBackupChangesNothing_data();
    void rekeyThatCannotTakeEveryBackupChangesNothing();
    void rekeyStoppedByABackupKeepsTheOldKeyAndFinishesLater();
    void keyFilesGiveTheirKeys_data();
    void keyFilesGiveTheirKeys();
    void rawKeysAreToldFromPasswords_data();
    void rawKeysAreToldFromPasswords();
    void eachKeyFormOpensOnlyItsOwnFile_data();
    void eachKeyFormOpensOnlyItsOwnFile();
    void rekeyGivesARawKey_data();
    void rekeyGivesARawKey();
    void aFolderUnderAPasswordKeepsWorkingUntouched();
    void programFolderRule_data();
    void programFolderRule();
    void sharedFolderRule();
    void completingAFolderCopiesTheSharedFilesAndKeepsTheClinics();
};

void InstallTest::keySettingIsPlainText_data() {
    QTest::addColumn<QByteArray>("ini"); // empty: no file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pending"); // null: none

    const QString none;
    QTest::newRow("no file") << QByteArray() << defaultDatabaseKey() << none;
    QTest::newRow("no entry") << QByteArray("[database]\n") << defaultDatabaseKey() << none;
    // An empty password is not taken as a key of no characters; the default key applies, just as
    // without the entry.
    QTest::newRow("empty value means not set")
        << QByteArray("[database]\npassword=\n") << defaultDatabaseKey() << none;
    // A general INI reader such as QSettings would split this value at the comma into a list, and
    // the key would be lost.
    QTest::newRow("comma") << QByteArray("[database]\npassword=clinic,2024\n")
                           << QStringLiteral("clinic,2024") << none;
    QTest::newRow("quotes are part of the key")
        << QByteArray("[database]\npassword=\"a,b\"\n") << QStringLiteral("\"a,b\"") << none;
    // Two blanks between the words stay, while the blanks before them and the blank and tab after
    // them go.
    QTest::newRow("inner blanks kept, outer ones not")
        << QByteArray("[database]\npassword =  two  words \t\n") << QStringLiteral("two  words") << none;
    // The three bytes in front are a UTF-8 byte order mark. If they were not skipped, the
    // [database] line would not be recognised and the default key would come back. The carriage
    // return must not end up in the key either.
    QTest::newRow("Chinese, CRLF and a BOM")
        << QByteArray("\xef\xbb\xbf[database]\r\npassword=仁心诊所;#=\r\n") << QStringLiteral("仁心诊所;#=")
        << none;
    // Four lines set a password: one before any section, one in [Other], one commented out and one
    // in [DATABASE]. The last is the one that counts, with section and name matched in any case.
    QTest::newRow("other sections and comments ignored")
        << QByteArray(
               "password=top\n[Other]\npassword=other\n[DATABASE]\n; password=comment\nPassword=right\n")
        << QStringLiteral("right") << none;
    // The pending entry stands first on purpose: it must be neither mistaken for the password
    // entry nor preferred to it.
    QTest::newRow("pending key") << QByteArray("[database]\npending-password=new\npassword=old\n")
                                 << QStringLiteral("old") << QStringLiteral("new");
}

void InstallTest::keySettingIsPlainText() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, key);
    QFETCH(QString, pending);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    if (!ini.isEmpty())
        writeBytes(folder.settingsPath(), ini);
    // The folder has no data.mdb, so in the pending row no file can show that it already has the
    // new key, and the old one is the answer.
    QCOMPARE(databaseKey(folder), key);
    // A missing pending key becomes a null string here, which is what the rows without one hold.
    QCOMPARE(IniFile::of(folder).keySetting().pending.value_or(QString()), pending);
}

void InstallTest::writingTheKeyKeepsTheRestOfTheFile() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    writeBytes(folder.settingsPath(),
               "; kept\n[other]\npassword=x\n[database]\npassword=old\nengine=kept too\n");
    // Makes the mode 0640, wider than the 0600 a new settings file gets, so that the check further
    // down can tell a kept mode from a default one.
    QFile::setPermissions(folder.settingsPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QString error;
    // The key has a comma, quotes, a blank and Chinese in it, which the file must give back
    // unchanged without any escaping.
    QVERIFY(writeKeySetting(folder, QStringLiteral("a,b \"c\" 诊所"), QStringLiteral("next"), &error));
    QCOMPARE(databaseKey(folder), QStringLiteral("a,b \"c\" 诊所"));
    QCOMPARE(IniFile::of(folder).keySetting().pending, std::optional<QString>(QStringLiteral("next")));
    // Passing no pending key takes its line out again, which is how a finished change is written
    // down. The comparison of the whole file below shows that no pending-password line is left.
    QVERIFY(writeKeySetting(folder, QStringLiteral("next"), std::nullopt, &error));
    // The password is replaced where it stood. The equally named entry in [other], the comment and
    // the engine line keep their text and place.
    QCOMPARE(fileBytes(folder.settingsPath()),
             QByteArray("; kept\n[other]\npassword=x\n[database]\npassword=next\nengine=kept too\n"));
    // A mode widened on purpose stays so (a POSIX matter: on Windows every
    // replaced file is its owner's alone).
    if (hasFileModes())
        QCOMPARE(fileMode(folder.settingsPath()), 0640);
    // Hidden files are listed too, because the temporaries of a replaced file have names that
    // begin with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList(QStringLiteral("quenmori.ini")));

    // Without a settings file the section is made along with the entry, and the new file is its
    // owner's alone because it holds the key.
    QTemporaryDir fresh;
    QVERIFY(writeKeySetting(ProgramFolder(fresh.path()), QStringLiteral("k"), std::nullopt, &error));
    QCOMPARE(fileBytes(ProgramFolder(fresh.path()).settingsPath()), QByteArray("[database]\npassword=k\n"));
    QCOMPARE(fileMode(ProgramFolder(fresh.path()).settingsPath()), 0600);
}

void InstallTest::busyTimeoutSetting_data() {
    QTest::addColumn<QByteArray>("ini"); // empty: no file
    QTest::addColumn<int>("waitMs");
    QTest::newRow("no file") << QByteArray() << 30000;
    QTest::newRow("not set") << QByteArray("[database]\npassword=k\n") << 30000;
    // The file has seconds and the engine takes milliseconds: 5 becomes 5000.
    QTest::newRow("seconds") << QByteArray("[database]\nbusy-timeout=5\n") << 5000;
    QTest::newRow("blanks and case") << QByteArray("[Database]\n Busy-Timeout = 120 \n") << 120000;
    QTest::newRow("other section") << QByteArray("[other]\nbusy-timeout=5\n") << 30000;
    // Zero does not mean "do not wait"; it counts as not set and gives the default of 30000 ms.
    QTest::newRow("zero") << QByteArray("[database]\nbusy-timeout=0\n") << 30000;
    // The whole value has to be a number; the 5 in front of the "s" is not picked out.
    QTest::newRow("not a number") << QByteArray("[database]\nbusy-timeout=5s\n") << 30000;
    // One second over the hour. The value is dropped for the default, not cut down to 3600
    // seconds.
    QTest::newRow("over an hour") << QByteArray("[database]\nbusy-timeout=3601\n") << 30000;
}

void InstallTest::busyTimeoutSetting() {
    QFETCH(QByteArray, ini);
    QFETCH(int, waitMs);
    // The timeout belongs to the process, not to a database or a folder, so it is put back even
    // when a comparison fails and leaves the test early.
    const auto restore = qScopeGuard([] { setBusyTimeoutMs(kDefaultBusyTimeoutMs); });
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    if (!ini.isEmpty())
        writeBytes(folder.settingsPath(), ini);
    // A value left from before must not survive a file without the setting.
    setBusyTimeoutMs(1);
    applyBusyTimeoutSetting(IniFile::of(folder));
    QCOMPARE(busyTimeoutMs(), waitMs);
}

void InstallTest::programFolderRule_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("databaseBesideExecutable");
    QTest::addColumn<QString>("chosen"); // exe, user or home

    // QUENMORI_HOME is preferred even though this row also puts a data.mdb beside the executable.
    QTest::newRow("QUENMORI_HOME wins") << QStringLiteral("home") << true << QStringLiteral("home");
    QTest::newRow("a portable copy keeps its folder") << QString() << true << QStringLiteral("exe");
    QTest::newRow("otherwise the user's data folder") << QString() << false << QStringLiteral("user");
}

// The folder a group shares (quenmori-admin share) comes after QUENMORI_HOME
// and a portable copy, and only once it holds a clinic.
void InstallTest::sharedFolderRule() {
    // The three folders lie under one root. The user's folder is not created: choosing a folder
    // returns a path and does not require it to exist.
    QTemporaryDir root;
    const QString exe = root.filePath(QStringLiteral("exe")),
                  shared = root.filePath(QStringLiteral("shared")),
                  user = root.filePath(QStringLiteral("user"));
    QVERIFY(QDir().mkpath(exe) && QDir().mkpath(shared));
    // The shared folder exists but holds no data.mdb yet, so it is passed over for the user's
    // folder.
    QCOMPARE(chooseProgramFolder({}, exe, user, shared), user);
    // One byte is enough. The choice goes by the presence of data.mdb and does not open it.
    writeBytes(shared + QStringLiteral("/data.mdb"), "x");
    QCOMPARE(chooseProgramFolder({}, exe, user, shared), shared);
    QCOMPARE(chooseProgramFolderSource({}, exe, shared), ProgramFolder::Source::Shared);
    QCOMPARE(chooseProgramFolder(root.filePath(QStringLiteral("home")), exe, user, shared),
             root.filePath(QStringLiteral("home")));
    // From here both the executable's folder and the shared one hold a database, and the portable
    // copy comes first.
    writeBytes(exe + QStringLiteral("/data.mdb"), "x");
    QCOMPARE(chooseProgramFolder({}, exe, user, shared), exe);

    // The record names the folder on its first line.
    const QString record = root.filePath(QStringLiteral("folder"));
    // Points the record at a file in the test's folder, so that the outcome does not depend on
    // what the computer has recorded. The variable holds for the whole process and is removed at
    // the end.
    qputenv("QUENMORI_FOLDER_RECORD", QFile::encodeName(record));
    // The record has not been written yet; a missing one means no shared folder and is no error.
    QCOMPARE(recordedSharedFolder(), QString());
    // The trailing slash and the line end are dropped, so the result equals the plain path that
    // other code compares with.
    writeBytes(record, (shared + QStringLiteral("/\n")).toUtf8());
    QCOMPARE(recordedSharedFolder(), shared);
    // A relative path would mean another folder with each working directory, so it is treated as
    // if nothing were recorded.
    writeBytes(record, "relative/folder\n");
    QCOMPARE(recordedSharedFolder(), QString());
    qunsetenv("QUENMORI_FOLDER_RECORD");
}

// A build or an installation never becomes a program folder by itself; a
// copied folder that already holds data.mdb keeps working where it is.
void InstallTest::programFolderRule() {
    QFETCH(QString, home);
    QFETCH(bool, databaseBesideExecutable);
    QFETCH(QString, chosen);
    QTemporaryDir root;
    const QString exe = root.filePath(QStringLiteral("exe"));
    QVERIFY(QDir().mkpath(exe));
    if (databaseBesideExecutable)
        writeBytes(exe + QStringLiteral("/data.mdb"), "x");
    // The row without QUENMORI_HOME has to pass an empty string. Joined to the root, it would
    // become the root's own path and be taken as a chosen home.
    const QString homeDir = home.isEmpty() ? QString() : root.filePath(home);
    // The chosen column is the name of a folder under the root, so "exe", "user" and "home" turn
    // into full paths here.
    QCOMPARE(chooseProgramFolder(homeDir, exe, root.filePath(QStringLiteral("user"))), root.filePath(chosen));
}

void InstallTest::completingAFolderCopiesTheSharedFilesAndKeepsTheClinics() {
    QTemporaryDir shared, dir;
    const ProgramFolder from(shared.path()), folder(dir.path());
    // The clinic's template folder is made beforehand because the clinic already has a file in it.
    // Its backup folder is left out, so that the check below shows it being created.
    QVERIFY(QDir().mkpath(from.reportDir()) && QDir().mkpath(from.importTemplateDir()) &&
            QDir().mkpath(folder.importTemplateDir()));
    writeBytes(from.defaultTemplatePath(), "shared template");
    writeBytes(from.importTemplateDir() + QStringLiteral("/药品导入模板.xlsx"), "shared drugs");
    writeBytes(from.importTemplateDir() + QStringLiteral("/处方导入模板.xlsx"), "shared prescriptions");
    // The same name as a shared file but other contents, which shows whether completing the folder
    // overwrites what the clinic has changed.
    writeBytes(folder.importTemplateDir() + QStringLiteral("/药品导入模板.xlsx"), "the clinic's drugs");

    completeProgramFolder(folder, shared.path());
    QCOMPARE(fileBytes(folder.defaultTemplatePath()), QByteArray("shared template"));
    QCOMPARE(fileBytes(folder.importTemplateDir() + QStringLiteral("/药品导入模板.xlsx")),
             QByteArray("the clinic's drugs"));
    QCOMPARE(fileBytes(folder.importTemplateDir() + QStringLiteral("/处方导入模板.xlsx")),
             QByteArray("shared prescriptions"));
    // Others may print with it where files have modes; on Windows every
    // file written into the clinic's folder is the account's alone.
    QCOMPARE(fileMode(folder.importTemplateDir() + QStringLiteral("/处方导入模板.xlsx")),
             hasFileModes() ? 0644 : 0600);
    QVERIFY(QFileInfo(folder.backupDir()).isDir());

    // Without shared files (a bare copy of the executable) the built-in template is used.
    QTemporaryDir bare;
    // The shared folder named here does not exist. That is not an error: the print template still
    // has to be there afterwards.
    completeProgramFolder(ProgramFolder(bare.path()), bare.filePath(QStringLiteral("nothing-here")));
    QCOMPARE(fileBytes(ProgramFolder(bare.path()).defaultTemplatePath()), defaultTemplateBytes());
}

void InstallTest::newDatabaseAndItsJournalArePrivate() {
    TestDatabase t;
    // The database holds patient and staff data, so nobody but its owner may read it. The journal
    // below holds pages of the same data and needs the same mode.
    QCOMPARE(fileMode(t.path()), 0600);
    // The engine gives its journal the database file's mode.
    Transaction tx(t.db());
    // The engine writes its journal once a transaction changes something. The transaction is still
    // open at the checks below, which is why the file can be found.
    t.db().exec(QStringLiteral("delete from ypb"));
    const QString journal = t.path() + QStringLiteral("-journal");
    QVERIFY(QFile::exists(journal));
    // The skip comes after the check that the journal exists, so that part runs on Windows as
    // well.
    if (runsOnWindows())
        QSKIP("on Windows the engine's journal takes its folder's access list (the clinic's folder is made "
              "owner-only); Wine gives it the umask's mode instead");
    QCOMPARE(fileMode(journal), 0600);
}

void InstallTest::staleTemporariesGoUnlessAnInstallHoldsThem() {
    QTemporaryDir dir;
    // A temporary's name has 32 hex digits between ".data-" and ".tmp"; the clean-up goes by this
    // pattern.
    const QString stale = QStringLiteral(".data-0123456789abcdef0123456789abcdef.tmp");
    const QString held = QStringLiteral(".data-fedcba9876543210fedcba9876543210.tmp");
    // Near misses that must stay: too few digits, the database itself, and a full temporary name
    // with something added after it.
    const QStringList others{QStringLiteral(".data-0123.tmp"), QStringLiteral("data.mdb"),
                             QStringLiteral(".data-0123456789abcdef0123456789abcdef.tmp.bak")};
    for (const QString &name :
         QStringList{stale, stale + QStringLiteral("-journal"), held, held + QStringLiteral("-journal")} +
             others)
        writeBytes(dir.filePath(name), "x");
    // Another install still working on its temporary holds a lock on it.
    NativeFile holder = NativeFile::openForReading(dir.filePath(held));
    // The lock is on the temporary alone. Its journal has none of its own, yet must stay too,
    // since the install at work still needs it.
    QVERIFY(holder.tryLock());
    // The lock is held through the clean-up and released after it; closing the holder earlier
    // would make its file look abandoned.
    const QStringList removed = removeStaleTemporaries(dir.path());
    holder.close();
    // Just the unlocked temporary and its journal are reported, the journal after its file.
    QCOMPARE(removed, QStringList({stale, stale + QStringLiteral("-journal")}));
    for (const QString &name : QStringList{held, held + QStringLiteral("-journal")} + others)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
}

void InstallTest::interruptedRekeyIsFinished_data() {
    QTest::addColumn<bool>("fileTookPendingKey");
    QTest::newRow("cut off before the file changed") << false;
    QTest::newRow("cut off after the file changed") << true;
}

void InstallTest::interruptedRekeyIsFinished() {
    QFETCH(bool, fileTookPendingKey);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    const QString old = QStringLiteral("old,key"), pending = QStringLiteral("pending key");
    // The settings written next are the same in both rows; which key opens the database is the one
    // thing that tells how far the killed change got.
    initDatabase(folder.databasePath(), fileTookPendingKey ? pending : old, someOptions());
    writeBytes(folder.settingsPath(),
               "[database]\npassword=" + old.toUtf8() + "\npending-password=" + pending.toUtf8() + "\n");

    // With the database still under the old key, the call finishes the change with the pending
    // key. With the database already under the pending key, that change counts as done and the
    // call goes on to a new key, so the result differs from the pending one.
    const QString fresh = rekeyDatabase(folder).key;
    QCOMPARE(databaseKey(folder), fresh);
    QVERIFY(!IniFile::of(folder).keySetting().pending);
    QVERIFY(!opensWith(folder.databasePath(), old));
    // Cut off before the file changed, the change is taken up with its own key.
    QCOMPARE(fresh == pending, !fileTookPendingKey);
    FileDatabase db(folder.databasePath(), fresh);
    // Reading the administrator's number shows that the contents came through the change, not just
    // that the key fits.
    QCOMPARE(db.scalar(QStringLiteral("select 编号 from manager")).toString(), QStringLiteral("001"));
}

void InstallTest::rekeyThatDoesNotReachTheFileKeepsTheOldKey_data() {
    QTest::addColumn<int>("reach");
    QTest::newRow("journal cannot be written") << int(WriteFaults::JournalsToo);
    QTest::newRow("database cannot be written") << int(WriteFaults::DatabaseFilesOnly);
}

void InstallTest::rekeyThatDoesNotReachTheFileKeepsTheOldKey() {
    QFETCH(int, reach);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    const QString old = QStringLiteral("old key");
    initDatabase(folder.databasePath(), old, someOptions());
    writeBytes(folder.settingsPath(), "[database]\npassword=" + old.toUtf8() + "\n");
    {
        // A full disk: the engine may still report the re-encryption done.
        WriteFaults faults(static_cast<WriteFaults::Reach>(reach));
        QVERIFY_THROWS_EXCEPTION(DbError, rekeyDatabase(folder));
        // Shows that a write was really refused. Without this, an error with another cause would
        // pass for the one the test is about.
        QVERIFY(faults.refused() > 0);
    }
    // File and settings agree: the key written down opens the file. Where the
    // disk refused even the roll-back, the new key stays written beside it
    // until the file is seen again.
    const KeySetting setting = IniFile::of(folder).keySetting();
    QCOMPARE(setting.key.value_or(QString()), old);
    // Where the journals were refused as well, the pending key has to be gone again; it may stay
    // just in the row whose faults hit the database files.
    QCOMPARE(bool(setting.pending), reach == int(WriteFaults::DatabaseFilesOnly));
    QCOMPARE(databaseKey(folder), old);
    FileDatabase db(folder.databasePath(), old);
    db.quickCheck();
    QCOMPARE(db.scalar(QStringLiteral("select 编号 from manager")).toString(), QStringLiteral("001"));
    // The two files must be alone in the folder: no journal and no hidden temporary may remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("data.mdb"), QStringLiteral("quenmori.ini")}));
}

void InstallTest::openingTakesUpAPendingKeyTheFileHas_data() {
    QTest::addColumn<bool>("fileTookPendingKey");
    QTest::newRow("killed before the file changed") << false;
    QTest::newRow("killed at the last rename") << true;
}

void InstallTest::openingTakesUpAPendingKeyTheFileHas() {
    QFETCH(bool, fileTookPendingKey);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    const QString old = QStringLiteral("old"), pending = QStringLiteral("new key");
    // Both keys are in the settings in either row, so the text cannot tell which one is right; the
    // database has to be tried.
    initDatabase(folder.databasePath(), fileTookPendingKey ? pending : old, someOptions());
    const QByteArray ini =
        "[database]\npassword=" + old.toUtf8() + "\npending-password=" + pending.toUtf8() + "\n";
    writeBytes(folder.settingsPath(), ini);
    // The settings file the killed change was about to rename into place.
    const QString leftover =
        dir.filePath(QStringLiteral(".quenmori.ini-0123456789abcdef0123456789abcdef.tmp"));
    writeBytes(leftover, "[database]\npassword=" + pending.toUtf8() + "\n");

    // This call does more than read. It finds out which of the two keys opens the database,
    // finishes the settings if that is the pending one, and clears away the leftover settings
    // file.
    const QString key = databaseKey(folder);
    QCOMPARE(key, fileTookPendingKey ? pending : old);
    QVERIFY(opensWith(folder.databasePath(), key));
    // The leftover goes in both rows. It holds a key in plain text, and in the first row even one
    // that the database does not have.
    QVERIFY(!QFile::exists(leftover));
    if (fileTookPendingKey) {
        // The change is finished: nothing is left pending.
        QCOMPARE(fileBytes(folder.settingsPath()), "[database]\npassword=" + pending.toUtf8() + "\n");
    } else {
        // A change may be under way; it keeps its pending key.
        QCOMPARE(fileBytes(folder.settingsPath()), ini);
    }
    // Asked again after the settings may have been rewritten, the answer has to be the same.
    QCOMPARE(databaseKey(folder), key);
}

namespace {

// A backup of the database under a key of its own, as a clinic has them.
void backupWithKey(const QString &source, const QString &sourceKey, const QString &target,
                   const QString &key) {
    // QFile::copy does not overwrite, so the target has to be a new name.
    QVERIFY(QFile::copy(source, target));
    FileDatabase db(target, sourceKey);
    // Opening explicitly makes a wrong source key fail here, also when the backup keeps its key
    // and nothing else would touch the copy.
    db.open();
    if (key != sourceKey)
        db.rekey(key);
}

} // namespace

void InstallTest::rekeyTakesTheBackupsAlong() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    const QString old = QStringLiteral("old");
    initDatabase(folder.databasePath(), old, someOptions());
    writeBytes(folder.settingsPath(), "[database]\npassword=old\n");
    QVERIFY(QDir().mkpath(folder.backupDir()));
    const QDir backups(folder.backupDir());
    // Four kinds of file lie in the folder: a daily backup and one made before a restore, both
    // under the current key, an elder one under an earlier key, and one that is no database at
    // all.
    const QString daily = backups.filePath(QStringLiteral("datafile2024-3-15.bak"));
    const QString replaced = backups.filePath(QStringLiteral("before-restore-2024-03-16-101500.bak"));
    const QString elder = backups.filePath(QStringLiteral("datafile2023-1-2.bak"));
    const QString notes = backups.filePath(QStringLiteral("notes.bak"));
    backupWithKey(folder.databasePath(), old, daily, old);
    backupWithKey(folder.databasePath(), old, replaced, old);
    backupWithKey(folder.databasePath(), old, elder, QStringLiteral("older still"));
    writeBytes(notes, "not a database");
    // Taken before the change, since a backup that the current key does not open must come out
    // byte for byte the same.
    const QByteArray elderBytes = fileBytes(elder);

    const RekeyResult result = rekeyDatabase(folder);
    // Both lists are in order of file name, so "before-restore" comes ahead of "datafile" although
    // it was made second.
    QCOMPARE(result.backupsTaken, QStringList({QFileInfo(replaced).fileName(), QFileInfo(daily).fileName()}));
    QCOMPARE(result.backupsKept, QStringList({QFileInfo(elder).fileName(), QFileInfo(notes).fileName()}));
    for (const QString &path : {daily, replaced}) {
        // A backup that is taken along must open with the new key and no longer with the old one;
        // otherwise a key given up because it had become known would still open old data.
        QVERIFY(opensWith(path, result.key));
        QVERIFY(!opensWith(path, old));
        QCOMPARE(fileMode(path), 0600);
    }
    QCOMPARE(fileBytes(elder), elderBytes);
    QCOMPARE(fileBytes(notes), QByteArray("not a database"));
    // Four files went in and four must be there afterwards, so no working copy of a backup is
    // left, hidden or not.
    QCOMPARE(backups.entryList(QDir::Files | QDir::Hidden).size(), 4);
    // Logged without the key.
    FileDatabase db(folder.databasePath(), result.key);
    // The entry counts the two backups that took the new key, not the four files in the folder.
    verifyLogged(db, audit_action::Rekey, QString(), {QStringLiteral("数据库密钥已更换，2 个备份随之更换")});
    QVERIFY(!readAuditEntries(db).front().summary.contains(result.key));
}

void InstallTest::rekeyCutOffAmongTheBackupsKeepsItsKey() {
    // Killed after one backup took the pending key, before the database did:
    // the change is taken up with that key, so that backup stays restorable.
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    initDatabase(folder.databasePath(), QStringLiteral("old"), someOptions());
    writeBytes(folder.settingsPath(), "[database]\npassword=old\npending-password=next\n");
    QVERIFY(QDir().mkpath(folder.backupDir()));
    const QString done = folder.backupDir() + QStringLiteral("/datafile2024-3-14.bak");
    const QString left = folder.backupDir() + QStringLiteral("/datafile2024-3-15.bak");
    // This backup already has the pending key while the database and the other backup have the old
    // one, as after a change killed between the two backups.
    backupWithKey(folder.databasePath(), QStringLiteral("old"), done, QStringLiteral("next"));
    backupWithKey(folder.databasePath(), QStringLiteral("old"), left, QStringLiteral("old"));
    // A working copy cut off halfway, under the name the change gives it: a dot, the backup's name
    // and ".rekeying". It must not stop the next run.
    writeBytes(folder.backupDir() + QStringLiteral("/.datafile2024-3-15.bak.rekeying"), "half a copy");

    const RekeyResult result = rekeyDatabase(folder);
    QCOMPARE(result.key, QStringLiteral("next"));
    // The backup that already had the pending key is not reported as left behind, since the
    // finished change uses that very key.
    QVERIFY(result.backupsKept.isEmpty());
    for (const QString &path : {folder.databasePath(), done, left})
        QVERIFY2(opensWith(path, QStringLiteral("next")), qPrintable(path));
    QCOMPARE(databaseKey(folder), QStringLiteral("next"));
    QVERIFY(!IniFile::of(folder).keySetting().pending);
    // The two backups remain and the half copy is gone.
    QCOMPARE(QDir(folder.backupDir()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void InstallTest::rekeyThatCannotTakeEveryBackupChangesNothing_data() {
    // The obstacle is a word the test looks for when it stages the row; a new row needs a branch
    // there as well. The reason is a part of the message, and an empty one marks the damaged
    // database, which is told by the kind of error.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no room for a backup's copy")
        << QStringLiteral("full backup disk") << QStringLiteral("磁盘空间不足");
    QTest::newRow("no room for the journal")
        << QStringLiteral("full database disk") << QStringLiteral("磁盘空间不足");
    QTest::newRow("a damaged database") << QStringLiteral("damaged") << QString();
    QTest::newRow("backup folder read-only") << QStringLiteral("read-only") << QStringLiteral("不能写入");
    QTest::newRow("a backup it cannot read") << QStringLiteral("unreadable") << QStringLiteral("无法读取");
    QTest::newRow("a backup it may not write") << QStringLiteral("unwritable") << QStringLiteral("不能改写");
    QTest::newRow("another change under way")
        << QStringLiteral("locked") << QStringLiteral("正在为这个目录更换密码");
}

void InstallTest::rekeyThatCannotTakeEveryBackupChangesNothing() {
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    // The superuser reads a file whatever its mode, so the obstacle of this row could not be set
    // up.
    if (obstacle == u"unreadable" && test::runsAsRoot())
        QSKIP("file modes do not bind the superuser");
    if (obstacle == u"unreadable" && !test::hasFileModes())
        QSKIP("Windows files have no mode that takes reading away");
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    initDatabase(folder.databasePath(), QStringLiteral("old"), someOptions());
    writeBytes(folder.settingsPath(), "[database]\npassword=old\n");
    QVERIFY(QDir().mkpath(folder.backupDir()));
    const QString backup = folder.backupDir() + QStringLiteral("/datafile2024-3-15.bak");
    backupWithKey(folder.databasePath(), QStringLiteral("old"), backup, QStringLiteral("old"));
    // By default 2^40 bytes, or 1 TiB, are reported free in all places, so the result does not
    // depend on the disk the tests run on.
    FreeBytes freeBytes = [](const QString &) { return qint64(1) << 40; };
    if (obstacle == u"full backup disk")
        freeBytes = [&](const QString &at) {
            // 4096 bytes are reported for the backup folder and plenty elsewhere, so this row
            // passes just when space is asked for at the folder that will hold the copies. The
            // next row does the same with the database's folder.
            return at == folder.backupDir() ? qint64(4096) : qint64(1) << 40;
        };
    else if (obstacle == u"full database disk")
        freeBytes = [&](const QString &at) { return at == folder.dir() ? qint64(4096) : qint64(1) << 40; };
    else if (obstacle == u"damaged")
        damageSecondPage(folder.databasePath());
    else if (obstacle == u"unreadable")
        QVERIFY(QFile::setPermissions(backup, QFile::WriteOwner));
    // Optional, because two of the rows need it and because it has to be lifted before the test
    // ends.
    std::optional<WriteProtection> protection;
    if (obstacle == u"read-only" || obstacle == u"unwritable") {
        // One row takes write access from the whole backup folder, the other from the backup file
        // alone.
        protection.emplace(obstacle == u"read-only" ? folder.backupDir() : backup);
        if (!protection->ok())
            QSKIP("this file system cannot take write access away");
    }
    // Another change of key at work on the folder holds its lock.
    std::optional<FolderLock> otherChange;
    if (obstacle == u"locked") {
        otherChange.emplace(dir.path());
        QVERIFY(otherChange->held());
    }
    // Used twice: by hand before the files are compared, and by the guard when the test leaves
    // early. Without it the temporary folder might not be removable. A second run does no harm,
    // since the protection is gone and the mode is the same.
    const auto restoreModes = [&] {
        protection.reset();
        QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner);
    };
    const auto restoreModesAtEnd = qScopeGuard(restoreModes);
    // Recorded after the obstacle is in place, so that the damage done to the database on purpose
    // does not count as a change made by the call.
    const QByteArray ini = fileBytes(folder.settingsPath());
    const QByteArray database = fileBytes(folder.databasePath());
    const QByteArray backupBytes = fileBytes(backup);

    try {
        rekeyDatabase(folder, freeBytes);
        QFAIL("the key was changed");
    } catch (const DbError &e) {
        // In the other rows the message has to give the reason and also say that nothing was
        // changed ("没有改变"), so that the clinic knows its old key still holds.
        if (reason.isEmpty())
            QCOMPARE(e.kind(), DbErrorKind::Corrupt);
        else
            QVERIFY2(e.explained().contains(reason) && e.explained().contains(QStringLiteral("没有改变")),
                     qPrintable(e.explained()));
    }
    // The modes come back first, because a backup without read access could not be compared.
    restoreModes();
    QCOMPARE(fileBytes(folder.settingsPath()), ini);
    QCOMPARE(fileBytes(folder.databasePath()), database);
    QCOMPARE(fileBytes(backup), backupBytes);
    // The one file is the backup itself; a copy begun before the refusal would make it two.
    QCOMPARE(QDir(folder.backupDir()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void InstallTest::rekeyStoppedByABackupKeepsTheOldKeyAndFinishesLater() {
    // The second backup's copy cannot be made (something stands in its
    // place): the first took the new key, the database did not.
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    initDatabase(folder.databasePath(), QStringLiteral("old"), someOptions());
    writeBytes(folder.settingsPath(), "[database]\npassword=old\n");
    QVERIFY(QDir().mkpath(folder.backupDir()));
    const QString first = folder.backupDir() + QStringLiteral("/datafile2024-3-14.bak");
    const QString second = folder.backupDir() + QStringLiteral("/datafile2024-3-15.bak");
    backupWithKey(folder.databasePath(), QStringLiteral("old"), first, QStringLiteral("old"));
    backupWithKey(folder.databasePath(), QStringLiteral("old"), second, QStringLiteral("old"));
    const QString blocker = folder.backupDir() + QStringLiteral("/.datafile2024-3-15.bak.rekeying");
    // A folder stands where the working copy would go. The folder inside keeps it from being
    // removed like an empty one or a stale file, so the second backup fails whatever the user's
    // rights are.
    QVERIFY(QDir().mkpath(blocker + QStringLiteral("/inside")));

    try {
        rekeyDatabase(folder);
        QFAIL("the change went through");
    } catch (const DbError &e) {
        // The message names the backup that stopped the change and says to run rekey again, which
        // is the way out of this state.
        QVERIFY2(e.message().contains(second) && e.message().contains(QStringLiteral("再运行 rekey")),
                 qPrintable(e.message()));
    }
    const KeySetting setting = IniFile::of(folder).keySetting();
    QCOMPARE(setting.key, QStringLiteral("old"));
    // The pending key has to stay in the settings: the first backup is already under it and could
    // not be opened if it were forgotten.
    QVERIFY(setting.pending);
    // The database did not change, so daily work goes on with the old key in the meantime.
    QCOMPARE(databaseKey(folder), QStringLiteral("old"));
    QVERIFY(opensWith(folder.databasePath(), QStringLiteral("old")));
    QVERIFY(opensWith(first, *setting.pending));
    QVERIFY(opensWith(second, QStringLiteral("old")));

    QVERIFY(QDir(blocker).removeRecursively());
    const RekeyResult result = rekeyDatabase(folder);
    // The second run takes up the pending key instead of making another, which brings the database
    // and the second backup to the key that the first one already has.
    QCOMPARE(result.key, *setting.pending);
    for (const QString &path : {folder.databasePath(), first, second})
        QVERIFY2(opensWith(path, result.key), qPrintable(path));
    QCOMPARE(databaseKey(folder), result.key);
    QVERIFY(!IniFile::of(folder).keySetting().pending);
}

void InstallTest::keyFilesGiveTheirKeys_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("a key alone") << QByteArray("  0123abcd \n") << QStringList{QStringLiteral("0123abcd")};
    // The first line is the key as it stands, comma and quotes included; the carriage return and
    // the second line are not part of it.
    QTest::newRow("first line only, CRLF")
        << QByteArray("k,1 \"x\"\r\nsecond\r\n") << QStringList{QStringLiteral("k,1 \"x\"")};
    // A file with a [database] section is read as settings, so the key comes from there and not
    // from the first line.
    QTest::newRow("a settings file") << QByteArray("[other]\npassword=no\n[database]\npassword=yes\n")
                                     << QStringList{QStringLiteral("yes")};
    // Either key may be the right one for a file from the middle of a change, so both are given,
    // the current one first.
    QTest::newRow("a settings file mid-change")
        << QByteArray("[database]\npassword=old\npending-password=new\n")
        << QStringList({QStringLiteral("old"), QStringLiteral("new")});
    QTest::newRow("empty") << QByteArray("\n") << QStringList();
}

void InstallTest::keyFilesGiveTheirKeys() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, keys);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("key.txt"));
    writeBytes(path, file);
    QCOMPARE(keysFromKeyFile(path), keys);
    // A missing file gives an empty list, the same as a file without a key.
    QVERIFY(keysFromKeyFile(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

void InstallTest::rawKeysAreToldFromPasswords_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("raw");
    // Sixteen digits four times make the 64 of a raw key.
    const QString hex64 = QStringLiteral("0123456789abcdef").repeated(4);
    QTest::newRow("generated") << randomDatabaseKey() << true;
    QTest::newRow("upper case") << QStringLiteral("X'") + hex64.toUpper() + u'\'' << true;
    // 64 digits of key and 32 of salt, 96 in all, are the other length that is accepted.
    QTest::newRow("key and salt") << QStringLiteral("x'") + hex64 + hex64.left(32) + u'\'' << true;
    // The generated keys of older versions, and anything a clinic typed.
    QTest::newRow("bare hex digits") << hex64 << false;
    QTest::newRow("old default") << defaultDatabaseKey() << false;
    // 63 digits: the marker and the closing quote are right, so the length alone decides.
    QTest::newRow("one digit short") << QStringLiteral("x'") + hex64.left(63) + u'\'' << false;
    // 63 digits and a "g" have the right length, so this row fails on the character alone.
    QTest::newRow("not hex") << QStringLiteral("x'") + hex64.left(63) + u'g' + u'\'' << false;
    QTest::newRow("Chinese closes it") << QStringLiteral("x'") + hex64 + u'诊' << false;
    // The marker has to stand at the very start; a quote in front of it makes the whole text a
    // password.
    QTest::newRow("quoted") << u'"' + QStringLiteral("x'") + hex64 + u'\'' << false;
}

void InstallTest::rawKeysAreToldFromPasswords() {
    QFETCH(QString, key);
    QFETCH(bool, raw);
    QCOMPARE(isRawKey(key), raw);
}

void InstallTest::eachKeyFormOpensOnlyItsOwnFile_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("wrong");
    const QString raw = randomDatabaseKey();
    // Leaves out the two characters x' at the start and takes the 64 digits after them, without
    // the closing quote.
    const QString digits = raw.mid(2, 64);
    QTest::newRow("raw key") << raw << randomDatabaseKey();
    QTest::newRow("password") << QStringLiteral("仁心诊所,2024") << QStringLiteral("仁心诊所,2025");
    // The marker decides, never the digits: the same 64 digits make two keys.
    QTest::newRow("raw key, not its digits as a password") << raw << digits;
    // The same pair the other way round, since a file made with the digits as a password must
    // refuse the raw key as well.
    QTest::newRow("digits as a password, not as a raw key") << digits << raw;
}

void InstallTest::eachKeyFormOpensOnlyItsOwnFile() {
    QFETCH(QString, key);
    QFETCH(QString, wrong);
    TestDatabase reference;
    // Opens another database with a password that is plainly wrong and keeps the error as the
    // pattern to compare with. The empty error at the end is returned just when nothing was
    // thrown.
    const DbError expected = [&] {
        try {
            FileDatabase db(reference.path(), QStringLiteral("not the key"));
            db.open();
        } catch (const DbError &e) {
            return e;
        }
        return DbError(QString());
    }();
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    initDatabase(folder.databasePath(), key, someOptions());
    QVERIFY(opensWith(folder.databasePath(), key));
    // A wrong key of either form is refused as a wrong password is, and the
    // message never shows a key.
    try {
        FileDatabase db(folder.databasePath(), wrong);
        db.open();
        QFAIL("opened with a wrong key");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), expected.kind());
        QCOMPARE(e.explained(), expected.explained());
        // Neither the key that was tried nor the right one may show, as the message can end up on
        // a screen or in a report.
        QVERIFY(!e.explained().contains(wrong) && !e.explained().contains(key));
    }
}

void InstallTest::rekeyGivesARawKey_data() {
    QTest::addColumn<QByteArray>("ini"); // empty: none, the old default key
    QTest::addColumn<QString>("old");
    const QString hex64 = QStringLiteral("89abcdef01234567").repeated(4);
    // Without a settings file the database is under the default key, and the change has to create
    // the file.
    QTest::newRow("old default") << QByteArray() << defaultDatabaseKey();
    // The same 64 digits without the x'...' marker are used as a password, so the database is made
    // with them in that form.
    QTest::newRow("generated by an older version")
        << QByteArray("[database]\npassword=" + hex64.toLatin1() + "\n") << hex64;
    QTest::newRow("the clinic's own password")
        << QByteArray("[database]\npassword=仁心诊所,2024\n") << QStringLiteral("仁心诊所,2024");
}

void InstallTest::rekeyGivesARawKey() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, old);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    initDatabase(folder.databasePath(), old, someOptions());
    if (!ini.isEmpty())
        writeBytes(folder.settingsPath(), ini);
    QVERIFY(QDir().mkpath(folder.backupDir()));
    const QString backup = folder.backupDir() + QStringLiteral("/datafile2024-3-15.bak");
    backupWithKey(folder.databasePath(), old, backup, old);

    const RekeyResult result = rekeyDatabase(folder);
    // Whatever form the old key had, the new one is raw.
    QVERIFY(isRawKey(result.key));
    // The whole file is compared, so the row without settings must end with the same two lines as
    // the others, and with no pending key.
    QCOMPARE(fileBytes(folder.settingsPath()), "[database]\npassword=" + result.key.toUtf8() + "\n");
    QCOMPARE(databaseKey(folder), result.key);
    // The backup was made under the old key, so it must follow the database to the new one.
    for (const QString &path : {folder.databasePath(), backup}) {
        QVERIFY2(opensWith(path, result.key), qPrintable(path));
        QVERIFY2(!opensWith(path, old), qPrintable(path));
    }
    FileDatabase db(folder.databasePath(), result.key);
    QCOMPARE(db.scalar(QStringLiteral("select 编号 from manager")).toString(), QStringLiteral("001"));
}

void InstallTest::aFolderUnderAPasswordKeepsWorkingUntouched() {
    // Opening converts nothing: only rekey does, so a second computer on the
    // same file, or an older version, is never locked out.
    const QString hex64 = QStringLiteral("fedcba9876543210").repeated(4);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    initDatabase(folder.databasePath(), hex64, someOptions());
    const QByteArray ini = "[database]\npassword=" + hex64.toLatin1() + "\n";
    writeBytes(folder.settingsPath(), ini);
    {
        FileDatabase db(folder.databasePath(), databaseKey(folder));
        db.open();
        // A write and not just a read, since a conversion might be put off until the file is first
        // changed.
        db.exec(QStringLiteral("update Tboption set 名称 = '仁心诊所'"));
    }
    // The block above has closed the database by now, so anything that closing might write is
    // covered by these checks too.
    QCOMPARE(fileBytes(folder.settingsPath()), ini);
    QVERIFY(opensWith(folder.databasePath(), hex64));
}

// These tests need no window either; the files, keys and databases they work on are all handled
// without a GUI application.
QTEST_GUILESS_MAIN(InstallTest)
#include "test_install.moc"
