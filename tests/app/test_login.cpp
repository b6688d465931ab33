// Start-up, login, passwords, permissions and the options row.
#include "app/data_module.h"
#include "app/database_key.h"
#include "app/installer.h"
#include "app/passwords.h"
#include "app/permission_check.h"
#include "app/session.h"
#include "app/ui/banner.h"
#include "app/ui/login_dialog.h"
#include "platform/db/file/file_database.h"
#include "platform/program_folder.h"
#include "store/options.h"
#include "support/audit_check.h"
#include "support/files.h"
#include "support/system_fixtures.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

// Checks how the program opens its database and lets a user in, driving the code behind it with Qt
// Test. Cases build their own database, prompter and dialog as locals and the class has no fields,
// so no case leaves state for another. The prompter records messages in its shown list instead of
// putting them on screen, which lets a case count them and compare caption, icon and text. The
// usual path is to prepare rows or files, call the code, then look at both the outcome and the
// recorded messages. Cases about the database file itself skip themselves when the tests run
// against a server.
class LoginTest : public QObject {
    Q_OBJECT

  private slots:
    void hashedPasswordsVerify();
    // Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot without
    // the suffix runs once per row. Renaming one of a pair without the other breaks the link.
    void plainLegacyPasswordVerifies_data();
    void plainLegacyPasswordVerifies();

    void refusalTexts_data();
    void refusalTexts();
    void permissionsAreReadAfresh();
    void vanishedUserIsRefusedEverything();
    void sameNameUsersKeepTheirOwnRows();

    void installerRefusesExistingDatabase();
    void newDatabaseHoldsAdministratorAndOptions();
    void emptyOptionsTableGivesEmptySettings();

    void openFailureShowsBothMessages();
    void openFailureNamesALostKeySetting();
    void damagedDatabaseIsSaidAtStart();
    void readOnlyDatabaseIsWarnedOfBeforeTheLogin_data();
    void filesOthersCanReadAreWarnedOf();
    void readOnlyDatabaseIsWarnedOfBeforeTheLogin();
    void busyDatabaseKeepsTheSlip_data();
    void busyDatabaseKeepsTheSlip();
    void oneCauseIsOneKindOnEitherEngine_data();
    void oneCauseIsOneKindOnEitherEngine();

    void loginSucceedsWithRightPassword();
    void wrongPasswordWarnsAndClearsThenRightOneLogsIn();
    void enterLogsInAndEscapeLeaves();
    void legacyPlainPasswordLogsIn();
    void passwordChangedMeanwhileIsNotOverwritten();
    void passwordBoxIsEmptyOnceTheDialogCloses();
    void twoUsersWithOneNameLogInAsTheRowTheirPasswordMatches();
    void emptyManagerTableAllowsNoLogin();
    void listHoldsAtMost21Users();
    void bannerIsOneGradientDrawnWithoutHelperThreads();
};

// Stores the same password twice and then spoils one of the hashes in several ways, to pin down
// both what verifies and what counts as a hash at all.
void LoginTest::hashedPasswordsVerify() {
    const QString a = storePassword(QStringLiteral("abc"));
    const QString b = storePassword(QStringLiteral("abc"));
    QVERIFY(a.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(a != b); // a fresh salt each time
    QVERIFY(isHashedPassword(a));
    QVERIFY(verifyPassword(a, QStringLiteral("abc")));
    QVERIFY(!verifyPassword(a, QStringLiteral("abd")));
    QVERIFY(!verifyPassword(a, QString()));
    // Someone typing the stored hash itself is not let in.
    QVERIFY(!verifyPassword(a, a));
    // A hash without its digest, or with a character base64 does not use, is no hash.
    QVERIFY(!isHashedPassword(a.left(a.lastIndexOf(QLatin1Char('$')))));
    // Keeps the last dollar sign but nothing after it, so the digest field is present and empty;
    // the check before cut the sign away too.
    QVERIFY(!isHashedPassword(a.left(a.lastIndexOf(QLatin1Char('$')) + 1)));
    // Works on a copy, since replace changes the string in place and a is needed intact further
    // down.
    QVERIFY(!isHashedPassword(QString(a).replace(a.size() - 3, 1, QLatin1Char('!'))));
    // The right prefix alone is not enough to count as a hash.
    QVERIFY(!isHashedPassword(QStringLiteral("$argon2id$abc")));
    // Leading blanks in the stored column must not turn a hash into a plain password, or its owner
    // could no longer log in.
    QVERIFY(isHashedPassword(QStringLiteral("  ") + a));
}

// Rows for passwords stored as plain text. The ok column is the answer expected from
// verifyPassword for that pair.
void LoginTest::plainLegacyPasswordVerifies_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::newRow("same") << "123"
                          << "123" << true;
    // Blanks around the stored value are ignored: " 123  " accepts "123".
    QTest::newRow("stored with blanks") << " 123  "
                                        << "123" << true;
    QTest::newRow("different") << "123"
                               << "1234" << false;
    QTest::newRow("case matters") << "abc"
                                  << "ABC" << false;
    // A user stored with an empty password gets in by typing nothing; the next row shows that
    // typing something is then refused.
    QTest::newRow("empty stored, empty typed") << ""
                                               << "" << true;
    QTest::newRow("empty stored, typed") << ""
                                         << "x" << false;
    // Plain passwords that merely begin like a hash are still plain passwords.
    QTest::newRow("plain with the hash prefix") << "$argon2id$abc"
                                                << "$argon2id$abc" << true;
    // This value has all the fields of a hash, yet must be compared as plain text, so typing it
    // exactly succeeds. A value made by storePassword behaves the other way round:
    // hashedPasswordsVerify shows that typing it is refused.
    QTest::newRow("plain shaped like a hash") << "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA"
                                              << "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA" << true;
    QTest::newRow("plain with the hash prefix, wrong") << "$argon2id$abc"
                                                       << "$argon2id$abd" << false;
    // The whole text has to match; a typed password that merely starts with the stored one fails.
    QTest::newRow("longer typed") << "abc"
                                  << "abcd" << false;
}

void LoginTest::plainLegacyPasswordVerifies() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QCOMPARE(verifyPassword(stored, typed), ok);
}

// Holds the full wording for chosen permission numbers, so a change to the text or to the way the
// number is written shows up here.
void LoginTest::refusalTexts_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("01") << 1 << QStringLiteral("你没有进行此操作的权限,权限标识01,请与管理员联系 ！");
    // The padding is not uniform: 1 is written 01 but 9 stays 9. Formatting all numbers with two
    // digits would give 09 and fail this row.
    QTest::newRow("09 keeps one digit")
        << 9 << QStringLiteral("你没有进行此操作的权限,权限标识9,请与管理员联系 ！");
    QTest::newRow("10") << 10 << QStringLiteral("你没有进行此操作的权限,权限标识10,请与管理员联系 ！");
    QTest::newRow("27") << 27 << QStringLiteral("你没有进行此操作的权限,权限标识27,请与管理员联系 ！");
}

void LoginTest::refusalTexts() {
    QFETCH(int, number);
    QFETCH(QString, text);
    // The cast makes the row's number the enum's own value, so renumbering Permission changes
    // which text comes out.
    QCOMPARE(refusalText(static_cast<Permission>(number)), text);
}

// Grants user 002 the permissions 1, 2 and 3, asks for one held and one not held, then takes one
// away in the table while the user stays the same.
void LoginTest::permissionsAreReadAfresh() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李医生"), QStringLiteral("abc"), {1, 2, 3});
    RecordingPrompter prompter;
    QVERIFY(checkPermission(t.db(), prompter, nullptr, {QStringLiteral("李医生"), QStringLiteral("002")},
                            Permission::SaveSlip));
    QVERIFY(!checkPermission(t.db(), prompter, nullptr, {QStringLiteral("李医生"), QStringLiteral("002")},
                             Permission::Users));
    // Two questions were asked but one message was recorded: a granted permission is silent, a
    // refused one is explained.
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(prompter.shown[0].icon, Icon::Question);
    QCOMPARE(prompter.shown[0].buttons, Buttons(Ok));
    QCOMPARE(prompter.shown[0].text, refusalText(Permission::Users));

    // Written straight to the table with no new login in between. An answer remembered from the
    // first SaveSlip check would still say yes below.
    t.db().exec(QStringLiteral("update manager set qx2 = 0 where 用户名 = :u"),
                {{QStringLiteral(":u"), QStringLiteral("李医生")}});
    QVERIFY(!hasPermission(t.db(), {QStringLiteral("李医生"), QStringLiteral("002")}, Permission::SaveSlip));
    // The update named one user, so the administrator's row keeps its permissions.
    QVERIFY(hasPermission(t.db(), {QStringLiteral("admin"), QStringLiteral("001")},
                          Permission::ImportPrescriptions));
}

void LoginTest::vanishedUserIsRefusedEverything() {
    TestDatabase t;
    // Row 001 stays but its name changes, so the pair admin and 001 no longer fits a row. Matching
    // by number alone would still grant everything here.
    t.db().exec(QStringLiteral("update manager set 用户名 = 'root' where 编号 = '001'"));
    RecordingPrompter prompter;
    const Permission asked[] = {Permission::NewSlip, Permission::AdviceTable,
                                Permission::ImportPrescriptions};
    for (Permission p : asked)
        QVERIFY(
            !checkPermission(t.db(), prompter, nullptr, {QStringLiteral("admin"), QStringLiteral("001")}, p));
    // One refusal per question, in the order asked.
    QCOMPARE(prompter.texts(),
             QStringList({refusalText(asked[0]), refusalText(asked[1]), refusalText(asked[2])}));
}

void LoginTest::sameNameUsersKeepTheirOwnRows() {
    // An older database may hold a second "admin" without permissions: logging
    // in as that row lends it nothing of user 001's.
    TestDatabase t;
    t.addUser(QStringLiteral("003"), QStringLiteral("admin"), QStringLiteral("mine"), {});
    t.addUser(QStringLiteral("004"), QStringLiteral("王"), QStringLiteral("a"), {});
    t.addUser(QStringLiteral("005"), QStringLiteral("王"), QStringLiteral("b"), {5});
    const QVector<UserEntry> users = loadLoginUsers(t.db());
    // The administrator a new database starts with, plus the three added here. The indexes used
    // below follow from this: 0 is 001, 1 is 003, 2 is 004 and 3 is 005.
    QCOMPARE(users.size(), 4);

    // Whichever "admin" entry is chosen, the password decides the row.
    for (int chosen : {0, 1}) {
        // The index chosen supplies the name and the password picks among the rows bearing it:
        // "mine" gives row 1 even when entry 0 was chosen.
        QCOMPARE(matchingLoginUser(users, chosen, QStringLiteral("mine")), 1);
        QCOMPARE(matchingLoginUser(users, chosen, kAdminPassword), 0);
    }
    QCOMPARE(matchingLoginUser(users, 1, QStringLiteral("b")), -1); // another name's password
    // Entry 2 is user 004, whose password is "a". Typing "b" moves on to entry 3, user 005,
    // because both have the same name.
    QCOMPARE(matchingLoginUser(users, 2, QStringLiteral("b")), 3);
    // Nothing chosen means no match, even with a password that fits a row.
    QCOMPARE(matchingLoginUser(users, -1, kAdminPassword), -1);

    // Carries the number as well as the name. With the name alone, the permission checks below
    // could not tell 003 from 001.
    const LoggedInUser second{users[1].name, users[1].number};
    QVERIFY(!hasPermission(t.db(), second, Permission::Users));
    QVERIFY(hasPermission(t.db(), {users[0].name, users[0].number}, Permission::Users));
    // Users 004 and 005 differ in number and in permission 5, so the same name has to give two
    // different answers.
    QVERIFY(!hasPermission(t.db(), {QStringLiteral("王"), QStringLiteral("004")}, Permission::DrugTable));
    QVERIFY(hasPermission(t.db(), {QStringLiteral("王"), QStringLiteral("005")}, Permission::DrugTable));

    // The desk's check goes by the row that logged in as well.
    TestServices s;
    Session session(t.db(), s.services());
    // Session passes the refusal to the prompter of its services, which is why the message is
    // looked for in s and not in a local prompter.
    session.setUser(second);
    QVERIFY(!session.allows(nullptr, Permission::Users));
    QCOMPARE(s.prompter.texts(), QStringList{refusalText(Permission::Users)});
}

// Creating a database over an existing one must fail and leave the clinic's data as it was, down
// to the bytes and the folder's contents.
void LoginTest::installerRefusesExistingDatabase() {
    if (testsRunOnServer())
        QSKIP("a case of the database file");

    TestDatabase t;
    // Read inside a lambda so that the file handle is closed again before the installer is called.
    const QByteArray before = [&] {
        QFile f(t.path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    InstallOptions options;
    options.adminPassword = QStringLiteral("other");
    // A different administrator password is passed in, so an installer that went ahead would leave
    // different bytes behind.
    QVERIFY_THROWS_EXCEPTION(DbError, initDatabase(t.path(), kTestKey, options));
    QFile f(t.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // Hidden files are listed too, so a temporary or journal file left behind by the failed
    // attempt would be noticed.
    QCOMPARE(QDir(t.dir()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("data.mdb")}));
}

void LoginTest::newDatabaseHoldsAdministratorAndOptions() {
    TestDatabase t;
    const QVector<UserEntry> users = loadLoginUsers(t.db());
    QCOMPARE(users.size(), 1);
    QCOMPARE(users[0].number, QStringLiteral("001"));
    // The first administrator's password is stored as a hash from the beginning; the conversion in
    // legacyPlainPasswordLogsIn is for older rows.
    QVERIFY(isHashedPassword(users[0].password));
    QVERIFY(verifyPassword(users[0].password, kAdminPassword));
    // Goes through allPermissions, so a permission added there is covered here without a change.
    // On failure the caption says which one is missing.
    for (Permission p : allPermissions())
        QVERIFY2(hasPermission(t.db(), {users[0].name, users[0].number}, p),
                 qPrintable(permissionCaption(p)));
    const Options o = readOptions(t.db());
    QVERIFY(!o.clinicName.isEmpty());
    QCOMPARE(o.machineNo, QStringLiteral("01"));
    QVERIFY(o.templatePath.isEmpty());
}

void LoginTest::emptyOptionsTableGivesEmptySettings() {
    TestDatabase t;
    // With no row to read, readOptions must hand back empty strings and not throw.
    t.db().exec(QStringLiteral("delete from Tboption"));
    const Options o = readOptions(t.db());
    QVERIFY(o.clinicName.isEmpty() && o.title.isEmpty() && o.machineNo.isEmpty() &&
            o.defaultDoctor.isEmpty() && o.templatePath.isEmpty());
}

// Tries two failures on the same path: first no file at all, then a file that is not a database.
// They must lead to different messages.
void LoginTest::openFailureShowsBothMessages() {
    QTemporaryDir dir;
    FileDatabase db(dir.path() + QStringLiteral("/data.mdb"), kTestKey);
    RecordingPrompter prompter;
    // The source given here decides the words about how the folder was chosen; UserData yields the
    // part about this account's own data folder.
    const ProgramFolder folder(dir.path(), ProgramFolder::Source::UserData);
    QVERIFY(!openDataModule(db, prompter, &folder));
    // No file at all: one message names the folder looked in and how it was
    // chosen, how to reach a clinic's folder elsewhere, and how to make one;
    // not that the file belongs beside the program, which lives in /usr/bin.
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown[0].caption, QStringLiteral("Quenmori"));
    QCOMPARE(
        prompter.shown[0].text,
        QStringLiteral("找不到数据库文件：%1（在本账户自己的数据文件夹 %2 里找过）\n"
                       "诊所的数据若在另一个文件夹（例如另一个账户建立的），不要再建数据库：请管理员运行 "
                       "quenmori-admin share --group 组名 让本机各账户共用它，或把环境变量 QUENMORI_HOME "
                       "设为那个文件夹。\n"
                       "新安装时，请在终端运行 quenmori-admin init 创建数据库；"
                       "从旧系统转来时，运行 quenmori-admin migrate 旧的data.mdb。然后重新启动本系统。")
            .arg(QDir::toNativeSeparators(db.path()), QDir::toNativeSeparators(dir.path())));
    // A failed open must not create the file. Otherwise the next start would find one and take the
    // other branch, losing the advice on how to set up a database.
    QVERIFY(!QFile::exists(db.path()));

    // A file that is there but will not open: the open failure message, then the engine's words.
    {
        // The inner block closes the file at its end, so the bytes are written out before the
        // database tries to open it.
        QFile garbage(db.path());
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, 'x'));
    }
    // Drops the message of the first attempt so that the count and indexes below belong to the
    // second.
    prompter.shown.clear();
    QVERIFY(!openDataModule(db, prompter, &folder));
    QCOMPARE(prompter.shown.size(), 2);
    QCOMPARE(
        prompter.shown[0].text,
        QStringLiteral("数据库文件打开出错，库文件名为 data.mdb，请确认数据库文件和本系统在同一个目录下。"));
    QCOMPARE(prompter.shown[1].icon, Icon::Critical);
}

void LoginTest::openFailureNamesALostKeySetting() {
    if (testsRunOnServer())
        QSKIP("a case of the database file");
    TestDatabase t;
    // Gives the file a key other than the default one, then closes it, so the second FileDatabase
    // below meets a file it has no key for.
    t.db().rekey(QStringLiteral("the clinic's key"));
    t.db().close();
    // No quenmori.ini: the default key does not open the file.
    FileDatabase db(t.path(), defaultDatabaseKey());
    RecordingPrompter prompter;
    const ProgramFolder folder = t.folder();
    QVERIFY(!openDataModule(db, prompter, &folder));
    QCOMPARE(prompter.shown.size(), 2);
    // Without a settings file the second message has to point to the missing quenmori.ini, since a
    // lost setting is the likely reason the key does not fit.
    QVERIFY2(prompter.shown[1].text.startsWith(QStringLiteral("设置文件 ")) &&
                 prompter.shown[1].text.contains(QStringLiteral("quenmori.ini 不存在")),
             qPrintable(prompter.shown[1].text));
    // A sound setting with a key that does not fit: the engine's explanation.
    writeBytes(t.folder().settingsPath(), "[database]\npassword=qmt_ezc\n");
    // The database object is the one built before the settings file was written, so what differs
    // from the first attempt is that file. A new prompter keeps the earlier messages out of the
    // indexes.
    RecordingPrompter again;
    QVERIFY(!openDataModule(db, again, &folder));
    QVERIFY2(again.shown[1].text.contains(QStringLiteral("密码不符")), qPrintable(again.shown[1].text));
}

void LoginTest::damagedDatabaseIsSaidAtStart() {
    if (testsRunOnServer())
        QSKIP("a case of the database file");
    TestDatabase t;
    // Closed first, so the damage is done to a file at rest and is met by the next open.
    t.db().close();
    damageSecondPage(t.path());
    RecordingPrompter prompter;
    // The open still succeeds: damage to the second page is reported with a critical message, but
    // does not stop the start.
    QVERIFY(openDataModule(t.db(), prompter));
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown[0].icon, Icon::Critical);
    QVERIFY2(prompter.shown[0].text.startsWith(QStringLiteral("数据库文件 data.mdb 已损坏")),
             qPrintable(prompter.shown[0].text));
}

void LoginTest::readOnlyDatabaseIsWarnedOfBeforeTheLogin_data() {
    QTest::addColumn<QString>("protect"); // empty: nothing
    QTest::newRow("writable") << QString();
    QTest::newRow("read-only file") << QStringLiteral("file");
    // Here the file itself may stay writable. SQLite keeps its journal as a new file beside the
    // database, so a folder that takes no new files makes the database read-only as well.
    QTest::newRow("folder takes no journal") << QStringLiteral("folder");
}

// Files others can read (what a stick formatted exFAT or FAT gives them) are
// warned of at every start, and the login still follows; private ones are not.
void LoginTest::filesOthersCanReadAreWarnedOf() {
    if (testsRunOnServer())
        QSKIP("a case of the database file");
    if (!hasFileModes())
        QSKIP("Windows guards the clinic's files by access lists, not by the modes this loosens");
    TestDatabase t;
    t.db().close();
    const ProgramFolder folder = t.folder();
    // Both files have to exist for their modes to be set. The handle belongs to the if statement
    // and is closed at its end, before the modes are changed.
    if (QFile ini(folder.settingsPath()); !ini.exists()) {
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[database]\n");
    }
    const auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Starts from owner read and write, mode 0600, so that the first open shows the silent case
    // whatever modes the files were created with.
    for (const QString &path : {folder.databasePath(), folder.settingsPath()})
        QFile::setPermissions(path, privateMode);
    RecordingPrompter prompter;
    QVERIFY(openDataModule(t.db(), prompter, &folder));
    QVERIFY(prompter.shown.isEmpty());
    QVERIFY(looseFilesWarning(folder).isEmpty());

    // Closed so that the second openDataModule goes through a complete start again.
    t.db().close();
    // Goes from 0600 to 0755. Group and others gain reading but no writing, so being readable is
    // enough to cause the warning.
    for (const QString &path : {folder.databasePath(), folder.settingsPath()})
        QFile::setPermissions(path, privateMode | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
    QVERIFY(openDataModule(t.db(), prompter, &folder));
    // Two files are loose but one message covers both. The prompter was still empty after the
    // first open, so it needs no clearing.
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown[0].icon, Icon::Warning);
    QCOMPARE(prompter.shown[0].text, looseFilesWarning(folder));
    QVERIFY(prompter.shown[0].text.contains(QDir::toNativeSeparators(folder.dir())));
    QVERIFY(
        prompter.shown[0].text.contains(QStringLiteral("quenmori.ini 绝不要和 data.mdb 放在同一个 U 盘上")));
}

void LoginTest::readOnlyDatabaseIsWarnedOfBeforeTheLogin() {
    if (testsRunOnServer())
        QSKIP("a case of the database file");

    QFETCH(QString, protect);
    TestDatabase t;
    // Closed before protecting, because a handle already open for writing keeps that right when
    // the modes change.
    t.db().close();
    // Optional, so the unprotected row makes no guard at all. Being declared after t, it is
    // destroyed before t is.
    std::optional<WriteProtection> guard;
    if (!protect.isEmpty()) {
        guard.emplace(protect == QLatin1String("file") ? t.path() : t.dir());
        // Some file systems and accounts ignore the protection. The row is then skipped, as there
        // would be no read-only database to test.
        if (!guard->ok())
            QSKIP("this file system cannot make a file read-only (nor can Windows, for its administrators)");
    }
    RecordingPrompter prompter;
    // True even for a protected database: being read-only calls for a warning, not for refusing to
    // start.
    QVERIFY(openDataModule(t.db(), prompter));
    QCOMPARE(t.db().isReadOnly(), !protect.isEmpty());
    if (protect.isEmpty()) {
        QVERIFY(prompter.shown.isEmpty());
        return;
    }
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown[0].caption, QStringLiteral("Quenmori"));
    QCOMPARE(prompter.shown[0].icon, Icon::Warning);
    QCOMPARE(prompter.shown[0].text, readOnlyDatabaseText());
    // Reading still works: the login list is there.
    QCOMPARE(loadLoginUsers(t.db()).size(), 1);
}

// Pairs engine codes with whether they mean that somebody else holds the database and saving later
// may work.
void LoginTest::busyDatabaseKeepsTheSlip_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("busy");
    QTest::newRow("busy") << 5 << true;
    // SQLite puts the basic code in the low byte and details above it: 5 | (1 << 8) is 261, and
    // 261 & 255 is 5 again. Comparing the whole number with 5 would miss this case.
    QTest::newRow("busy while another recovers") << (5 | (1 << 8)) << true;
    QTest::newRow("locked table") << 6 << true;
    QTest::newRow("constraint") << 19 << false;
    QTest::newRow("no code") << 0 << false;
}

// Statements that fail for a known cause, with the kind expected whichever engine the test
// database uses.
void LoginTest::oneCauseIsOneKindOnEitherEngine_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<DbErrorKind>("kind");
    // One key twice in one statement: the key refuses the second.
    QTest::newRow("a key taken") << QStringLiteral("insert into ypb (序号, 名称) values (7, 'a'), (7, 'b')")
                                 << DbErrorKind::Constraint;
    QTest::newRow("no such table") << QStringLiteral("select * from no_such_table") << DbErrorKind::Other;
}

void LoginTest::oneCauseIsOneKindOnEitherEngine() {
    QFETCH(QString, sql);
    QFETCH(DbErrorKind, kind);
    TestDatabase t;
    try {
        t.db().exec(sql);
        // Reached if exec does not throw, so a statement that unexpectedly succeeds fails the case
        // instead of passing unseen.
        QFAIL("the statement ran");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), kind);
        QVERIFY(!e.isBusy());
        // Compares the first line alone; the engine's own words follow it and differ from one
        // engine to another.
        QCOMPARE(e.explained().section(u'\n', 0, 0), explanationOf(kind));
    }
}

void LoginTest::busyDatabaseKeepsTheSlip() {
    QFETCH(int, code);
    QFETCH(bool, busy);
    // Built by hand, so no lock has to be provoked. The wording is the same in all rows, which
    // shows that the kind decides and not the text: code 19 is not busy although the message says
    // locked.
    const DbError error(QStringLiteral("database is locked"), kindOfEngineCode(code));
    QCOMPARE(error.isBusy(), busy);
    // Other errors are explained, the engine's words on the second line.
    QCOMPARE(databaseErrorText(error), busy ? busyDatabaseText() : error.explained());
    // Takes everything from the second line on. The busy message is left out of this check because
    // it is a fixed text without the engine's words.
    if (!busy)
        QCOMPARE(databaseErrorText(error).section(u'\n', 1), QStringLiteral("database is locked"));
    QCOMPARE(
        busyDatabaseText(),
        QStringLiteral("数据库正被其他程序占用，等待30秒后仍无法保存。处方笺的内容已保留，请稍后再保存。"));
}

void LoginTest::loginSucceedsWithRightPassword() {
    TestDatabase t;
    RecordingPrompter prompter;
    LoginDialog dialog(t.db(), prompter);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("系统登录"));
    QCOMPARE(dialog.passwordBox()->maxLength(), 32);
    QCOMPARE(dialog.passwordBox()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.passwordBox()->toolTip(), QStringLiteral("用户密码最大长度为32位英文字符！"));
    QCOMPARE(dialog.loginButton()->text(), QStringLiteral("登录[Enter]"));
    QCOMPARE(dialog.exitButton()->text(), QStringLiteral("退出[Esc]"));
    QCOMPARE(dialog.userBox()->currentText(), QStringLiteral("admin"));
    dialog.show();
    // Focus is given by the window system once the window is up, so the focus check has to wait
    // for this.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.passwordBox());
    // Sends real key events, so the box's own input handling takes part; setText in other cases
    // goes past it.
    QTest::keyClicks(dialog.passwordBox(), kAdminPassword);
    QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
    QVERIFY(dialog.loggedIn());
    QCOMPARE(dialog.user().name, QStringLiteral("admin"));
    QCOMPARE(dialog.user().number, QStringLiteral("001"));
    QVERIFY(prompter.shown.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void LoginTest::wrongPasswordWarnsAndClearsThenRightOneLogsIn() {
    TestDatabase t;
    RecordingPrompter prompter;
    LoginDialog dialog(t.db(), prompter);
    dialog.show();
    // The loop does not empty the box. If the dialog failed to clear it, the next attempt would be
    // added to the old text, and the right password at the end would fail too.
    for (const char *wrong : {"nope", "secret", "SECRET1"}) {
        QTest::keyClicks(dialog.passwordBox(), QString::fromLatin1(wrong));
        QTest::keyClick(dialog.passwordBox(), Qt::Key_Return);
        QVERIFY(!dialog.loggedIn());
        QVERIFY(dialog.passwordBox()->text().isEmpty());
        QVERIFY(dialog.isVisible());
    }
    // Three failures give three warnings and the dialog stays open; there is no lock-out after a
    // number of attempts.
    QCOMPARE(prompter.shown.size(), 3);
    const Message &m = prompter.shown.last();
    QCOMPARE(m.caption, QStringLiteral("警告"));
    QCOMPARE(m.icon, Icon::Warning);
    QCOMPARE(m.text, QStringLiteral("密码输入错误,请重新输入!"));
    QCOMPARE(m.buttons, Buttons(Ok));
    // Each failure logged with the name tried, never the password typed.
    QCOMPARE(auditEntryCount(t.db()), 3);
    verifyLogged(t.db(), audit_action::FailedLogin, QStringLiteral("manager"),
                 {QStringLiteral("尝试的用户名：admin")});
    for (const AuditEntry &e : readAuditEntries(t.db()))
        QVERIFY(!e.summary.contains(QStringLiteral("nope")));
    QTest::keyClicks(dialog.passwordBox(), kAdminPassword);
    // Key_Enter is the keypad's key and Key_Return the main one used above; both must log in.
    QTest::keyClick(dialog.passwordBox(), Qt::Key_Enter);
    QVERIFY(dialog.loggedIn());
}

void LoginTest::enterLogsInAndEscapeLeaves() {
    TestDatabase t;
    RecordingPrompter prompter;
    {
        LoginDialog dialog(t.db(), prompter);
        dialog.show();
        dialog.passwordBox()->setText(kAdminPassword);
        // Enter works wherever the focus is, even on the exit button.
        dialog.exitButton()->setFocus();
        QTest::keyClick(dialog.exitButton(), Qt::Key_Return);
        QVERIFY(dialog.loggedIn());
    }
    {
        LoginDialog dialog(t.db(), prompter);
        dialog.show();
        dialog.passwordBox()->setText(kAdminPassword);
        // The right password is in the box on purpose: leaving with Escape must not count as a
        // login.
        QTest::keyClick(dialog.passwordBox(), Qt::Key_Escape);
        QVERIFY(!dialog.loggedIn());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QVERIFY(prompter.shown.isEmpty());
}

// Follows an older plain password through its first login, where it is turned into a hash, and
// through a second one against that hash.
void LoginTest::legacyPlainPasswordLogsIn() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李医生"), QStringLiteral(" abc "), {1});
    t.addUser(QStringLiteral("003"), QStringLiteral("王医生"), QStringLiteral("abc"), {1});
    // Queries the table on each call, so it shows what is stored now and not what a dialog read
    // earlier.
    const auto stored = [&t](const char *number) {
        return t.db()
            .scalar(QStringLiteral("select 密码 from manager where 编号 = :n"),
                    {{QStringLiteral(":n"), QString::fromLatin1(number)}})
            .toString();
    };
    const QString admin = stored("001");
    RecordingPrompter prompter;
    {
        LoginDialog dialog(t.db(), prompter);
        dialog.userBox()->setCurrentIndex(1);
        dialog.passwordBox()->setText(QStringLiteral("abc"));
        // Called directly, without showing the window; the result does not depend on key or mouse
        // events.
        dialog.login();
        QVERIFY(dialog.loggedIn());
        QCOMPARE(dialog.user().name, QStringLiteral("李医生"));
        QCOMPARE(dialog.user().number, QStringLiteral("002"));
    }
    // The plain password is replaced by its hash at once; no other row changes.
    QVERIFY(isHashedPassword(stored("002")));
    QVERIFY(verifyPassword(stored("002"), QStringLiteral("abc")));
    QCOMPARE(stored("001"), admin);
    // User 003 has the same plain password on purpose. An update that looked for the password
    // instead of the user's row would have changed this one as well.
    QCOMPARE(stored("003"), QStringLiteral("abc"));
    // And the same password still logs in, now against the hash.
    LoginDialog again(t.db(), prompter);
    again.userBox()->setCurrentIndex(1);
    again.passwordBox()->setText(QStringLiteral("abc"));
    again.login();
    QVERIFY(again.loggedIn());
    QVERIFY(prompter.shown.isEmpty());
}

void LoginTest::passwordChangedMeanwhileIsNotOverwritten() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李医生"), QStringLiteral("abc"), {1});
    RecordingPrompter prompter;
    // The list of users is read here, so the dialog holds "abc" for user 002 from now on, whatever
    // happens to the table.
    LoginDialog dialog(t.db(), prompter);
    // Another computer's administrator sets a new password after the list was read.
    const QString changed = storePassword(QStringLiteral("new"));
    t.db().exec(QStringLiteral("update manager set 密码 = :p where 编号 = '002'"),
                {{QStringLiteral(":p"), changed}});
    dialog.userBox()->setCurrentIndex(1);
    dialog.passwordBox()->setText(QStringLiteral("abc"));
    dialog.login();
    // The typed "abc" fits the dialog's old copy, and a login normally replaces a plain password
    // by its hash. That write must not land on top of the newer value. Whether the login itself
    // succeeds is left unchecked.
    QCOMPARE(t.db().scalar(QStringLiteral("select 密码 from manager where 编号 = '002'")).toString(),
             changed);
}

void LoginTest::passwordBoxIsEmptyOnceTheDialogCloses() {
    TestDatabase t;
    RecordingPrompter prompter;
    // Closes the dialog once by logging in and once by Escape, since the two take different paths
    // and both have to clear the box.
    for (bool rightPassword : {true, false}) {
        LoginDialog dialog(t.db(), prompter);
        dialog.show();
        QTest::keyClicks(dialog.passwordBox(), rightPassword ? kAdminPassword : QStringLiteral("typed"));
        QTest::keyClick(dialog.passwordBox(), rightPassword ? Qt::Key_Return : Qt::Key_Escape);
        QCOMPARE(dialog.loggedIn(), rightPassword);
        QVERIFY(!dialog.isVisible());
        // The dialog object is still alive after closing, so text left in the box would stay in
        // memory with it.
        QVERIFY(dialog.passwordBox()->text().isEmpty());
    }
}

// One of the two rows holds a hash and the other plain text, so the search by password has to cope
// with both forms under one name.
void LoginTest::twoUsersWithOneNameLogInAsTheRowTheirPasswordMatches() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("王"), storePassword(QStringLiteral("first")), {});
    t.addUser(QStringLiteral("003"), QStringLiteral("王"), QStringLiteral("second"), {});
    RecordingPrompter prompter;
    LoginDialog dialog(t.db(), prompter);
    QCOMPARE(dialog.userBox()->count(), 3);
    QCOMPARE(dialog.userBox()->itemText(1), QStringLiteral("王"));
    QCOMPARE(dialog.userBox()->itemText(2), QStringLiteral("王"));
    // The list cannot tell the two apart: the password tells which row logs in.
    dialog.userBox()->setCurrentIndex(2);
    // The administrator's password fits a row, but one with another name, so it is refused for the
    // name chosen here.
    dialog.passwordBox()->setText(kAdminPassword);
    dialog.login();
    QVERIFY(!dialog.loggedIn());
    // Entry 2 is user 003, yet "first" belongs to 002, and 002 is who gets logged in.
    dialog.passwordBox()->setText(QStringLiteral("first"));
    dialog.login();
    QVERIFY(dialog.loggedIn());
    QCOMPARE(dialog.user().number, QStringLiteral("002"));

    // The same in the other direction: entry 1 is 002 and the password is that of 003. A new
    // dialog is needed because the first has already finished.
    LoginDialog again(t.db(), prompter);
    again.userBox()->setCurrentIndex(1);
    again.passwordBox()->setText(QStringLiteral("second"));
    again.login();
    QVERIFY(again.loggedIn());
    QCOMPARE(again.user().number, QStringLiteral("003"));
}

void LoginTest::emptyManagerTableAllowsNoLogin() {
    TestDatabase t;
    t.db().exec(QStringLiteral("delete from manager"));
    RecordingPrompter prompter;
    LoginDialog dialog(t.db(), prompter);
    QCOMPARE(dialog.userBox()->count(), 0);
    // An empty password is tried too, because it is valid for a user stored with an empty one;
    // with no user at all it must still be refused.
    for (const QString &typed : {QString(), kAdminPassword}) {
        dialog.passwordBox()->setText(typed);
        dialog.login();
        QVERIFY(!dialog.loggedIn());
    }
    QCOMPARE(prompter.shown.size(), 2);
}

void LoginTest::listHoldsAtMost21Users() {
    TestDatabase t;
    // Adds 24 users, 002 to 025, the number padded to three digits. With the administrator that
    // makes 25, four more than the list takes.
    for (int i = 2; i <= 25; ++i)
        t.addUser(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("u%1").arg(i),
                  QStringLiteral("p"), {});
    RecordingPrompter prompter;
    LoginDialog dialog(t.db(), prompter);
    QCOMPARE(dialog.userBox()->count(), kMaxLoginUsers);
    // Entry 0 is the administrator and entry 1 is u2, so entry 20, the last one, is u21; u22 to
    // u25 are left out.
    QCOMPARE(dialog.userBox()->itemText(20), QStringLiteral("u21"));
}

// The banner's ground is painted in bands, so Qt draws it on the window's own
// thread: no band may show, and no thread may start for it.
void LoginTest::bannerIsOneGradientDrawnWithoutHelperThreads() {
    // Linux lists one folder per thread of the process here, named by thread id. Without /proc
    // both lists come out empty and there is nothing to compare.
    auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    };
    Banner banner;
    banner.resize(banner.sizeHint());
    // Taken after the banner is built and sized, so that threads started for that are not blamed
    // on the drawing.
    const QStringList before = threads();
    const QImage drawn = banner.grab().toImage();
    QStringList started = threads();
    // Compares ids, not counts: one thread ending while another starts would leave the count the
    // same and hide the new one.
    started.removeIf([&before](const QString &id) { return before.contains(id); });
    QCOMPARE(started, QStringList());

    // A reference picture of the same size and pixel format, filled in a single call. Bands that
    // did not join exactly would differ from it in some pixel.
    QImage whole(drawn.size(), drawn.format());
    QPainter p(&whole);
    p.setRenderHint(QPainter::Antialiasing);
    // The end point and the two colours have to equal those the banner uses; a change there needs
    // the same change here. QRect's bottomRight is the last pixel, so a 400 by 100 picture ends at
    // 399, 99.
    QLinearGradient ground(whole.rect().topLeft(), whole.rect().bottomRight());
    ground.setColorAt(0, QColor(0x1f, 0x5f, 0xa8));
    ground.setColorAt(1, QColor(0x3a, 0x9a, 0xd9));
    p.fillRect(whole.rect(), ground);
    // Ends the painting before the pixels are read and while the image still exists.
    p.end();
    // Left of the title, where only the ground is.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(drawn.pixel(x, y), whole.pixel(x, y));
}

// Supplies main with a QApplication, which the widgets need, and runs the slots. The moc file is
// included after it because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(LoginTest)
#include "test_login.moc"
