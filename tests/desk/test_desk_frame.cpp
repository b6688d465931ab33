// The desk window's frame as the program shows it: session start, caption, status bar, menus and exit.
#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/session.h"
#include "app/ui/login_dialog.h"
#include "desk/ui/desk_window.h"
#include "desk/ui/editing_aids.h"
#include "desk/ui/slip_panel.h"
#include "platform/db/file/file_database.h"
#include "program/program.h"
#include "support/controls.h"
#include "support/login_steps.h"
#include "support/offscreen_screen.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include "desk/ui/source_tabs.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// The administrator logged in on a fresh database, the desk on screen.
struct LoggedInDesk {
    // Members are destroyed in reverse order, so the program goes first, then the session, then
    // the services and the database they were built on. Keep this order when adding a member.
    TestDatabase t;
    TestServices s;
    std::unique_ptr<Session> session;
    std::unique_ptr<Program> program;
    // Not owned: it points at the window that program hands out, so it must not be used once
    // program is gone.
    DeskWindow *desk = nullptr;

    LoggedInDesk() {
        // The login step has to be queued before start(), because start() runs the login dialog
        // and the queued step is what fills it in.
        s.dialogs.steps.enqueue(logIn(kAdminPassword));
        session = std::make_unique<Session>(t.db(), s.services());
        program = std::make_unique<Program>(*session);
        desk = &program->desk();
        // A failed QVERIFY would only return from this constructor and let the test carry on with
        // a desk nobody is logged in to, so the whole run is aborted instead.
        if (!program->start())
            qFatal("the administrator could not log in");
        desk->show();
    }
};

} // namespace

// Every test builds its own database, services, session and program, so the tests share no objects
// and can run singly or in any order.
class DeskFrameTest : public QObject {
    Q_OBJECT

  private slots:
    void loginOpensTheDeskForTheUser();
    void defaultDoctorWinsOverTheUser();
    void cancelledLoginEndsTheProgram();
    void unreadableOptionsEndTheProgram();
    void anAdministratorHearsOnceThatRekeySpeedsUpStart_data();
    void anAdministratorHearsOnceThatRekeySpeedsUpStart();
    void menusAndToolBarCarryTheirCaptionsAndHints();
    void closingAsksFirst();
    void altLetterPressesAToolButton();
    void smallestSizeShowsEveryCaptionWhole();
    void aboutAndWebWork();
};

void DeskFrameTest::loginOpensTheDeskForTheUser() {
    TestDatabase t;
    // The options are written before the session and the program exist, so start() finds them in
    // place. 医生 is left empty here so that the Doctor box has to fall back on the user's name.
    t.db().exec(QStringLiteral(
        "update Tboption set 名称='仁和诊所', 标题='仁和诊所处方笺', 机号='02', 医生='', 字符1='/x/y.rmf'"));
    t.addUser(QStringLiteral("002"), QStringLiteral("李医生"), QStringLiteral("abc"), {1});
    TestServices s;
    // One second before midnight on a leap day: adding two seconds further down lands on
    // 2024-03-01 00:00:01, so a date read afresh from the clock would show.
    s.clock.at = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
    // The 1 selects the added user instead of the administrator, as the checks on the user's name
    // and number below confirm.
    s.dialogs.steps.enqueue(logIn(QStringLiteral("abc"), 1));
    Session session(t.db(), s.services());
    Program program(session);
    DeskWindow &desk = program.desk();
    QVERIFY(program.start());
    // Exactly one dialog may appear between the start and the finished desk.
    QCOMPARE(s.dialogs.seen, QStringList({QStringLiteral("TFrm_login")}));
    QCOMPARE(desk.windowTitle(), QStringLiteral("仁和诊所_Talvessa"));
    QCOMPARE(desk.statusPanel(0)->text(), QStringLiteral(" 当前用户：李医生"));
    QCOMPARE(desk.statusPanel(1)->text(), QStringLiteral("当前日期:2024-02-29"));
    QCOMPARE(desk.userName(), QStringLiteral("李医生"));
    QCOMPARE(desk.userNumber(), QStringLiteral("002"));
    QCOMPARE(desk.machineNo(), QStringLiteral("02"));
    QCOMPARE(desk.templateSetting(), QStringLiteral("/x/y.rmf"));
    QCOMPARE(control<QLabel>(*desk.slip(), "LBbt")->text(), QStringLiteral("仁和诊所处方笺"));
    QCOMPARE(control<QLineEdit>(*desk.slip(), "Doctor")->text(), QStringLiteral("李医生"));
    // Logging in does not open a slip; its boxes are already filled, but it stays hidden until a
    // new slip is asked for.
    QVERIFY(desk.slip()->isHidden());
    QCOMPARE(desk.minimumSize(), QSize(910, 732));

    // The date is the start-up date, not advanced at midnight.
    s.clock.at = s.clock.at.addSecs(2);
    QCOMPARE(desk.statusPanel(1)->text(), QStringLiteral("当前日期:2024-02-29"));
}

void DeskFrameTest::defaultDoctorWinsOverTheUser() {
    TestDatabase t;
    // With a default doctor set, the Doctor box and the logged-in user differ: the box shows 张大夫
    // while userName() stays admin.
    t.db().exec(QStringLiteral("update Tboption set 医生='张大夫'"));
    TestServices s;
    s.dialogs.steps.enqueue(logIn(kAdminPassword));
    Session session(t.db(), s.services());
    Program program(session);
    DeskWindow &desk = program.desk();
    QVERIFY(program.start());
    QCOMPARE(control<QLineEdit>(*desk.slip(), "Doctor")->text(), QStringLiteral("张大夫"));
    QCOMPARE(desk.userName(), QStringLiteral("admin"));
}

// The suggestion needs both conditions at once: a key that is not raw and an administrator at the
// login. Each of the other two rows breaks one of them and expects silence.
void DeskFrameTest::anAdministratorHearsOnceThatRekeySpeedsUpStart_data() {
    QTest::addColumn<bool>("rawKey");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<bool>("told");
    QTest::newRow("password key, administrator") << false << true << true;
    QTest::newRow("password key, another user") << false << false << false;
    QTest::newRow("raw key, administrator") << true << true << false;
}

void DeskFrameTest::anAdministratorHearsOnceThatRekeySpeedsUpStart() {
    QFETCH(bool, rawKey);
    QFETCH(bool, administrator);
    QFETCH(bool, told);
    // Rekeying and reopening by path below belong to the database file, so there is nothing to
    // test when the tests run on a server.
    if (testsRunOnServer())
        QSKIP("a case of the database file");
    TestDatabase t;
    // This user holds permissions 1, 2 and 3 and still must not be told, so holding permissions is
    // not enough to count as an administrator.
    t.addUser(QStringLiteral("002"), QStringLiteral("李医生"), QStringLiteral("abc"), {1, 2, 3});
    // The key is taken while the database is open, since every later opening of the file needs it.
    QString key = t.db().key();
    // The new key goes to two places: into the database itself and into the settings of the same
    // folder, where the program started below can find it. Changing one without the other would
    // leave the two disagreeing.
    if (rawKey) {
        key = randomDatabaseKey();
        t.db().rekey(key);
        QString error;
        QVERIFY2(writeKeySetting(t.folder(), key, std::nullopt, &error), qPrintable(error));
    }
    // The file is released here because start() opens it again through its own FileDatabase.
    t.db().close();
    // One call stands for one complete run of the program: services, connection, session and
    // program are all new, and the same folder and database file are handed on. It returns the
    // texts of the messages shown during that run.
    auto start = [&] {
        TestServices s;
        s.folder = t.folder();
        s.dialogs.steps.enqueue(administrator ? logIn(kAdminPassword) : logIn(QStringLiteral("abc"), 1));
        FileDatabase db(t.path(), key);
        Session session(db, s.services());
        Program program(session);
        // QVERIFY returns without a value, which does not fit a lambda that returns a list, so a
        // failed login ends the process.
        if (!program.start())
            qFatal("the login failed");
        QStringList texts;
        for (const Message &m : s.prompter.shown)
            texts << m.text;
        return texts;
    };

    // For the password key with an administrator this list holds just the suggestion; the other
    // rows expect an empty list, so any unrelated message at start fails the test too.
    const QStringList first = start();
    QCOMPARE(first, told ? QStringList{rekeySuggestionText()} : QStringList());
    // The second run must be silent in every row, including the one that was told the first time.
    QVERIFY(start().isEmpty());
}

void DeskFrameTest::cancelledLoginEndsTheProgram() {
    TestDatabase t;
    TestServices s;
    // The wrong password with Return brings up the error message but leaves the dialog open, so
    // Escape can then cancel it. The cast relies on the login being the first dialog that start()
    // shows.
    s.dialogs.steps.enqueue([](QDialog &d) {
        auto &login = static_cast<LoginDialog &>(d);
        QTest::keyClicks(login.passwordBox(), QStringLiteral("wrong"));
        QTest::keyClick(login.passwordBox(), Qt::Key_Return);
        QTest::keyClick(login.passwordBox(), Qt::Key_Escape);
    });
    Session session(t.db(), s.services());
    Program program(session);
    DeskWindow &desk = program.desk();
    // Cancelling is reported as false, which tells the caller not to go on with the desk.
    QVERIFY(!program.start());
    QCOMPARE(s.prompter.texts(), QStringList({QStringLiteral("密码输入错误,请重新输入!")}));
    // Closing a desk that never started asks nothing.
    QVERIFY(desk.close());
    // Still the one message about the wrong password, so close() added no question about leaving.
    QCOMPARE(s.prompter.shown.size(), 1);
}

void DeskFrameTest::unreadableOptionsEndTheProgram() {
    if (testsRunOnServer())
        QSKIP("a fault of the database file's engine");
    TestDatabase t;
    // The table is dropped before the program starts, so reading the options is what fails.
    t.db().exec(QStringLiteral("drop table Tboption"));
    TestServices s;
    Session session(t.db(), s.services());
    Program program(session);
    QVERIFY(!program.start());
    // No login step was queued, and none is needed: the start gives up before any dialog is
    // opened.
    QVERIFY(s.dialogs.seen.isEmpty());
    QCOMPARE(s.prompter.shown.size(), 1);
    // The case is ignored because the message may spell the table's name differently from the
    // statement that dropped it.
    QVERIFY(s.prompter.shown[0].text.contains(QStringLiteral("tbOption"), Qt::CaseInsensitive));
}

// start() is not called here, so the captions, hints and enabled states checked below are those
// the window has before anyone logs in.
void DeskFrameTest::menusAndToolBarCarryTheirCaptionsAndHints() {
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    Program program(session);
    DeskWindow &desk = program.desk();
    QStringList menus;
    for (QAction *a : desk.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, QStringList({QStringLiteral("文件(&F)"), QStringLiteral("设置(&S)"),
                                 QStringLiteral("选项(&O)"), QStringLiteral("帮助(&H)")}));
    QStringList items;
    // The items of the four menus are joined into one list, with "-" for a separator. Nothing
    // marks where one menu ends and the next begins, so 退出(&X) is followed directly by 药品表.
    for (QAction *m : desk.menuBar()->actions())
        for (QAction *a : m->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(
        items.join(QLatin1Char('|')),
        QStringLiteral("新建(&N)|保存(&S)|打印(&P)|处方管理(&G)|统计(&T)|-|退出(&X)|"
                       "药品表|住址表|验方表|诊断表|医嘱表|既往史表|临床症状表|-|基本设置|打印设置|"
                       "打印模板设计|用药提醒规则|管理员设置|操作日志|"
                       "数据库备份|数据库恢复|数据库压缩|-|导入药品数据|导入处方数据|关于软件|访问网站"));
    QCOMPARE(control<QAction>(desk, "NNew")->toolTip(), QStringLiteral("新建处方"));
    QCOMPARE(control<QAction>(desk, "NSave")->toolTip(), QStringLiteral("保存处方"));
    QCOMPARE(control<QAction>(desk, "NExit")->toolTip(), QStringLiteral("退出系统"));
    // A QMenu does not show the tool tips of its actions by default; without this setting the
    // hints checked above would exist but stay unseen.
    for (QAction *m : desk.menuBar()->actions())
        QVERIFY(m->menu()->toolTipsVisible());
    // Hints never push the user and date out of the status bar.
    QVERIFY(control<QAction>(desk, "NNew")->statusTip().isEmpty() &&
            control<QAction>(desk, "BtnNew")->statusTip().isEmpty());
    // The tool buttons keep their underlined letters.
    QToolBar *bar = desk.findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    // The text is read from the button and not from the action, because Qt gives a tool button the
    // action's icon text, from which the & has been stripped.
    QStringList buttons;
    for (QAction *a :
         {control<QAction>(desk, "BtnNew"), control<QAction>(desk, "BtnSave"),
          control<QAction>(desk, "BtnPrint"), program.command("BtnLock"), control<QAction>(desk, "BtnExit")})
        buttons << qobject_cast<QToolButton *>(bar->widgetForAction(a))->text();
    QCOMPARE(buttons,
             QStringList({QStringLiteral("新建(&N)"), QStringLiteral("保存(&S)"), QStringLiteral("打印(&P)"),
                          QStringLiteral("锁屏(L)"), QStringLiteral("退出(&X)")}));
    QCOMPARE(control<QAction>(desk, "BtnNew")->toolTip(), QStringLiteral("新建一个处方"));
    QCOMPARE(control<QAction>(desk, "BtnSave")->toolTip(), QStringLiteral("保存当前处方"));
    QCOMPARE(control<QAction>(desk, "BtnExit")->toolTip(), QStringLiteral("退出当前程序"));
    QCOMPARE(program.command("BtnLock")->text(), QStringLiteral("锁屏(L)"));
    // The mouse resting on a button shows its hint; the lock has none to show.
    desk.show();
    // Tool tips are placed relative to a window on screen, so the desk must be exposed before the
    // events are sent.
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    // The lock comes first, while no tip is showing. In the other order the tip of BtnNew could
    // still be up and be taken for the lock's.
    for (const auto &[action, hint] :
         {std::pair{program.command("BtnLock"), QString()},
          std::pair{control<QAction>(desk, "BtnNew"), QStringLiteral("新建一个处方")}}) {
        QWidget *button = bar->widgetForAction(action);
        // Sending the help event directly stands in for the resting mouse and avoids waiting for
        // Qt's tool tip delay.
        QHelpEvent rest(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button, &rest);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), hint);
    }
    QToolTip::hideText();
    QCOMPARE(program.command("NCfgl")->toolTip(), QStringLiteral("处方管理"));
    // Both ways to save are disabled as long as no slip is open, while leaving, the about box and
    // the web site need none.
    QVERIFY(!control<QAction>(desk, "NSave")->isEnabled());
    QVERIFY(!control<QAction>(desk, "BtnSave")->isEnabled());
    QVERIFY(control<QAction>(desk, "NAbout")->isEnabled() && control<QAction>(desk, "NWeb")->isEnabled() &&
            control<QAction>(desk, "NExit")->isEnabled());
    QStringList tabs;
    for (int i = 0; i < desk.sourceTabs()->count(); ++i)
        tabs << desk.sourceTabs()->tabText(i);
    QCOMPARE(tabs, QStringList({QStringLiteral("调药品(F3)"), QStringLiteral("调验方(F4)"),
                                QStringLiteral("调原方(F5)")}));
}

void DeskFrameTest::closingAsksFirst() {
    LoggedInDesk d;
    DeskWindow &desk = *d.desk;
    TestServices &s = d.s;
    // The answer must be waiting before trigger(), which asks the question and returns only after
    // it has been answered.
    s.prompter.answers.enqueue(No);
    control<QAction>(desk, "BtnExit")->trigger();
    QVERIFY(desk.isVisible());
    // This reference points into the list of shown messages, so it is read completely before the
    // second exit attempt adds another entry and may move the list's contents.
    const Message &m = s.prompter.shown.last();
    QCOMPARE(m.caption, QStringLiteral("提醒"));
    QCOMPARE(m.icon, Icon::Question);
    QCOMPARE(m.text, QStringLiteral("确实要退出本系统吗？"));
    QCOMPARE(m.buttons, Buttons(Yes | No));
    s.prompter.answers.enqueue(Yes);
    control<QAction>(desk, "NExit")->trigger();
    QVERIFY(!desk.isVisible());
    // Two attempts, two questions: the tool button and the menu item each ask exactly once.
    QCOMPARE(s.prompter.shown.size(), 2);
}

void DeskFrameTest::altLetterPressesAToolButton() {
    LoggedInDesk d;
    DeskWindow &desk = *d.desk;
    // The key press below goes to the focus widget, which exists only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    QVERIFY(desk.slip()->isHidden());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    // The button shows itself pressed for a moment before it acts.
    QTRY_VERIFY(desk.slip()->isVisible());
    // Opening a slip also moves the focus to the patient's name, so typing can begin at once.
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(*desk.slip(), "name1"));
}

void DeskFrameTest::smallestSizeShowsEveryCaptionWhole() {
    LoggedInDesk d;
    DeskWindow &desk = *d.desk;
    desk.resize(desk.minimumSize());
    // The slip is opened after shrinking the desk, because its contents could force the window to
    // grow; the size check that follows proves it stays at 910 by 732.
    desk.newSlip();
    QTRY_COMPARE(desk.size(), QSize(910, 732));
    QRect previous;
    for (QToolButton *entry : desk.abbreviations()->findChildren<QToolButton *>()) {
        // Button positions are translated into the desk's coordinates, so buttons with different
        // parents can be compared with each other and with the desk's edges.
        const QRect at(entry->mapTo(&desk, QPoint(0, 0)), entry->size());
        // The four extra pixels leave room around the text; a button exactly as wide as its
        // caption would fail.
        QVERIFY2(entry->width() >= entry->fontMetrics().horizontalAdvance(entry->text()) + 4,
                 qPrintable(entry->text()));
        QVERIFY2(desk.rect().contains(at), qPrintable(entry->text()));
        // Each button is compared with the one before it in child order. The first meets a null
        // rectangle, which intersects nothing.
        QVERIFY2(!at.intersects(previous), qPrintable(entry->text()));
        previous = at;
    }
    // Mapping the height gives the first row below the shadow, so the strict comparison asks for
    // at least one free row of pixels above the keypad.
    const int shadowBottom = desk.slipShadow()->mapTo(&desk, QPoint(0, desk.slipShadow()->height())).y();
    QVERIFY(shadowBottom < desk.keypad()->mapTo(&desk, QPoint(0, 0)).y());
}

void DeskFrameTest::aboutAndWebWork() {
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    Program program(session);
    DeskWindow &desk = program.desk();
    QString caption;
    QString line;
    QString folderLine;
    // The step runs while the about box is open and copies its texts out. They are compared
    // afterwards, since a failed check inside the lambda would leave only the lambda and not the
    // test.
    s.dialogs.steps.enqueue([&](QDialog &d) {
        caption = d.windowTitle();
        line = d.findChild<QLabel *>(QStringLiteral("versionLine"))->text();
        folderLine = d.findChild<QLabel *>(QStringLiteral("folderLine"))->text();
    });
    control<QAction>(desk, "NAbout")->trigger();
    QCOMPARE(s.dialogs.seen, QStringList({QStringLiteral("AboutBox")}));
    QCOMPARE(caption, QStringLiteral("关于软件"));
    // Just the beginning is fixed, so whatever follows the version number may change.
    QVERIFY(line.startsWith(QLatin1String("Quenmori Ver1.5.2")));
    // A clinic's helper reads there where data.mdb and its backups are.
    QCOMPARE(folderLine, QStringLiteral("程序文件夹：") + s.services().folder->dir());
    control<QAction>(desk, "NWeb")->trigger();
    QCOMPARE(s.launcher.opened.size(), 1);
    // One valid address must have been handed to the launcher; which one is not checked.
    QVERIFY(s.launcher.opened[0].isValid());
}

// On a screen with room for the desk's own smallest size.
int main(int argc, char **argv) {
    // This has to come before the QApplication, which sets up the platform and its screens when it
    // is constructed. That is why main is written out here and QTEST_MAIN is not used.
    qm::test::useOffscreenScreen(QSize(1920, 1040));
    QApplication app(argc, argv);
    DeskFrameTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_desk_frame.moc"
