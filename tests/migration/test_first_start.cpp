// The first start in a folder without data.mdb: a new clinic or the old
// program's database brought across, through the rules and through the window.
#include "support/test_database.h"
#include "support/test_services.h"

#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/passwords.h"
#include "migration/first_start.h"
#include "migration/jet_file.h"
#include "migration/ui/first_start_window.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/file/file_key.h"
#include "platform/program_folder.h"
#include "store/options.h"
#include "store/user_rows.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using qm::test::fixturePath;

namespace {

// Opens with the key that the folder itself names, not one the test knows, so each use also proves
// that folder and database file agree on the key. The caller owns the result; used as a temporary,
// it lives until the whole statement ends.
std::unique_ptr<Database> openFolderDatabase(const ProgramFolder &folder) {
    auto db = std::make_unique<FileDatabase>(folder.databasePath(), databaseKey(folder));
    db->open();
    return db;
}

// Searches the whole widget tree for both name and type, so a control of that name but another
// class counts as absent. qFatal ends the program there, which lets callers use the result without
// a null check.
template <typename T> T *child(QWidget &window, const char *name) {
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// The visible one of the controls of that name (pages share button names).
QPushButton *visibleButton(QWidget &window, const char *name) {
    // isVisibleTo asks whether the button would show if the window did, so a button on a page that
    // is not the current one is passed over.
    for (QPushButton *b : window.findChildren<QPushButton *>(QLatin1String(name)))
        if (b->isVisibleTo(&window))
            return b;
    // qFatal does not return, so no value is needed after it.
    qFatal("no visible button %s", name);
}

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. Each test makes its own temporary folder, so none depends on
// what another left. The rules are tried first by direct calls, then the same work is driven
// through FirstStartWindow with services that record messages and answer file questions.
class FirstStartTest : public QObject {
    Q_OBJECT

  private slots:
    void newClinicFormIsChecked_data();
    void newClinicFormIsChecked();
    void newClinicMakesTheFolder();
    void oldDatabaseIsChecked();
    void oldDatabaseIsBroughtAcross();
    void greetingSaysHowToShareAFolder_data();
    void greetingSaysHowToShareAFolder();
    void windowMakesANewClinic();
    void windowRefusesDifferentPasswords();
    void windowBringsTheOldDatabase();
    void windowSaysWhyAMigrationFailed();
};

// An empty problem means the form is accepted. The other rows give the exact sentence expected, so
// a reworded message has to be changed here too.
void FirstStartTest::newClinicFormIsChecked_data() {
    QTest::addColumn<QString>("clinic");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("problem");
    QTest::newRow("fine") << "仁心诊所"
                          << "secret"
                          << "secret"
                          << "";
    // The blanks sit on different sides of the two passwords, so they match only if both are
    // trimmed before they are compared.
    QTest::newRow("blanks around are not part of it") << " 仁心诊所 "
                                                      << " secret"
                                                      << "secret "
                                                      << "";
    QTest::newRow("no clinic") << "  "
                               << "secret"
                               << "secret"
                               << "请输入诊所名称。";
    // Both passwords are the same three blanks, so they do not differ; the row passes only if a
    // password of blanks counts as none.
    QTest::newRow("no password") << "仁心诊所"
                                 << "   "
                                 << "   "
                                 << "请输入管理员的密码。";
    // Only the case of the last letter differs, so the comparison has to be case-sensitive.
    QTest::newRow("differ") << "仁心诊所"
                            << "secret"
                            << "secreT"
                            << "两次输入的密码不一致，请重新输入。";
    // This row and the next hold the limit from both sides: 32 characters pass and 33 do not.
    QTest::newRow("32 is the most") << "仁心诊所" << QString(32, QLatin1Char('a'))
                                    << QString(32, QLatin1Char('a')) << "";
    QTest::newRow("33 is too long") << "仁心诊所" << QString(33, QLatin1Char('a'))
                                    << QString(33, QLatin1Char('a')) << "密码最多32个字符。";
}

void FirstStartTest::newClinicFormIsChecked() {
    QFETCH(QString, clinic);
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    QFETCH(QString, problem);
    // The braces fill the form by position: clinic, password, repeated password. A null string
    // equals an empty one in QCOMPARE, so either will do for no problem.
    QCOMPARE(newClinicProblem({clinic, password, repeated}), problem);
}

void FirstStartTest::newClinicMakesTheFolder() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    // Name and first password carry blanks. The checks below use the trimmed forms, so trimming
    // must reach what is stored and not just what is compared.
    startNewClinic(folder, {QStringLiteral(" 仁心诊所 "), QStringLiteral(" 开门 "), QStringLiteral("开门")});
    QVERIFY(QFileInfo::exists(folder.defaultTemplatePath()));
    QVERIFY(QFileInfo(folder.backupDir()).isDir());
    auto db = openFolderDatabase(folder);
    QCOMPARE(readOptions(*db).clinicName, QStringLiteral("仁心诊所"));
    const QList<UserRow> users = readUsers(*db);
    QCOMPARE(users.size(), 1);
    // The stored value is tested through verifyPassword, as a login would, and not compared as
    // text.
    QVERIFY(verifyPassword(users[0].password, QStringLiteral("开门")));
    // A second try never replaces the clinic just made.
    QVERIFY_THROWS_EXCEPTION(
        DbError, startNewClinic(folder, {QStringLiteral("别的"), QStringLiteral("x"), QStringLiteral("x")}));
    // The file is opened afresh with the folder's key, so this shows that the refused try changed
    // neither the clinic's name nor the key.
    QCOMPARE(readOptions(*openFolderDatabase(folder)).clinicName, QStringLiteral("仁心诊所"));
}

void FirstStartTest::oldDatabaseIsChecked() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    QCOMPARE(oldDatabaseProblem(folder, QString()), QStringLiteral("请选择旧系统的数据库文件 data.mdb。"));
    const QString missing = dir.filePath(QStringLiteral("旧/data.mdb"));
    QCOMPARE(oldDatabaseProblem(folder, missing),
             QStringLiteral("找不到文件：") + QDir::toNativeSeparators(missing));
    // A folder exists but is not a file, so a check for mere existence would let it through; it
    // gets the same answer as a missing path.
    QCOMPARE(oldDatabaseProblem(folder, dir.path()),
             QStringLiteral("找不到文件：") + QDir::toNativeSeparators(dir.path()));
    QVERIFY(oldDatabaseProblem(folder, fixturePath(QStringLiteral("legacy-small.mdb"))).isEmpty());
}

void FirstStartTest::oldDatabaseIsBroughtAcross() {
    // A build without the Jet reader cannot do this work at all, so the test is skipped there and
    // not failed.
    if (!jetFilesCanBeRead())
        QSKIP("this build has no reader of the old program's databases (built without mdbtools' source)");
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    // The old default password still named: the new file gets a raw key all the same.
    QString error;
    // The setting has to be written before the migration; the check at the end then shows that
    // this password was replaced by a raw key.
    QVERIFY2(writeKeySetting(folder, test::kTestKey, std::nullopt, &error), qPrintable(error));
    const MigrationFigures figures =
        bringOldDatabase(folder, fixturePath(QStringLiteral("legacy-small.mdb")));
    QVERIFY(figures.matches());
    QVERIFY(QFileInfo::exists(folder.defaultTemplatePath()));
    const QString text = figuresText(figures);
    // A line of the text is table, old count and new count with tabs between them, so 25 rows of
    // cfb read and 25 written give this string.
    QVERIFY2(text.contains(QStringLiteral("cfb\t25\t25")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("不一致")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("收费合计")));
    // The key the new file was made with is the folder's own.
    QCOMPARE(readUsers(*openFolderDatabase(folder)).isEmpty(), false);
    QVERIFY(isRawKey(IniFile::of(folder).keySetting().key.value_or(QString())));
}

// Each row's notThere is a piece of the other row's advice, so a text that gave both ways at once
// would fail in either row.
void FirstStartTest::greetingSaysHowToShareAFolder_data() {
    QTest::addColumn<FolderSharing>("sharing");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QString>("notThere");
    // Windows has no share command: naming it there sends the clinic to a
    // command that only refuses.
    QTest::newRow("group") << FolderSharing::Group
                           << "请管理员运行 quenmori-admin share --group 组名 --folder 那个文件夹"
                           << "属性 › 安全";
    QTest::newRow("access list") << FolderSharing::AccessList
                                 << "请管理员在那个文件夹的“属性 › 安全”里让本账户能读写它，"
                                    "然后退出，把环境变量 QUENMORI_HOME 设为那个文件夹"
                                 << "quenmori-admin share";
}

void FirstStartTest::greetingSaysHowToShareAFolder() {
    QFETCH(FolderSharing, sharing);
    QFETCH(QString, advice);
    QFETCH(QString, notThere);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path(), ProgramFolder::Source::UserData);
    // The kind of sharing is passed in, so both texts are tested on whatever system the tests run.
    const QString text = firstStartText(folder, sharing);
    QVERIFY(text.contains(QDir::toNativeSeparators(dir.path())));
    QVERIFY(text.contains(QStringLiteral("找的是本账户自己的数据文件夹")));
    QVERIFY2(text.contains(advice), qPrintable(text));
    QVERIFY2(!text.contains(notThere), qPrintable(text));
}

void FirstStartTest::windowMakesANewClinic() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path(), ProgramFolder::Source::UserData);
    test::TestServices s;
    FirstStartWindow window(folder, s.prompter, s.files);
    window.show();
    // It says which folder was looked in and how to reach a clinic's elsewhere.
    const QString text = child<QWidget>(window, "FirstStartText")->property("text").toString();
    QVERIFY(text.contains(QDir::toNativeSeparators(dir.path())));
    QVERIFY(text.contains(QStringLiteral("找的是本账户自己的数据文件夹")));
    QCOMPARE(text, firstStartText(folder));
    QTest::mouseClick(child<QPushButton>(window, "NewClinicButton"), Qt::LeftButton);
    child<QLineEdit>(window, "ClinicNameBox")->setText(QStringLiteral("仁心诊所"));
    QTest::keyClicks(child<QLineEdit>(window, "PasswordBox"), QStringLiteral("pass1"));
    QTest::keyClicks(child<QLineEdit>(window, "RepeatedPasswordBox"), QStringLiteral("pass1"));
    // Return in the last box has to submit the form; the next test goes by the button instead, so
    // both ways are covered.
    QTest::keyClick(child<QLineEdit>(window, "RepeatedPasswordBox"), Qt::Key_Return);
    // A dialog that has not finished has the result 0, which is Rejected, so Accepted shows that
    // the form really went through.
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(s.prompter.texts(),
             QStringList{QStringLiteral("新的诊所已建立。请用 admin 和刚才的密码登录。")});
    QCOMPARE(readOptions(*openFolderDatabase(folder)).clinicName, QStringLiteral("仁心诊所"));
}

void FirstStartTest::windowRefusesDifferentPasswords() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    test::TestServices s;
    FirstStartWindow window(folder, s.prompter, s.files);
    window.show();
    QTest::mouseClick(child<QPushButton>(window, "NewClinicButton"), Qt::LeftButton);
    child<QLineEdit>(window, "ClinicNameBox")->setText(QStringLiteral("仁心诊所"));
    QTest::keyClicks(child<QLineEdit>(window, "PasswordBox"), QStringLiteral("pass1"));
    QTest::keyClicks(child<QLineEdit>(window, "RepeatedPasswordBox"), QStringLiteral("pass2"));
    QTest::mouseClick(child<QPushButton>(window, "MakeClinicButton"), Qt::LeftButton);
    // The prompter records messages instead of showing them, so the one warning can be examined
    // and nothing waits for a click.
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.prompter.shown[0].caption, QStringLiteral("提醒"));
    QCOMPARE(s.prompter.shown[0].icon, Icon::Warning);
    QCOMPARE(s.prompter.shown[0].text, QStringLiteral("两次输入的密码不一致，请重新输入。"));
    QVERIFY(window.isVisible());
    // The form has to be refused before any database is made, or the next try would meet an
    // existing file.
    QVERIFY(!QFileInfo::exists(folder.databasePath()));
}

void FirstStartTest::windowBringsTheOldDatabase() {
    if (!jetFilesCanBeRead())
        QSKIP("this build has no reader of the old program's databases (built without mdbtools' source)");
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    test::TestServices s;
    // The answer must be queued before Browse is clicked, because the click asks for a file at
    // once.
    s.files.answers.enqueue(fixturePath(QStringLiteral("legacy-small.mdb")));
    FirstStartWindow window(folder, s.prompter, s.files);
    window.show();
    QTest::mouseClick(child<QPushButton>(window, "BringOldButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(window, "BrowseButton"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(window, "OldDatabaseBox")->text(),
             QDir::toNativeSeparators(fixturePath(QStringLiteral("legacy-small.mdb"))));
    // The pages share button names, so a search by name alone could find the button of a hidden
    // page.
    QTest::mouseClick(visibleButton(window, "BringAcrossButton"), Qt::LeftButton);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(s.prompter.shown.size(), 1);
    QVERIFY2(s.prompter.shown[0].text.contains(QStringLiteral("cfb\t25\t25")),
             qPrintable(s.prompter.shown[0].text));
    QVERIFY(QFileInfo::exists(folder.databasePath()));
}

void FirstStartTest::windowSaysWhyAMigrationFailed() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    const QString notJet = dir.filePath(QStringLiteral("旧.mdb"));
    {
        // The block closes the file at its end, so all the bytes are on disk before the window
        // reads it.
        QFile f(notJet);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    test::TestServices s;
    FirstStartWindow window(folder, s.prompter, s.files);
    window.show();
    QTest::mouseClick(child<QPushButton>(window, "BringOldButton"), Qt::LeftButton);
    child<QLineEdit>(window, "OldDatabaseBox")->setText(notJet);
    QTest::keyClick(child<QLineEdit>(window, "OldDatabaseBox"), Qt::Key_Return);
    // This test has no skip, so a build without the Jet reader must report the failure in the same
    // way.
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.prompter.shown[0].icon, Icon::Critical);
    QVERIFY(window.isVisible());
    // After the failure the window must still take input, so that another file can be chosen.
    QVERIFY(window.isEnabled());
    QVERIFY(!QFileInfo::exists(folder.databasePath()));
}

// The window tests need an application object with widgets, which this macro makes.
QTEST_MAIN(FirstStartTest)
#include "test_first_start.moc"
