// Administration's rules without a window: the settings row, the users
// editor's add, edit and delete, and the screen lock's password check.
#include "admin/audit_log_rules.h"
#include "admin/settings_rules.h"
#include "admin/unlock_check.h"
#include "admin/user_rules.h"
#include "app/passwords.h"
#include "app/permission_check.h"
#include "app/session.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "store/table_layout.h"
#include "support/audit_check.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Needs at least one shown message. The result refers into the prompter's own list, so read it
// before another call can add a message or clear() drops them.
const Message &lastMessage(const RecordingPrompter &p) {
    return p.shown.last();
}

// Finds the rowid that the rules take as a user's key. A test that deletes the row has to fetch
// the key first.
qint64 userKey(Database &db, const QString &number) {
    return db
        .scalar(QStringLiteral("select rowid from manager where 编号 = :n"), {{QStringLiteral(":n"), number}})
        .toLongLong();
}

// The blanks around the telephone number and the bare line break in the remark are deliberate:
// addStoresTheEntries checks that the former stay and the latter becomes a carriage return and
// line feed. The values fill UserEntries by position, so their order has to follow its fields.
UserEntries entries(const QString &name, const QString &number, const QString &password) {
    return {name,
            number,
            QStringLiteral(" 0571-1234 "),
            password,
            QStringLiteral("夜班\n周末"),
            initialPermissionTicks()};
}

// A fresh EditMode is add mode; it becomes an edit only through startEditing, as in the next
// helper.
EditMode adding() {
    return {};
}

EditMode editing(qint64 key) {
    EditMode m;
    m.startEditing(key);
    return m;
}

} // namespace

// Qt Test runs each slot by itself, and a slot with a partner ending in _data once per row of that
// partner's table. The cases that touch stored data build their own TestDatabase, so no case
// depends on what another wrote or on their order. The class is declared in a source file, which
// is why its moc output is included at the end.
class AdminRulesTest : public QObject {
    Q_OBJECT

  private slots:
    void settingsStopAtTheFirstEmptyField_data();
    void settingsStopAtTheFirstEmptyField();
    void settingsAreStoredTrimmedAndReachTheDeskAsTyped();
    void machineNumberOfThisComputerComesFirst();
    void settingsCreateTheRowWhenThereIsNone();
    void settingsDatabaseErrorChangesNothing();

    void initialTicks();
    void saveRefusesMissingNameOrPassword_data();
    void saveRefusesMissingNameOrPassword();
    void addStoresTheEntries();
    void userEditsAreLoggedWithoutThePassword();
    void auditFilterDatesAreChecked_data();
    void auditFilterDatesAreChecked();
    void auditLogViewReadsEntriesInBlocks();
    void addRefusesANumberInUse();
    void namesAreNotShared();
    void editKeepsOrRenewsThePassword_data();
    void editKeepsOrRenewsThePassword();
    void editOfAVanishedRowWritesNothing();
    void onlyTheAdministratorEditsTheAdministrator_data();
    void onlyTheAdministratorEditsTheAdministrator();
    void deleteAsksAndSparesTheAdministrator();
    void permissionChangesApplyAtTheNextCheck();

    void unlockChecksTheCurrentRow_data();
    void unlockChecksTheCurrentRow();
};

// The required fields are tried in the order clinic name, title, machine number, and only the
// first empty one is reported. With all three empty the message is therefore about the clinic name
// alone.
void AdminRulesTest::settingsStopAtTheFirstEmptyField_data() {
    QTest::addColumn<QString>("clinic");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << int(SettingsOutcome::MissingClinicName) << "请输入诊所名称 ！";
    QTest::newRow("title and machine empty")
        << "仁和"
        << ""
        << "" << int(SettingsOutcome::MissingTitle) << "请输入处方笺打印标题 ！";
    QTest::newRow("machine empty") << "仁和"
                                   << "标题"
                                   << "" << int(SettingsOutcome::MissingMachineNo) << "请输入本机号 ！";
    // Later fields being filled does not help: the clinic name is still asked for.
    QTest::newRow("clinic empty, others set")
        << ""
        << "标题"
        << "01" << int(SettingsOutcome::MissingClinicName) << "请输入诊所名称 ！";
}

void AdminRulesTest::settingsStopAtTheFirstEmptyField() {
    QFETCH(QString, clinic);
    QFETCH(QString, title);
    QFETCH(QString, machine);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    const Options before = readOptions(t.db());
    // The spy is attached before the save, so it would catch options being handed to the session
    // in spite of the refusal.
    QSignalSpy pushed(&session, &Session::optionsChanged);
    SettingsRules rules(session);
    // The default doctor is filled in, so that a partial write would show in the comparison with
    // the row read before. The template path is left empty in each case and is never the reason
    // for the refusal.
    QCOMPARE(int(rules.save(nullptr, {clinic, title, machine, QStringLiteral("王"), QString()})), outcome);
    QCOMPARE(s.prompter.texts(), QStringList{message});
    QCOMPARE(lastMessage(s.prompter).caption, QStringLiteral("提示"));
    QCOMPARE(lastMessage(s.prompter).icon, Icon::Information);
    QCOMPARE(readOptions(t.db()).clinicName, before.clinicName);
    QCOMPARE(readOptions(t.db()).defaultDoctor, before.defaultDoctor);
    QCOMPARE(pushed.count(), 0);
}

// The machine number has two sources, the shared database row and the ini file in this computer's
// folder. The test starts with only the row, adds the file, and then checks that the file's number
// wins both on a reload and when options are set directly.
void AdminRulesTest::machineNumberOfThisComputerComesFirst() {
    TestDatabase t;
    t.db().exec(QStringLiteral("update Tboption set 机号='01'"));
    TestServices s;
    // The session's services have to point to the same folder in which the ini file is written
    // below.
    s.folder = t.folder();
    Session session(t.db(), s.services());
    session.reloadOptions();
    QCOMPARE(session.options().machineNo, QStringLiteral("01"));
    // Computers sharing one database name their own number in their own quenmori.ini.
    QFile ini(t.folder().settingsPath());
    // Appending keeps whatever the file already holds, and the leading line break in the text
    // makes the section header start on a line of its own. Closing the file writes it out before
    // the session reads it.
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\n[database]\nmachine-number = 03\n");
    ini.close();
    session.reloadOptions();
    QCOMPARE(session.options().machineNo, QStringLiteral("03"));
    // readOptions gives the row as stored, with 01. Handing that to the session still ends in 03,
    // so the file's number is laid over the options here too.
    Options stored = readOptions(t.db());
    session.setOptions(stored);
    QCOMPARE(session.options().machineNo, QStringLiteral("03"));
    // The override lives in the session only. Were it written back, every computer sharing the
    // database would get this one's number.
    QCOMPARE(readOptions(t.db()).machineNo, QStringLiteral("01"));
}

// One save has two results that differ on purpose: the row gets trimmed text, while the running
// session gets some of the fields exactly as typed. The test compares both with the same typed
// options.
void AdminRulesTest::settingsAreStoredTrimmedAndReachTheDeskAsTyped() {
    TestDatabase t;
    t.db().exec(QStringLiteral("update Tboption set 名称='旧诊所', 字符1='/old.rmf'"));
    TestServices s;
    Session session(t.db(), s.services());
    // Loads the old clinic name and template into the session; without this the later checks that
    // they stay unchanged there would have nothing to compare with.
    session.reloadOptions();
    QSignalSpy pushed(&session, &Session::optionsChanged);
    SettingsRules rules(session);
    // Blanks pass the required-field check and are stored as empty text.
    const Options typed{QStringLiteral(" 新诊所 "), QStringLiteral(" 新标题"), QStringLiteral("   "),
                        QStringLiteral(""), QStringLiteral(" /r/custom.rmf ")};
    // The machine number is three blanks, which is not empty, so the save goes through although
    // the stored value ends up empty.
    QCOMPARE(rules.save(nullptr, typed), SettingsOutcome::Saved);
    QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("综合设置保存成功 ！")});
    QCOMPARE(lastMessage(s.prompter).icon, Icon::Information);

    const Options stored = readOptions(t.db());
    QCOMPARE(stored.clinicName, QStringLiteral("新诊所"));
    QCOMPARE(stored.title, QStringLiteral("新标题"));
    QCOMPARE(stored.machineNo, QStringLiteral(""));
    QCOMPARE(stored.defaultDoctor, QStringLiteral(""));
    QCOMPARE(stored.templatePath, QStringLiteral("/r/custom.rmf"));
    // The save changed the existing row and added no second one.
    QCOMPARE(countRows(t.db(), optionsTable()), 1);

    // The desk takes the three fields as typed; the clinic name and the
    // template wait for the next start.
    QCOMPARE(pushed.count(), 1);
    QCOMPARE(session.options().title, QStringLiteral(" 新标题"));
    QCOMPARE(session.options().machineNo, QStringLiteral("   "));
    QCOMPARE(session.options().defaultDoctor, QStringLiteral(""));
    QCOMPARE(session.options().clinicName, QStringLiteral("旧诊所"));
    QCOMPARE(session.options().templatePath, QStringLiteral("/old.rmf"));
    // load() reads the stored row and not the session, so the settings window shows the new
    // template while the session still has the old one.
    QCOMPARE(rules.load().templatePath, QStringLiteral("/r/custom.rmf"));
    // The log names each changed column with its old and new value, and the new values are the
    // trimmed ones that were stored.
    verifyLogged(
        t.db(), audit_action::Settings, QStringLiteral("Tboption"),
        {QStringLiteral("名称：旧诊所 → 新诊所"), QStringLiteral("字符1：/old.rmf → /r/custom.rmf")});
}

void AdminRulesTest::settingsCreateTheRowWhenThereIsNone() {
    TestDatabase t;
    t.db().exec(QStringLiteral("delete from Tboption"));
    TestServices s;
    Session session(t.db(), s.services());
    SettingsRules rules(session);
    // A table without a row loads as empty fields, not as an error.
    const Options empty = rules.load();
    QVERIFY(empty.clinicName.isEmpty() && empty.title.isEmpty() && empty.machineNo.isEmpty() &&
            empty.defaultDoctor.isEmpty() && empty.templatePath.isEmpty());
    QCOMPARE(rules.save(nullptr, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("02"), {}, {}}),
             SettingsOutcome::Saved);
    // The first save has to insert the row and the second has to find and change it. Only the
    // machine number differs, so the 03 read below proves that the second save reached the same
    // single row.
    QCOMPARE(rules.save(nullptr, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("03"), {}, {}}),
             SettingsOutcome::Saved);
    QCOMPARE(countRows(t.db(), optionsTable()), 1);
    QCOMPARE(readOptions(t.db()).machineNo, QStringLiteral("03"));
}

void AdminRulesTest::settingsDatabaseErrorChangesNothing() {
    // The case drops a table to force an error, and is run only against a database file.
    if (testsRunOnServer())
        QSKIP("a case of the database file");

    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    session.reloadOptions();
    // The title is remembered while the table still exists, since nothing can be read from it
    // after the drop.
    const QString title = session.options().title;
    t.db().exec(QStringLiteral("drop table Tboption"));
    QSignalSpy pushed(&session, &Session::optionsChanged);
    SettingsRules rules(session);
    QCOMPARE(rules.save(nullptr, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("02"), {}, {}}),
             SettingsOutcome::DbFailed);
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(lastMessage(s.prompter).icon, Icon::Critical);
    // The engine's own words are shown, so the text has to name the missing table. Case is ignored
    // because only the name matters here.
    QVERIFY(lastMessage(s.prompter).text.contains(QStringLiteral("Tboption"), Qt::CaseInsensitive));
    // A failed save must not reach the session: no signal is sent and the old title stays in use.
    QCOMPARE(pushed.count(), 0);
    QCOMPARE(session.options().title, title);
}

// Permissions are numbered from 1 but their bits from 0, so permission 13 is bit 12. The test
// collects the numbers whose bits are clear, which makes a failure show the permission numbers
// themselves.
void AdminRulesTest::initialTicks() {
    const std::bitset<kPermissionCount> ticks = initialPermissionTicks();
    QList<int> clear;
    for (int n = 1; n <= kPermissionCount; ++n) {
        if (!ticks.test(std::size_t(n - 1)))
            clear << n;
    }
    QCOMPARE(clear, QList<int>({13, 14, 16, 17, 18, 20, 22}));
}

// Empty and blank text are told apart: an empty field gives MissingName or MissingPassword, while
// one of blanks only gives Incomplete. All of them show the same message, so only the outcome
// distinguishes the cases.
void AdminRulesTest::saveRefusesMissingNameOrPassword_data() {
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("outcome");
    const int missingName = int(UserSaveOutcome::MissingName);
    const int missingPassword = int(UserSaveOutcome::MissingPassword);
    const int incomplete = int(UserSaveOutcome::Incomplete);
    QTest::newRow("add, no name") << true << ""
                                  << "pw" << missingName;
    QTest::newRow("add, no password") << true << "张"
                                      << "" << missingPassword;
    // When adding, the password is looked at before the name, so with both empty the outcome is
    // MissingPassword.
    QTest::newRow("add, neither: the password box first") << true << ""
                                                          << "" << missingPassword;
    QTest::newRow("add, blank name") << true << "  "
                                     << "pw" << incomplete;
    QTest::newRow("add, blank password") << true << "张"
                                         << "  " << incomplete;
    // An empty password is no fault in an edit, where it means that the stored one is kept. With
    // the same empty fields as the add case above, the outcome is therefore MissingName.
    QTest::newRow("edit, no name") << false << ""
                                   << "" << missingName;
    QTest::newRow("edit, blank name") << false << " "
                                      << "pw" << incomplete;
}

void AdminRulesTest::saveRefusesMissingNameOrPassword() {
    QFETCH(bool, add);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, outcome);
    TestDatabase t;
    TestServices s;
    UserRules rules(t.db(), s.prompter, kAdminNumber);
    const QByteArray before = readUser(t.db(), userKey(t.db(), kAdminNumber))->name.toUtf8();
    // The edit cases aim at the administrator's row, the only one in a new test database, so a
    // write that slipped through would change the name compared at the end.
    const EditMode mode = add ? adding() : editing(userKey(t.db(), kAdminNumber));
    QCOMPARE(int(rules.save(nullptr, mode, entries(name, QStringLiteral("009"), password)).outcome), outcome);
    QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("用户名或密码不能为空，请把用户信息填写完整！")});
    QCOMPARE(lastMessage(s.prompter).caption, QStringLiteral("提醒"));
    QCOMPARE(lastMessage(s.prompter).icon, Icon::Warning);
    // One row means that the add cases inserted nobody.
    QCOMPARE(countRows(t.db(), userTable()), 1);
    QCOMPARE(readUser(t.db(), userKey(t.db(), kAdminNumber))->name.toUtf8(), before);
}

// Follows one new user from the typed entries to the row. Number, name and password are trimmed;
// the telephone number is kept with its blanks; the remark's line ends become carriage return and
// line feed; and the password is stored only as a hash.
void AdminRulesTest::addStoresTheEntries() {
    TestDatabase t;
    TestServices s;
    UserRules rules(t.db(), s.prompter, kAdminNumber);
    UserEntries e = entries(QStringLiteral(" 李医生 "), QStringLiteral(" 002 "), QStringLiteral(" pass7 "));
    // Both bits are set against the initial ticks or explicitly, so the row must reflect these
    // entries: bit 26 is permission 27 and bit 25 is permission 26, which starts out ticked.
    e.permissions.set(26, true);  // qx27
    e.permissions.set(25, false); // qx26
    const UserSaveResult r = rules.save(nullptr, adding(), e);
    QCOMPARE(r.outcome, UserSaveOutcome::Added);
    // A successful add shows no message from the rules, unlike a successful edit.
    QVERIFY(s.prompter.shown.isEmpty());
    const UserRow row = *readUser(t.db(), r.key);
    QCOMPARE(row.number, QStringLiteral("002"));
    QCOMPARE(row.name, QStringLiteral("李医生"));
    QCOMPARE(row.tel, QStringLiteral(" 0571-1234 "));
    QCOMPARE(row.remark, QStringLiteral("夜班\r\n周末"));
    QVERIFY(isHashedPassword(row.password));
    QVERIFY(!row.password.contains(QStringLiteral("pass7")));
    // The hash is of the trimmed password, so the text without its blanks has to verify.
    QVERIFY(verifyPassword(row.password, QStringLiteral("pass7")));
    QVERIFY(row.holds(Permission::ImportPrescriptions));
    QVERIFY(!row.holds(Permission::ImportDrugs));
    // This one was not touched above: it is permission 13, which is clear in the initial ticks.
    QVERIFY(!row.holds(Permission::Users));
    QVERIFY(row.holds(Permission::Settings));
    verifyLogged(
        t.db(), audit_action::Added, QStringLiteral("manager"),
        {QStringLiteral("编号：002"), QStringLiteral("用户名：李医生"), QStringLiteral("27 导入处方数据")});
    // The entry is searched for the typed password itself, because the checks above only say what
    // the summary contains, not what it leaves out.
    QVERIFY(!readAuditEntries(t.db()).front().summary.contains(QStringLiteral("pass7")));
}

// Each kind of change an entry of its own; the password is only said to have changed.
void AdminRulesTest::userEditsAreLoggedWithoutThePassword() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), QStringLiteral("plain5"), {1, 2});
    TestServices s;
    UserRules rules(t.db(), s.prompter, kAdminNumber);
    const qint64 key = userKey(t.db(), QStringLiteral("002"));
    // The number and the password are left empty: an edit does not change the number, and an empty
    // password keeps the stored one.
    UserEntries e = entries(QStringLiteral("李"), {}, {});
    e.tel = QString();
    e.remark = QString();
    // Bits 0 and 1 are permissions 1 and 2, just what the user was added with, so this first save
    // brings no change of permissions.
    e.permissions.reset();
    e.permissions.set(0);
    e.permissions.set(1);
    // The stored plain password is hashed on the way, which is no change of password.
    QCOMPARE(rules.save(nullptr, editing(key), e).outcome, UserSaveOutcome::Edited);
    QCOMPARE(readAuditEntries(t.db()).front().action, audit_action::Changed);
    // Counted after the first save, so that the entries of the second can be told from it.
    const int before = auditEntryCount(t.db());

    // Name, password and permissions change in one save. Permissions 1 and 2 go off and 13, which
    // is bit 12, goes on, so the log has to show both directions.
    e.name = QStringLiteral("李四");
    e.password = QStringLiteral("new9");
    e.permissions.reset(0);
    e.permissions.reset(1);
    e.permissions.set(12);
    QCOMPARE(rules.save(nullptr, editing(key), e).outcome, UserSaveOutcome::Edited);

    // Three kinds of change give three entries, although there was only one save.
    QCOMPARE(auditEntryCount(t.db()), before + 3);
    verifyLogged(t.db(), audit_action::Permissions, QStringLiteral("manager"),
                 {QStringLiteral("编号：002"), QStringLiteral("权限 关 → 开：13 管理员设置"),
                  QStringLiteral("权限 开 → 关：01 新建、02 保存")});
    // The last argument picks another entry of the same save. The entry says only that the
    // password changed, with no old or new value.
    verifyLogged(t.db(), audit_action::Password, QStringLiteral("manager"), {QStringLiteral("密码已更改")},
                 1);
    verifyLogged(t.db(), audit_action::Changed, QStringLiteral("manager"),
                 {QStringLiteral("用户名：李 → 李四")}, 2);
    // Goes through the whole log, the first save's entries included. It looks for the new
    // password, the old plain one, and the prefix with which an encoded Argon2id hash begins, so
    // that neither a password nor its hash gets into a summary.
    for (const AuditEntry &entry : readAuditEntries(t.db())) {
        for (const char *secret : {"new9", "plain5", "$argon2id$"})
            QVERIFY2(!entry.summary.contains(QLatin1String(secret)), qPrintable(entry.summary));
    }
}

// An empty problem means that the filter is accepted. Either date may be left out, and equal dates
// are in order, since they ask for a single day.
void AdminRulesTest::auditFilterDatesAreChecked_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("problem");
    const QString form = QStringLiteral("日期请按“年-月-日”输入，例如 2024-03-15，或者留空。");
    QTest::newRow("both empty") << QString() << QString() << QString();
    QTest::newRow("one day") << QStringLiteral("2024-03-15") << QStringLiteral("2024-03-15") << QString();
    // 2024 is a leap year, so 29 February is a real day here; the same day in 2023 is refused
    // below.
    QTest::newRow("only the end") << QString() << QStringLiteral("2024-02-29") << QString();
    // The month needs its leading zero: the form is checked strictly, not only whether a date can
    // be made out.
    QTest::newRow("no leading zero") << QStringLiteral("2024-3-15") << QString() << form;
    QTest::newRow("no such day") << QString() << QStringLiteral("2023-02-29") << form;
    QTest::newRow("the wrong way round") << QStringLiteral("2024-03-16") << QStringLiteral("2024-03-15")
                                         << QStringLiteral("起始日期晚于截止日期，请重新输入。");
}

void AdminRulesTest::auditFilterDatesAreChecked() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, problem);
    AuditFilter filter;
    filter.from = from;
    filter.to = to;
    QCOMPARE(AuditLogView::filterProblem(filter), problem);
}

// The window reads its rows a block at a time: each row is its own entry,
// newest first, on either side of a block's edge and back.
void AdminRulesTest::auditLogViewReadsEntriesInBlocks() {
    TestDatabase t;
    // Two full blocks and 50 rows more, so the last block is only partly filled.
    const int n = 2 * AuditLogView::kBlock + 50;
    {
        // The inner braces end the transaction's life before the view reads. All entries are
        // written in one transaction and exist for good only after commit().
        Transaction tx(t.db());
        // The summary is the entry's running number, which lets each row be recognised. Odd
        // numbers are locks and even ones unlocks.
        for (int i = 0; i < n; ++i)
            addAuditEntry(t.db(),
                          {i % 2 ? audit_action::Lock : audit_action::Unlock, {}, {}, QString::number(i)});
        tx.commit();
    }
    AuditLogView view(t.db());
    view.search({{}, {}, {}, QStringLiteral("全部"), {}});
    QCOMPARE(view.count(), n);
    QCOMPARE(view.countText(), QStringLiteral("共 %1 条").arg(n));
    // Newest first, row r holds number n - 1 - r: row 0 has n - 1 and the last row has 0. The rows
    // are asked for on both sides of the first block's edge, then at the very end, then back in
    // the first block, so blocks have to be changed in both directions.
    for (const int row : {0, AuditLogView::kBlock - 1, AuditLogView::kBlock, n - 1, 5})
        QCOMPARE(view.entry(row).summary, QString::number(n - 1 - row));
    // Filtering by action has to be applied before the blocks are counted off, or rows would be
    // missing or shifted.
    view.search({{}, {}, {}, audit_action::Lock, {}});
    QCOMPARE(view.count(), n / 2);
    // n is even, so n - 1 is odd and is the newest lock, and row r of the locks holds n - 1 - 2r.
    // At r = kBlock, with n = 2 * kBlock + 50, that is 49.
    QCOMPARE(view.entry(AuditLogView::kBlock).summary, QString::number(n - 1 - 2 * AuditLogView::kBlock));
}

void AdminRulesTest::addRefusesANumberInUse() {
    TestDatabase t;
    TestServices s;
    UserRules rules(t.db(), s.prompter, kAdminNumber);
    const UserEntries e = entries(QStringLiteral("李"), QStringLiteral("002"), QStringLiteral("pw"));
    QCOMPARE(rules.save(nullptr, adding(), e).outcome, UserSaveOutcome::Added);
    // Pressing save again with the same entries.
    QCOMPARE(rules.save(nullptr, adding(), e).outcome, UserSaveOutcome::NumberInUse);
    QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("此编号的用户已经存在,请重新输入新的编号 ！")});
    QCOMPARE(lastMessage(s.prompter).caption, QStringLiteral("提醒"));
    QCOMPARE(lastMessage(s.prompter).icon, Icon::Warning);
    // The administrator and the user added once.
    QCOMPARE(countRows(t.db(), userTable()), 2);
}

// A name may not be taken by a second user, neither when adding nor when renaming, but rows that
// share one already must stay editable. The three parts use the same database, and the prompter is
// cleared between them so that each sees only its own message.
void AdminRulesTest::namesAreNotShared() {
    TestDatabase t;
    // An older database with two rows of one name.
    t.addUser(QStringLiteral("002"), QStringLiteral("王"), QStringLiteral("a"), {});
    t.addUser(QStringLiteral("003"), QStringLiteral("王"), QStringLiteral("b"), {});
    TestServices s;
    UserRules rules(t.db(), s.prompter, kAdminNumber);
    const QString refusal = QStringLiteral("用户名已存在,请重新输入新的用户名 ！");

    // A second "admin" would be told apart from user 001 by nobody.
    QCOMPARE(rules
                 .save(nullptr, adding(),
                       entries(QStringLiteral(" admin "), QStringLiteral("004"), QStringLiteral("x")))
                 .outcome,
             UserSaveOutcome::NameInUse);
    QCOMPARE(s.prompter.texts(), QStringList{refusal});
    QCOMPARE(lastMessage(s.prompter).caption, QStringLiteral("提醒"));
    QCOMPARE(lastMessage(s.prompter).icon, Icon::Warning);
    QCOMPARE(countRows(t.db(), userTable()), 3);

    // Renaming a user to another's name is refused and changes nothing.
    const qint64 first = userKey(t.db(), QStringLiteral("002"));
    s.prompter.clear();
    // The empty number and password play no part in an edit, which leaves the name as the reason
    // for the refusal.
    QCOMPARE(rules.save(nullptr, editing(first), entries(QStringLiteral("admin"), {}, {})).outcome,
             UserSaveOutcome::NameInUse);
    QCOMPARE(s.prompter.texts(), QStringList{refusal});
    QCOMPARE(readUser(t.db(), first)->name, QStringLiteral("王"));

    // The rows that already share a name are still edited under it.
    s.prompter.clear();
    UserEntries keep = entries(QStringLiteral("王"), {}, {});
    keep.tel = QStringLiteral("123");
    // The name equals the row's own stored one, so it is accepted although user 003 has it too.
    // Otherwise such users could not be given even a new telephone number.
    QCOMPARE(rules.save(nullptr, editing(first), keep).outcome, UserSaveOutcome::Edited);
    QCOMPARE(readUser(t.db(), first)->tel, QStringLiteral("123"));
    // Leaving the shared name for a free one is allowed as well.
    QCOMPARE(rules.save(nullptr, editing(first), entries(QStringLiteral("王五"), {}, {})).outcome,
             UserSaveOutcome::Edited);
}

// Each row gives the password as stored, what is typed in the edit, and the password that has to
// work afterwards. Typing nothing or only blanks keeps the old password, and any other text
// replaces it after trimming.
void AdminRulesTest::editKeepsOrRenewsThePassword_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("logsInWith");
    QTest::newRow("hash kept") << storePassword(QStringLiteral("old1")) << ""
                               << "old1";
    QTest::newRow("blanks keep it too") << storePassword(QStringLiteral("old1")) << "   "
                                        << "old1";
    // Nothing is typed, yet the row does not stay as it was: a password stored as plain text is
    // replaced by its hash, and the same password goes on working.
    QTest::newRow("plain text turned into its hash") << "plain9"
                                                     << ""
                                                     << "plain9";
    // The blanks around a stored plain password are dropped before it is hashed, so the trimmed
    // text is what works later.
    QTest::newRow("plain text with blanks") << " plain9 "
                                            << ""
                                            << "plain9";
    QTest::newRow("new password") << storePassword(QStringLiteral("old1")) << " new2 "
                                  << "new2";
}

void AdminRulesTest::editKeepsOrRenewsThePassword() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, logsInWith);
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), stored, {1, 2});
    TestServices s;
    UserRules rules(t.db(), s.prompter, QStringLiteral("002"));
    const qint64 key = userKey(t.db(), QStringLiteral("002"));
    // The number 999 is typed only to show that an edit ignores it; the row is checked below for
    // still having 002.
    UserEntries e = entries(QStringLiteral(" 李四 "), QStringLiteral("999"), typed);
    e.permissions.reset();
    e.permissions.set(12); // qx13
    const UserSaveResult r = rules.save(nullptr, editing(key), e);
    QCOMPARE(r.outcome, UserSaveOutcome::Edited);
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(lastMessage(s.prompter).caption, QStringLiteral("Quenmori"));
    QCOMPARE(lastMessage(s.prompter).icon, Icon::None);
    QCOMPARE(lastMessage(s.prompter).text, QStringLiteral("记录修改成功!"));

    const UserRow row = *readUser(t.db(), key);
    QCOMPARE(row.number, QStringLiteral("002")); // never changed by an edit
    QCOMPARE(row.name, QStringLiteral("李四"));
    QVERIFY(isHashedPassword(row.password));
    QVERIFY(verifyPassword(row.password, logsInWith));
    // Where a hash was stored and nothing new typed, the very same text has to remain. A
    // successful verification alone would not show that the hash had been left untouched.
    if (typed.trimmed().isEmpty() && isHashedPassword(stored))
        QCOMPARE(row.password, stored);
    // The row started with permissions 1 and 2. Comparing the whole set with bit 12 alone shows
    // that the edit replaces the permissions and does not add to them.
    QCOMPARE(row.permissions.to_ulong(), 1ul << 12);
}

void AdminRulesTest::editOfAVanishedRowWritesNothing() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), QStringLiteral("pw"), {1});
    TestServices s;
    UserRules rules(t.db(), s.prompter, kAdminNumber);
    // The key is fetched while the row exists, as an open editor would have done, and the row is
    // deleted behind its back.
    const qint64 key = userKey(t.db(), QStringLiteral("002"));
    t.db().exec(QStringLiteral("delete from manager where 编号 = '002'"));
    QCOMPARE(rules.save(nullptr, editing(key), entries(QStringLiteral("李"), {}, {})).outcome,
             UserSaveOutcome::RowGone);
    QCOMPARE(s.prompter.texts(), QStringList{editedRowGoneText()});
    // Only the administrator is left: the save did not bring the deleted user back as a new row.
    QCOMPARE(countRows(t.db(), userTable()), 1);
}

// The edit is refused only when user 001 is selected by somebody else. Any other pairing in the
// table is allowed, also one ordinary user editing another; whether the user may open the editor
// at all is not decided here.
void AdminRulesTest::onlyTheAdministratorEditsTheAdministrator_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("loggedIn");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("another user edits 001") << "001"
                                            << "002" << false;
    QTest::newRow("001 edits itself") << "001"
                                      << "001" << true;
    QTest::newRow("001 edits another") << "002"
                                       << "001" << true;
    QTest::newRow("a user edits another") << "003"
                                          << "002" << true;
}

void AdminRulesTest::onlyTheAdministratorEditsTheAdministrator() {
    QFETCH(QString, selected);
    QFETCH(QString, loggedIn);
    QFETCH(bool, allowed);
    TestDatabase t;
    TestServices s;
    UserRules rules(t.db(), s.prompter, loggedIn);
    // The row is made by hand with nothing but its number, which is enough for the check; no users
    // 002 or 003 need to exist in the database.
    UserRow row;
    row.number = selected;
    QCOMPARE(rules.mayEdit(nullptr, row), allowed);
    if (allowed) {
        QVERIFY(s.prompter.shown.isEmpty());
    } else {
        QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("你不能修改管理员的信息！")});
        QCOMPARE(lastMessage(s.prompter).caption, QStringLiteral("提示"));
        QCOMPARE(lastMessage(s.prompter).icon, Icon::Question);
        QCOMPARE(lastMessage(s.prompter).buttons, Buttons(Ok));
    }
}

void AdminRulesTest::deleteAsksAndSparesTheAdministrator() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), QStringLiteral("pw"), {1});
    TestServices s;
    UserRules rules(t.db(), s.prompter, kAdminNumber);
    const qint64 admin = userKey(t.db(), kAdminNumber);
    // No answer is queued, because the administrator's row is refused before any question is
    // asked. The only message is the explanation.
    QVERIFY(!rules.remove(nullptr, admin, *readUser(t.db(), admin)));
    QCOMPARE(s.prompter.texts(),
             QStringList{QStringLiteral("001用户为系统默认用户，不用删除，只能更改密码！")});
    QCOMPARE(lastMessage(s.prompter).icon, Icon::Information);

    const qint64 key = userKey(t.db(), QStringLiteral("002"));
    s.prompter.clear();
    // Queued answers are what the prompter replies with, so this one answers the question that the
    // next remove() asks.
    s.prompter.answers.enqueue(No);
    QVERIFY(!rules.remove(nullptr, key, *readUser(t.db(), key)));
    QCOMPARE(countRows(t.db(), userTable()), 2);
    // A reference into the prompter's list, so all its fields are compared before the second
    // remove() asks again.
    const Message &question = lastMessage(s.prompter);
    QCOMPARE(question.caption, QStringLiteral("提醒"));
    QCOMPARE(question.text, QStringLiteral("你确定要删除当前用户吗？"));
    QCOMPARE(question.icon, Icon::Question);
    QCOMPARE(question.buttons, Buttons(Yes | No));
    QCOMPARE(question.defaultButton, No); // one Enter deletes nobody
    // Neither the refusal for the administrator nor the answer No leaves an entry: only a deletion
    // that took place is logged.
    QCOMPARE(auditEntryCount(t.db()), 0);
    s.prompter.answers.enqueue(Yes);
    QVERIFY(rules.remove(nullptr, key, *readUser(t.db(), key)));
    QCOMPARE(countRows(t.db(), userTable()), 1);
    // The key no longer leads to a row, so it was this user who was deleted and not another.
    QVERIFY(!readUser(t.db(), key));
    verifyLogged(t.db(), audit_action::Deleted, QStringLiteral("manager"),
                 {QStringLiteral("编号：002"), QStringLiteral("用户名：李")});
}

// Permissions are read from the user's row at each check and not kept from login. The session
// stays logged in as the same user throughout while that user's row changes underneath it.
void AdminRulesTest::permissionChangesApplyAtTheNextCheck() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), QStringLiteral("pw"), {13});
    TestServices s;
    Session session(t.db(), s.services());
    session.setUser({QStringLiteral("李"), QStringLiteral("002")});
    // Establishes that permission 13 is held at first; without this the later refusal would prove
    // nothing about the edit.
    QVERIFY(hasPermission(t.db(), {QStringLiteral("李"), QStringLiteral("002")}, Permission::Users));
    UserRules rules(t.db(), s.prompter, QStringLiteral("002"));
    const qint64 key = userKey(t.db(), QStringLiteral("002"));
    UserEntries e = entries(QStringLiteral("李"), {}, {});
    e.permissions.reset();
    QCOMPARE(rules.save(nullptr, editing(key), e).outcome, UserSaveOutcome::Edited);
    // Drops the message about the successful edit, so that the refusal is the only text left to
    // compare.
    s.prompter.clear();
    QVERIFY(!session.allows(nullptr, Permission::Users));
    QCOMPARE(s.prompter.texts(), QStringList{refusalText(Permission::Users)});

    // A user renamed while logged in fails every check.
    e.name = QStringLiteral("李四");
    // Every permission is granted together with the new name, so the failing check below can only
    // be due to the name, which no longer matches the one used at login.
    e.permissions.set();
    QCOMPARE(rules.save(nullptr, editing(key), e).outcome, UserSaveOutcome::Edited);
    QVERIFY(!hasPermission(t.db(), {QStringLiteral("李"), QStringLiteral("002")}, Permission::Users));
}

// Each row has a statement that alters the user table after login, the typed password, and whether
// the screen unlocks. The password has to fit and the row has to be that of the same user still,
// by number and by name.
void AdminRulesTest::unlockChecksTheCurrentRow_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << ""
                                    << "Pa55word" << true;
    // Typed blanks are trimmed, but the case of the letters counts, as the next row shows.
    QTest::newRow("blanks around it") << ""
                                      << " Pa55word " << true;
    QTest::newRow("letter case differs") << ""
                                         << "pa55word" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("user deleted") << "delete from manager where 编号 = '002'"
                                  << "Pa55word" << false;
    // The password would still fit; the changed name alone keeps the screen locked.
    QTest::newRow("user renamed") << "update manager set 用户名 = '王' where 编号 = '002'"
                                  << "Pa55word" << false;
    QTest::newRow("plain password of an older installation")
        << "update manager set 密码 = 'Pa55word' where 编号 = '002'"
        << "Pa55word" << true;
    // The stored number is compared without its blanks, so this is still user 002, unlike the next
    // row, where the number is really another.
    QTest::newRow("number stored with blanks") << "update manager set 编号 = ' 002 ' where 编号 = '002'"
                                               << "Pa55word" << true;
    QTest::newRow("another user's number") << "update manager set 编号 = '003' where 编号 = '002'"
                                           << "Pa55word" << false;
}

void AdminRulesTest::unlockChecksTheCurrentRow() {
    QFETCH(QString, change);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), storePassword(QStringLiteral("Pa55word")), {});
    // An empty change leaves the user as added.
    if (!change.isEmpty())
        t.db().exec(change);
    // The check is given the name and number from login, while the row may have been altered just
    // above. The answer therefore depends on what the table holds now.
    UnlockCheck check(t.db(), {QStringLiteral("李"), QStringLiteral("002")});
    QCOMPARE(check.accepts(typed), accepted);
}

// Runs with a core application only, so no display is needed. The rules are called with a null
// window for the same reason, and their messages go to the recording prompter.
QTEST_GUILESS_MAIN(AdminRulesTest)
#include "test_admin_rules.moc"
