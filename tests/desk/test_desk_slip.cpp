// The desk driven as a person would: the slip's fields and keys, the editing
// aids, the window keys, the pick-list, New and Save.
#include "app/database_key.h"
#include "app/session.h"
#include "desk/print_command.h"
#include "desk/slip_saver.h"
#include "desk/ui/desk_window.h"
#include "desk/ui/editing_aids.h"
#include "desk/ui/slip_panel.h"
#include "desk/ui/source_tabs.h"
#include "desk/ui/term_pick_list.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "program/program.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "store/caution_rules.h"
#include "support/audit_check.h"
#include "support/controls.h"
#include "support/login_steps.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "widgets/data_grid.h"

#include "support/fixtures.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include <QtTest>

#include <memory>

using namespace qm;
using namespace qm::test;
using namespace Qt::StringLiterals;

namespace {

// The same name stands as a literal in the SQL of the tests that take a permission away after the
// login. Change it here and those updates match no row, so the refusals they wait for do not come.
const QString kDoctor = QStringLiteral("李医生");

// Types the text key by key into the widget. QTest's own typing knows only
// Latin-1, so Chinese characters go in as key presses carrying their text.
void type(QWidget *widget, const QString &text) {
    for (QChar c : text) {
        // ASCII goes in as ordinary key clicks. The rest carries Key_unknown plus the text, so a
        // widget can judge it by its text but not by its key code. The keys go straight to the
        // given widget and do not move the focus, and nothing is cleared first: text is added at
        // the widget's cursor.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A desk after a login, shown and active so the focus behaves as on screen.
// Without a permission list the user is admin, who holds them all.
class Desk {
  public:
    // Sets up in a fixed order: users, options and template first, then Session and Program over
    // them, then the login, then the window. Failures end the run with qFatal, because a test
    // carrying on with half a desk would report misleading errors.
    explicit Desk(std::optional<QList<int>> permissions = std::nullopt) {
        // The index goes to the login step together with the password, so the two must change
        // together: 0 with admin's password, 1 with that of the user added just below.
        int index = 0;
        QString password = kAdminPassword;
        if (permissions) {
            t.addUser(QStringLiteral("002"), kDoctor, QStringLiteral("abc"), *permissions);
            index = 1;
            password = QStringLiteral("abc");
        }
        // These two values come back in later checks: 张大夫 is the doctor a first new slip shows,
        // and 03 is the 机号 stored with saved slips and with the yytxjl rows.
        t.db().exec(QStringLiteral("update Tboption set 机号='03', 医生='张大夫'"));
        // Queued before start(), which runs the login and returns while no test code can step in.
        s.dialogs.steps.enqueue(logIn(password, index));
        QDir(t.dir()).mkdir(QStringLiteral("Report"));
        // QFile::copy does not create folders and does not overwrite, so Report must be made first
        // and must not yet hold a template. A failed mkdir shows up here as a failed copy.
        if (!QFile::copy(qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/Report/xycf.rmf"),
                         t.dir() + QStringLiteral("/Report/xycf.rmf")))
            qFatal("no default template: is QM_SOURCE_DIR set?");
        // The same folder the template was just copied into; it has to be set before the Session
        // takes the services.
        s.folder = t.folder();
        // The folder's password key was spoken of at an earlier start.
        recordRekeySuggested(t.folder());
        // Program works on this Session and the Session on the database and services, hence the
        // order of creation here and the order of the members below.
        session = std::make_unique<Session>(t.db(), s.services());
        program = std::make_unique<Program>(*session);
        // Borrowed from program, which owns the window. The recording viewer is put in before the
        // login, so that printing in the tests is recorded instead of shown.
        w = &program->desk();
        w->setReportViewer(&viewer);
        if (!program->start())
            qFatal("login failed");
        // QApplication::focusWidget() gives null while no window of the program is active. Without
        // the activation and the wait, the focus checks would depend on timing.
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qFatal("desk not active");
        // The earlier prescriptions are read in the background after a login:
        // on a busy machine (the suite in parallel under Wine, beside another
        // build) once more than a minute. The wait ends as soon as they are.
        if (!QTest::qWaitFor([this] { return !w->sourceTabs()->isWaitingForRows(); }, 180000))
            qFatal("prescriptions never read");
    }

    // Dereferenced without a check, so usable only after the constructor has set w.
    SlipPanel &slip() { return *w->slip(); }
    TermPickList &pick() { return *w->pickList(); }
    // Asks the application and not the desk, so it also sees the focus inside the pick-list. It
    // may be null; focusName() then gives an empty string, and a comparison fails with a readable
    // message instead of crashing.
    QWidget *focus() const { return QApplication::focusWidget(); }
    QString focusName() const { return focus() ? focus()->objectName() : QString(); }

    // Also used while a slip is already open, where it stands for pressing New again and starts a
    // fresh slip. The logged-in user needs permission 1, or the slip stays as it was.
    void newSlip() {
        control<QAction>(*w, "NNew")->trigger();
        QVERIFY(slip().isOpen());
    }

    // Types a complete prescription into the open slip.
    void fill() {
        // Meant for a freshly opened slip: typing adds to what a box already holds, so a second
        // call without New in between would double the texts. Date and doctor are left as New put
        // them, and the focus stays where it was.
        type(control<QLineEdit>(slip(), "name1"), QStringLiteral("张三"));
        // Entry 1 is 女, which the saved row, the printed values and the pregnancy reminder rely
        // on.
        control<QComboBox>(slip(), "sex")->setCurrentIndex(1);
        type(control<QLineEdit>(slip(), "Old"), QStringLiteral("35"));
        type(control<QLineEdit>(slip(), "Tel1"), QStringLiteral("13800001111"));
        type(control<QLineEdit>(slip(), "address"), QStringLiteral("东门街1号"));
        type(control<QLineEdit>(slip(), "zd"), QStringLiteral("感冒"));
        type(control<QTextEdit>(slip(), "Memo1"), QStringLiteral("阿莫西林"));
        // Return starts a second line, so the prescription reads 阿莫西林, line break, tid. It is
        // stored with \r\n and printed with \n, which the save and print tests check.
        QTest::keyClick(control<QTextEdit>(slip(), "Memo1"), Qt::Key_Return);
        type(control<QTextEdit>(slip(), "Memo1"), QStringLiteral("tid"));
        type(control<QLineEdit>(slip(), "Price"), QStringLiteral("12.5"));
    }

    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the table, whose header would shift the point. The row must exist in the model.
    void clickRow(int row) {
        QTableView *grid = control<QTableView>(pick(), "DbGList");
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Counts in the database itself, not in the desk's lists, so a refused save can be shown to
    // have written nothing.
    qint64 rows() { return t.db().scalar(QStringLiteral("select count(*) from cfb")).toLongLong(); }

    // The test:: is needed: inside the class the plain name finds this member, not the free
    // function. The kinds in use are 10 diagnosis, 20 address, 30 symptoms, 40 advice and 50
    // history.
    void addTerm(const QString &name, const QString &initials, const QString &kind) {
        test::addTerm(t.db(), name, initials, kind);
    }

    // Declaration order matters. Members are destroyed from the last to the first, so program goes
    // before session, and both go before the viewer, the services and the database they were
    // given.
    TestDatabase t;
    TestServices s;
    RecordingViewer viewer;
    std::unique_ptr<Session> session;
    std::unique_ptr<Program> program;
    // Not owned: valid for as long as program lives.
    DeskWindow *w = nullptr;
};

// Reads the first column of the model, not the painted rows, so entries scrolled out of sight are
// included. A filter shows up here because it narrows the model itself.
QStringList listed(TermPickList &pick) {
    QStringList names;
    QAbstractItemModel *m = control<QTableView>(pick, "DbGList")->model();
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->index(r, 0).data().toString();
    return names;
}

} // namespace

// Each test builds its own Desk, so no slip, message or database change passes from one to the
// next. The usual pattern is to queue the prompter's answers, trigger an action or send keys, and
// then compare widgets, recorded messages and database rows. The clipboard is the exception, being
// shared by the whole process, so a test that pastes sets it first.
class DeskSlipTest : public QObject {
    Q_OBJECT

  private slots:
    void startsClosed();
    void newClearsAndOpens();
    void newWithoutPermissionChangesNothing();
    void anotherComputersSettingsLeaveTheSlipAlone();

    // QtTest calls a slot ending in _data before the slot of the same name and then runs that slot
    // once for each row. The column names and types must agree with the QFETCH lines, which look
    // them up at run time.
    void entryLimitsCountGb2312Bytes_data();
    void entryLimitsCountGb2312Bytes();
    void pastingPastTheLimitIsRefused();
    void overLongTextFromTheProgramTakesNoMoreTyping();
    void figureBoxesTakeOnlyFigures();
    void enterMovesToTheNextField_data();
    void enterMovesToTheNextField();
    void tabFollowsTheSlip();

    void abbreviationsCarryCaptionsAndHints();
    void abbreviationGoesIntoThePrescription();
    void keypadTypesIntoTheFocusedControl();
    void functionKeysChooseTheTabs();

    void pickListOpensBelowOrAbove();
    void picksJoinOrReplace();
    void filterByInitials();
    void kindWithoutPhrases();
    void escAndCloseHideThePickList();
    void pickListSurvivesAHiddenSlip();

    void saveStoresTheSlipAndContinues();
    void saveAndStop();
    void saveFromTheKeyboard();
    void wholeSlipFromTheKeyboard();
    void failedChecksKeepTheSlip_data();
    void failedChecksKeepTheSlip();
    void continueRefusedKeepsTheSavedSlip();
    void databaseErrorKeepsTheSlipOpen();

    void printHandsTheSlipToTheTemplate();

    void cautionLineFollowsTheSlip();
    void anAllergyOfAnEarlierVisitCounts();
    void aRuleAddedCountsOnTheNextSlip();
    void saveAsksOnceOverCautions_data();
    void saveAsksOnceOverCautions();
    void printAsksOnceOverCautions();
    void aReminderAsksNothing();
};

// Before the first New the slip is closed and Save is off, while New, the keypad and the
// abbreviations can already be used.
void DeskSlipTest::startsClosed() {
    Desk d;
    QVERIFY(!d.slip().isOpen());
    // isHidden() asks whether the shadow itself is hidden; !isVisible() would also be true if
    // merely a parent were out of sight.
    QVERIFY(d.w->slipShadow()->isHidden());
    // Save and New each exist as two separate actions. Both are checked, since switching just one
    // of them would leave a second way in.
    QVERIFY(!control<QAction>(*d.w, "NSave")->isEnabled() && !control<QAction>(*d.w, "BtnSave")->isEnabled());
    QVERIFY(control<QAction>(*d.w, "NNew")->isEnabled() && control<QAction>(*d.w, "BtnNew")->isEnabled());
    QVERIFY(d.w->keypad()->isVisible() && d.w->abbreviations()->isVisible());
}

// Plays a change of options made elsewhere by emitting the session's signal by hand. The title may
// change while no slip is open; an open slip keeps its title and its doctor.
void DeskSlipTest::anotherComputersSettingsLeaveTheSlipAlone() {
    Desk d;
    Options theirs = d.session->options();
    theirs.title = QStringLiteral("他们的处方笺");
    theirs.defaultDoctor = QStringLiteral("王医生");
    // No slip open: their title shows; the doctor stays this desk's.
    emit d.session->othersChangedOptions(theirs);
    QCOMPARE(control<QLabel>(d.slip(), "LBbt")->text(), theirs.title);
    QCOMPARE(control<QLineEdit>(d.slip(), "Doctor")->text(), QStringLiteral("张大夫"));

    // Opened under the title that has just arrived, so the title expected further down is the
    // first of theirs and not this desk's own.
    d.newSlip();
    // Differs both from this desk's 张大夫 and from their 王医生, so an overwrite from either side would
    // be noticed.
    control<QLineEdit>(d.slip(), "Doctor")->setText(kDoctor);
    theirs.title = QStringLiteral("又一个标题");
    emit d.session->othersChangedOptions(theirs);
    // The second title must not reach the open slip. The doctor is checked in the box and in
    // text(), which is what saving and printing start from.
    QCOMPARE(control<QLabel>(d.slip(), "LBbt")->text(), QStringLiteral("他们的处方笺"));
    QCOMPARE(control<QLineEdit>(d.slip(), "Doctor")->text(), kDoctor);
    QCOMPARE(d.slip().text().doctor, kDoctor);
}

// New is pressed twice. The first opens a slip with the day's date and the desk's doctor. The
// second, on a filled slip, empties the entries and renews the date but keeps sex, doctor and the
// tick in CB1.
void DeskSlipTest::newClearsAndOpens() {
    Desk d;
    d.newSlip();
    QVERIFY(d.w->slipShadow()->isVisible());
    // The shadow lies 9 pixels to the right of the slip and 8 below it.
    QCOMPARE(d.w->slipShadow()->geometry().topLeft(), d.slip().geometry().topLeft() + QPoint(9, 8));
    QVERIFY(control<QAction>(*d.w, "NSave")->isEnabled() && control<QAction>(*d.w, "BtnSave")->isEnabled());
    QCOMPARE(d.focus(), control<QLineEdit>(d.slip(), "name1"));
    // The date comes from the test clock, which stands at 2024-03-15, not from the computer's.
    QCOMPARE(control<QLineEdit>(d.slip(), "date1")->text(), QStringLiteral("2024-03-15"));
    QCOMPARE(control<QLineEdit>(d.slip(), "Doctor")->text(), QStringLiteral("张大夫"));

    d.fill();
    type(control<QLineEdit>(d.slip(), "Lczz1"), QStringLiteral("头痛"));
    type(control<QLineEdit>(d.slip(), "Jws1"), QStringLiteral("无"));
    type(control<QPlainTextEdit>(d.slip(), "Bz"), QStringLiteral("多饮水"));
    // Changed by hand so that the second New has to replace it; sex, doctor and CB1 are set away
    // from their first values so that it can be seen to leave them.
    control<QLineEdit>(d.slip(), "date1")->setText(QStringLiteral("2024/01/01"));
    control<QLineEdit>(d.slip(), "Doctor")->setText(QStringLiteral("王"));
    control<QCheckBox>(d.slip(), "CB1")->setChecked(true);
    // Moves the clock to 2024-03-16, which tells a date read afresh from one remembered since the
    // first New.
    d.s.clock.at = d.s.clock.at.addDays(1);
    control<QAction>(*d.w, "BtnNew")->trigger();

    const SlipText text = d.slip().text();
    // QVERIFY2 prints the text that was left over, which shows which field was not emptied.
    for (const QString &field : {text.name, text.age, text.tel, text.address, text.symptoms, text.history,
                                 text.diagnosis, text.prescription, text.advice, text.fee})
        QVERIFY2(field.isEmpty(), qPrintable(field));
    QCOMPARE(text.date, QStringLiteral("2024-03-16"));
    QCOMPARE(text.sex, QStringLiteral("女"));
    // The doctor of the previous slip stays; the 张大夫 from the options is not put back.
    QCOMPARE(text.doctor, QStringLiteral("王"));
    QVERIFY(control<QCheckBox>(d.slip(), "CB1")->isChecked());
    QCOMPARE(d.focus(), control<QLineEdit>(d.slip(), "name1"));
    // New drops the unsaved entries without asking.
    QVERIFY(d.s.prompter.shown.isEmpty());
}

// The permission is taken away in the database after the login, so the refusal shows that New
// looks it up afresh instead of trusting what was read at the login.
void DeskSlipTest::newWithoutPermissionChangesNothing() {
    Desk d(QList<int>{1});
    d.newSlip();
    type(control<QLineEdit>(d.slip(), "name1"), QStringLiteral("张三"));
    d.t.db().exec(QStringLiteral("update manager set qx1=0 where 用户名='李医生'"));
    control<QAction>(*d.w, "NNew")->trigger();
    // Exactly one message and an untouched slip: the check has to come before anything is cleared.
    QCOMPARE(d.s.prompter.texts(),
             QStringList({QStringLiteral("你没有进行此操作的权限,权限标识01,请与管理员联系 ！")}));
    QCOMPARE(control<QLineEdit>(d.slip(), "name1")->text(), QStringLiteral("张三"));
    QVERIFY(d.slip().isOpen());
}

// The limits count bytes in GB2312, where a Chinese character takes two and an ASCII one takes
// one. Each row types a little more than fits and names what must be left.
void DeskSlipTest::entryLimitsCountGb2312Bytes_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Five characters make 10 bytes, so the sixth is refused.
    QTest::newRow("name 10") << u"name1"_s << QStringLiteral("张三李四王五") << QStringLiteral("张三李四王");
    // Two letters and four Chinese characters are 2 + 8 = 10 bytes, which leaves no room even for
    // the one-byte c.
    QTest::newRow("name mixed") << u"name1"_s << QStringLiteral("ab张三李四c")
                                << QStringLiteral("ab张三李四");
    QTest::newRow("age 3") << u"Old"_s << QStringLiteral("1234") << QStringLiteral("123");
    QTest::newRow("date 10") << u"date1"_s << QStringLiteral("2024-03-150") << QStringLiteral("2024-03-15");
    QTest::newRow("tel 20") << u"Tel1"_s << QString(21, QLatin1Char('1')) << QString(20, QLatin1Char('1'));
    // 26 characters would be 52 bytes; 25 make exactly the 50 allowed.
    QTest::newRow("address 50") << u"address"_s << QString(26, QChar(0x8857)) << QString(25, QChar(0x8857));
    QTest::newRow("symptoms 200") << u"Lczz1"_s << QString(101, QChar(0x75DB)) << QString(100, QChar(0x75DB));
    QTest::newRow("history 200") << u"Jws1"_s << QString(201, QLatin1Char('a'))
                                 << QString(200, QLatin1Char('a'));
    QTest::newRow("diagnosis 50") << u"zd"_s << QString(51, QLatin1Char('a'))
                                  << QString(50, QLatin1Char('a'));
    QTest::newRow("advice 200") << u"Bz"_s << QString(101, QChar(0x6C34)) << QString(100, QChar(0x6C34));
    QTest::newRow("fee 8") << u"Price"_s << QStringLiteral("123456789") << QStringLiteral("12345678");
    // Five characters fill the 10 bytes and the a falls away. The box has to be empty beforehand
    // for this sum to hold.
    QTest::newRow("doctor 10") << u"Doctor"_s << QStringLiteral("欧阳大夫甲a")
                               << QStringLiteral("欧阳大夫甲");
    // 300 characters, 600 bytes, all stay: the prescription may grow as long as it needs to.
    QTest::newRow("prescription has none")
        << u"Memo1"_s << QString(300, QChar(0x836F)) << QString(300, QChar(0x836F));
}

void DeskSlipTest::entryLimitsCountGb2312Bytes() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Desk d;
    d.newSlip();
    // New has put 张大夫 here, 6 of the 10 bytes, so the doctor row would otherwise have room for
    // just two more characters.
    control<QLineEdit>(d.slip(), "Doctor")->clear();
    // Looked up by object name as a plain QWidget, because the rows name boxes of three different
    // classes.
    QWidget *w = d.slip().findChild<QWidget *>(field);
    QVERIFY(w);
    type(w, typed);
    QString text;
    // Neither text editor class derives from the other, so the order of the casts is free. The
    // last cast is not checked: a new row must name a QLineEdit, a QPlainTextEdit or a QTextEdit.
    if (auto *line = qobject_cast<QLineEdit *>(w))
        text = line->text();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        text = plain->toPlainText();
    else
        text = qobject_cast<QTextEdit *>(w)->toPlainText();
    QCOMPARE(text, kept);
}

// A paste that would pass the limit is refused as a whole, not cut to fit; one that fits goes in.
// Figure boxes first drop what is not a figure and then apply the same rule.
void DeskSlipTest::pastingPastTheLimitIsRefused() {
    Desk d;
    d.newSlip();
    SlipPanel &slip = d.slip();
    QClipboard *clipboard = QGuiApplication::clipboard();

    type(control<QLineEdit>(slip, "name1"), QStringLiteral("张三"));
    // 张三 holds 4 bytes and these five characters bring 10 more: 14 is over 10, so nothing is
    // taken, not even the part that would fit.
    clipboard->setText(QStringLiteral("李四王五六"));
    control<QLineEdit>(slip, "name1")->paste();
    QCOMPARE(control<QLineEdit>(slip, "name1")->text(), QStringLiteral("张三"));
    // 4 + 4 = 8 bytes, within the limit.
    clipboard->setText(QStringLiteral("李四"));
    control<QLineEdit>(slip, "name1")->paste();
    QCOMPARE(control<QLineEdit>(slip, "name1")->text(), QStringLiteral("张三李四"));

    // Figure boxes keep the figures of what is pasted, within the limit.
    clipboard->setText(QStringLiteral("1岁"));
    control<QLineEdit>(slip, "Old")->paste();
    QCOMPARE(control<QLineEdit>(slip, "Old")->text(), QStringLiteral("1"));
    // One figure is there and four more would make 5 against a limit of 3, so the box keeps its 1.
    clipboard->setText(QStringLiteral("2345"));
    control<QLineEdit>(slip, "Old")->paste();
    QCOMPARE(control<QLineEdit>(slip, "Old")->text(), QStringLiteral("1"));
    // Minus and point count as figures here. Whether the whole makes a number is not judged while
    // entering but when saving.
    clipboard->setText(QStringLiteral("-1."));
    control<QLineEdit>(slip, "Price")->paste();
    QCOMPARE(control<QLineEdit>(slip, "Price")->text(), QStringLiteral("-1."));

    // 95 characters are 190 bytes. Eleven letters would make 201 against 200 and are refused; 饮水
    // makes 194 and goes in.
    const QString water(95, QChar(0x6C34));
    type(control<QPlainTextEdit>(slip, "Bz"), water);
    clipboard->setText(QString(11, QLatin1Char('b')));
    control<QPlainTextEdit>(slip, "Bz")->paste();
    QCOMPARE(control<QPlainTextEdit>(slip, "Bz")->toPlainText(), water);
    clipboard->setText(QStringLiteral("饮水"));
    control<QPlainTextEdit>(slip, "Bz")->paste();
    QCOMPARE(control<QPlainTextEdit>(slip, "Bz")->toPlainText(), water + QStringLiteral("饮水"));

    // A text the program put there beyond the limit can still be shortened.
    control<QLineEdit>(slip, "name1")->setText(QStringLiteral("张三李四王五六"));
    // Puts the cursor behind the text without selecting it, so Backspace takes one character.
    control<QLineEdit>(slip, "name1")->end(false);
    // Seven characters are 14 bytes and six are still 12, over the limit of 10. Deleting must be
    // allowed although the result is still too long.
    QTest::keyClick(control<QLineEdit>(slip, "name1"), Qt::Key_Backspace);
    QCOMPARE(control<QLineEdit>(slip, "name1")->text(), QStringLiteral("张三李四王五"));
    // The text is still over the limit, so even one byte more is turned away.
    type(control<QLineEdit>(slip, "name1"), QStringLiteral("a"));
    QCOMPARE(control<QLineEdit>(slip, "name1")->text(), QStringLiteral("张三李四王五"));
}

// Covers setText() past the limit, which the boxes accept. A check that simply cut the text to its
// limit on the next key would lose characters the user did not touch.
void DeskSlipTest::overLongTextFromTheProgramTakesNoMoreTyping() {
    Desk d;
    d.newSlip();
    SlipPanel &slip = d.slip();
    // A pick-list join or an earlier prescription may fill a box past its
    // limit; typing may then shorten the text, never lengthen it.
    const QString diagnosis = QString(27, QChar(0x611F)); // 54 bytes, limit 50
    control<QLineEdit>(slip, "zd")->setText(diagnosis);
    control<QLineEdit>(slip, "zd")->end(false);
    // Ten keys in a row, each refused: the 54 bytes must come through neither longer nor cut down
    // to 50.
    type(control<QLineEdit>(slip, "zd"), QStringLiteral("abcdefghij"));
    QCOMPARE(control<QLineEdit>(slip, "zd")->text(), diagnosis);
    control<QLineEdit>(slip, "name1")->setText(QStringLiteral("张三李四王五六"));
    control<QLineEdit>(slip, "name1")->end(false);
    type(control<QLineEdit>(slip, "name1"), QStringLiteral("xyz"));
    QCOMPARE(control<QLineEdit>(slip, "name1")->text(), QStringLiteral("张三李四王五六"));
    // From 14 to 12 bytes, still over 10: one character goes and no more.
    QTest::keyClick(control<QLineEdit>(slip, "name1"), Qt::Key_Backspace);
    QCOMPARE(control<QLineEdit>(slip, "name1")->text(), QStringLiteral("张三李四王五"));
}

// Fee, telephone and age take digits, point and minus and silently drop the rest, while shortcuts,
// editing keys and Return keep working.
void DeskSlipTest::figureBoxesTakeOnlyFigures() {
    Desk d;
    d.newSlip();
    SlipPanel &slip = d.slip();
    // The a, the space, the comma and 元 fall away, leaving 12.5-. The minus passes even at the
    // end, because each key is judged by itself and not by the number it would make.
    type(control<QLineEdit>(slip, "Price"), QStringLiteral("1a 2,.5元-"));
    QCOMPARE(control<QLineEdit>(slip, "Price")->text(), QStringLiteral("12.5-"));
    QTest::keyClick(control<QLineEdit>(slip, "Price"), Qt::Key_Backspace);
    QCOMPARE(control<QLineEdit>(slip, "Price")->text(), QStringLiteral("12.5"));
    type(control<QLineEdit>(slip, "Tel1"), QStringLiteral("0571-8888 ext"));
    QCOMPARE(control<QLineEdit>(slip, "Tel1")->text(), QStringLiteral("0571-8888"));

    // A paste keeps the figures of what it brings; Ctrl+A selects as anywhere.
    QGuiApplication::clipboard()->setText(QStringLiteral("7岁"));
    // Sent as a key, unlike the direct paste() of the test above, so it also shows that the filter
    // on the keys lets Ctrl+V through.
    QTest::keyClick(control<QLineEdit>(slip, "Old"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(control<QLineEdit>(slip, "Old")->text(), QStringLiteral("7"));
    QTest::keyClick(control<QLineEdit>(slip, "Old"), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(control<QLineEdit>(slip, "Old")->selectedText(), QStringLiteral("7"));
    control<QLineEdit>(slip, "Old")->clear();

    // Keys that type nothing still work.
    control<QLineEdit>(slip, "Old")->setFocus();
    type(control<QLineEdit>(slip, "Old"), QStringLiteral("45"));
    // Home and Delete carry no figure. From 45 they leave 5, which shows that the filter swallowed
    // neither of them.
    QTest::keyClick(control<QLineEdit>(slip, "Old"), Qt::Key_Home);
    QTest::keyClick(control<QLineEdit>(slip, "Old"), Qt::Key_Delete);
    QCOMPARE(control<QLineEdit>(slip, "Old")->text(), QStringLiteral("5"));
    // Return has to move on from a figure box just as it does from the others.
    QTest::keyClick(control<QLineEdit>(slip, "Old"), Qt::Key_Return);
    QCOMPARE(d.focus(), control<QLineEdit>(slip, "date1"));
    QVERIFY(d.s.prompter.shown.isEmpty());
}

// Each row is a single step, so a break in the chain is reported by the name of the field where it
// happens. The two boxes of several lines lead to themselves, because Return is text there.
void DeskSlipTest::enterMovesToTheNextField_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("name") << u"name1"_s << u"sex"_s;
    QTest::newRow("sex") << u"sex"_s << u"Old"_s;
    QTest::newRow("age") << u"Old"_s << u"date1"_s;
    QTest::newRow("date") << u"date1"_s << u"Tel1"_s;
    QTest::newRow("tel") << u"Tel1"_s << u"address"_s;
    QTest::newRow("address") << u"address"_s << u"Lczz1"_s;
    QTest::newRow("symptoms") << u"Lczz1"_s << u"Jws1"_s;
    QTest::newRow("history") << u"Jws1"_s << u"zd"_s;
    QTest::newRow("diagnosis") << u"zd"_s << u"Memo1"_s;
    QTest::newRow("fee") << u"Price"_s << u"Doctor"_s;
    QTest::newRow("doctor") << u"Doctor"_s << u"CB1"_s;
    QTest::newRow("prescription starts a line") << u"Memo1"_s << u"Memo1"_s;
    QTest::newRow("advice starts a line") << u"Bz"_s << u"Bz"_s;
}

void DeskSlipTest::enterMovesToTheNextField() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    Desk d;
    d.newSlip();
    auto *w = d.slip().findChild<QWidget *>(from);
    // New leaves the focus in the name box, so the field under test must be given it first.
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    QCOMPARE(d.focusName(), to);
    // An unmoved focus alone would also fit a Return that was swallowed, so the line break itself
    // must be found in the text.
    if (from == to) {
        const SlipText text = d.slip().text();
        QCOMPARE(from == QLatin1String("Memo1") ? text.prescription : text.advice, QStringLiteral("\n"));
    }
}

// Walks the slip with Tab, both with the pick-list hidden and with it open. Widgets out of sight
// are passed over, so the open list adds stops of its own.
void DeskSlipTest::tabFollowsTheSlip() {
    Desk d;
    d.newSlip();
    // Without a term of kind 10 the list would not open further down, and its stops could not be
    // checked.
    d.addTerm(QStringLiteral("感冒"), QStringLiteral("gm"), QStringLiteral("10"));
    QStringList seen;
    // Sends each Tab to whatever holds the focus at that moment and notes where it lands. Starting
    // over empties seen, so a walk is compared by itself.
    auto tabFrom = [&](QWidget *start, int presses) {
        seen.clear();
        start->setFocus();
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(d.focus(), Qt::Key_Tab);
            seen << d.focusName();
        }
    };
    tabFrom(control<QLineEdit>(d.slip(), "name1"), 9);
    QCOMPARE(seen, QStringList({u"sex"_s, u"Old"_s, u"date1"_s, u"Tel1"_s, u"address"_s, u"Lczz1"_s,
                                u"Jws1"_s, u"zd"_s, u"Memo1"_s}));
    // Tab is typed into the prescription.
    QTest::keyClick(control<QTextEdit>(d.slip(), "Memo1"), Qt::Key_Tab);
    QCOMPARE(d.focus(), control<QTextEdit>(d.slip(), "Memo1"));
    QCOMPARE(control<QTextEdit>(d.slip(), "Memo1")->toPlainText(), QStringLiteral("\t"));

    // The walk starts anew behind the prescription, which Tab alone does not leave. With the list
    // hidden, the doctor is followed directly by CB1.
    tabFrom(control<QPlainTextEdit>(d.slip(), "Bz"), 3);
    QCOMPARE(seen, QStringList({u"Price"_s, u"Doctor"_s, u"CB1"_s}));

    // Ctrl+Tab and Ctrl+Shift+Tab leave the prescription without typing.
    for (const auto &[modifiers, reached] :
         {std::pair{Qt::KeyboardModifiers(Qt::ControlModifier), u"Bz"_s},
          std::pair{Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier), u"zd"_s}}) {
        // Set again for both rounds, since the first has moved the focus away.
        control<QTextEdit>(d.slip(), "Memo1")->setFocus();
        // Qt reports Tab with Shift as Key_Backtab, so the test has to send that key for the way
        // back.
        const Qt::Key key = modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab;
        QTest::keyClick(d.focus(), key, modifiers);
        QCOMPARE(d.focusName(), reached);
        // Still the one tab typed earlier: neither combination may add another.
        QCOMPARE(control<QTextEdit>(d.slip(), "Memo1")->toPlainText(), QStringLiteral("\t"));
    }

    control<QToolButton>(d.slip(), "BtnListZd")->click();
    QVERIFY(d.pick().isVisible());
    // With the list open, its filter box, its table and its close button come between the doctor
    // and CB1.
    tabFrom(control<QLineEdit>(d.slip(), "Doctor"), 4);
    QCOMPARE(seen, QStringList({u"EdtList"_s, u"DbGList"_s, u"BtnExit2"_s, u"CB1"_s}));
}

// Checks the wording, the order and the focus policy of the abbreviations, and the layout of the
// keypad.
void DeskSlipTest::abbreviationsCarryCaptionsAndHints() {
    Desk d;
    const QStringList captions = {u"mg"_s,
                                  u"ml"_s,
                                  u"bid"_s,
                                  u"qd"_s,
                                  u"hs"_s,
                                  u"qh"_s,
                                  u"tid"_s,
                                  u"qid"_s,
                                  u"qod"_s,
                                  u"x"_s,
                                  u"#"_s,
                                  u"qm"_s,
                                  u"qn"_s,
                                  u"prn"_s,
                                  u"st"_s,
                                  u"id"_s,
                                  u"ih"_s,
                                  u"ivg"_s,
                                  QStringLiteral("用法:"),
                                  QStringLiteral("剂"),
                                  QStringLiteral("克")};
    // Matched to the captions by position, so both lists must keep the same length and order. An
    // empty string means the entry carries no hint.
    const QStringList hints = {QStringLiteral("毫克"),
                               QStringLiteral("毫升"),
                               QStringLiteral("每日2次"),
                               QStringLiteral("每日1次"),
                               QStringLiteral("睡时"),
                               QStringLiteral("每小时一次"),
                               QStringLiteral("每日3次"),
                               QStringLiteral("每日4次"),
                               QStringLiteral("隔日一次"),
                               QStringLiteral("乘号"),
                               QString(),
                               QStringLiteral("每晨"),
                               QStringLiteral("每晚"),
                               QStringLiteral("必要时(重复数次)"),
                               QStringLiteral("立即"),
                               QStringLiteral("皮内注射"),
                               QStringLiteral("皮下注射"),
                               QStringLiteral("静脉滴注"),
                               QStringLiteral("肌内注射"),
                               QString(),
                               QString()};
    QList<QPoint> places;
    for (int i = 0; i < captions.size(); ++i) {
        QToolButton *entry = d.w->abbreviations()->entry(captions[i]);
        QVERIFY2(entry, qPrintable(captions[i]));
        QCOMPARE(entry->toolTip(), hints[i]);
        // A click must not take the focus, or the user would lose the place in the slip with each
        // abbreviation.
        QCOMPARE(entry->focusPolicy(), Qt::NoFocus);
        places << entry->pos();
    }
    // Two rows, each read from left to right.
    for (int i = 1; i < captions.size(); ++i) {
        // The entries 0 to 10, mg to #, make up the first row; number 11, qm, must lie lower than
        // its neighbour. Adding an entry to the first row moves this number.
        const bool newRow = i == 11;
        QVERIFY(newRow ? places[i].y() > places[i - 1].y() : places[i].x() > places[i - 1].x());
    }
    const QStringList keypad = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, QStringLiteral("退格"),
                                u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"0"_s, QStringLiteral("回车")};
    Keypad *pad = d.w->keypad();
    QCOMPARE(control<QPushButton>(*pad, "BtnDel")->toolTip(), QStringLiteral("单击删除光标前面字符"));
    QCOMPARE(control<QPushButton>(*pad, "BtnEnter")->toolTip(), QStringLiteral("单击向下移动一行"));
    // Positions are compared and not fixed: 5 lies in a row above 6, and 1 lies to the left of the
    // delete key.
    QVERIFY(pad->digit(5)->pos().y() < pad->digit(6)->pos().y());
    QVERIFY(pad->digit(1)->pos().x() < control<QPushButton>(*pad, "BtnDel")->pos().x());
    QCOMPARE(control<QPushButton>(*pad, "BtnEnter")->text(), keypad.last());
}

// An abbreviation goes to the cursor of the prescription wherever the focus is, and the focus
// stays where it was.
void DeskSlipTest::abbreviationGoesIntoThePrescription() {
    Desk d;
    d.newSlip();
    SlipPanel &slip = d.slip();
    type(control<QTextEdit>(slip, "Memo1"), QStringLiteral("阿莫西林 0.5g "));
    // Typed into the box New gave the focus to, so the click that follows happens while the
    // prescription is not focused.
    type(control<QLineEdit>(slip, "name1"), QStringLiteral("张"));
    QVERIFY(control<QLineEdit>(slip, "name1")->hasFocus());
    QTest::mouseClick(d.w->abbreviations()->entry(QStringLiteral("bid")), Qt::LeftButton);
    QCOMPARE(control<QTextEdit>(slip, "Memo1")->toPlainText(), QStringLiteral("阿莫西林 0.5g bid"));
    QCOMPARE(d.focus(), control<QLineEdit>(slip, "name1"));
    QCOMPARE(control<QLineEdit>(slip, "name1")->text(), QStringLiteral("张"));

    // A selection is replaced, and one undo brings it back.
    QTextCursor cursor = control<QTextEdit>(slip, "Memo1")->textCursor();
    // 阿莫西林, a space, 0.5g and another space take the positions 0 to 9, so 10 to 13 is exactly bid.
    cursor.setPosition(10);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    // textCursor() hands out a copy, so the selection has no effect until it is set back.
    control<QTextEdit>(slip, "Memo1")->setTextCursor(cursor);
    QTest::mouseClick(d.w->abbreviations()->entry(QStringLiteral("tid")), Qt::LeftButton);
    QCOMPARE(control<QTextEdit>(slip, "Memo1")->toPlainText(), QStringLiteral("阿莫西林 0.5g tid"));
    // Goes in right behind tid: the click adds no space of its own.
    QTest::mouseClick(d.w->abbreviations()->entry(QStringLiteral("用法:")), Qt::LeftButton);
    QCOMPARE(control<QTextEdit>(slip, "Memo1")->toPlainText(), QStringLiteral("阿莫西林 0.5g tid用法:"));
    // The first undo takes away 用法: and the second brings bid back in place of tid. Replacing a
    // selection therefore has to be one undo step, not a deletion followed by an insertion.
    control<QTextEdit>(slip, "Memo1")->undo();
    control<QTextEdit>(slip, "Memo1")->undo();
    QCOMPARE(control<QTextEdit>(slip, "Memo1")->toPlainText(), QStringLiteral("阿莫西林 0.5g bid"));
}

// The keypad acts as the real keys would in the focused box, with the same limits and the same
// meaning of Return, and does not take the focus itself.
void DeskSlipTest::keypadTypesIntoTheFocusedControl() {
    Desk d;
    d.newSlip();
    SlipPanel &slip = d.slip();
    Keypad *pad = d.w->keypad();
    control<QLineEdit>(slip, "Old")->setFocus();
    // Four figures for a box that holds three: 407 stays and the 1 is refused, just as in typing.
    for (int n : {4, 0, 7, 1})
        QTest::mouseClick(pad->digit(n), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>(slip, "Old")->text(), QStringLiteral("407"));
    QCOMPARE(d.focus(), control<QLineEdit>(slip, "Old"));
    QTest::mouseClick(control<QPushButton>(*pad, "BtnDel"), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>(slip, "Old")->text(), QStringLiteral("40"));
    // Moves on from the age to the date, as Return does there.
    QTest::mouseClick(control<QPushButton>(*pad, "BtnEnter"), Qt::LeftButton);
    QCOMPARE(d.focus(), control<QLineEdit>(slip, "date1"));

    // In the prescription the same button starts a new line, so 2, Enter and 9 give two lines and
    // the focus stays.
    control<QTextEdit>(slip, "Memo1")->setFocus();
    QTest::mouseClick(pad->digit(2), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(*pad, "BtnEnter"), Qt::LeftButton);
    QTest::mouseClick(pad->digit(9), Qt::LeftButton);
    QCOMPARE(control<QTextEdit>(slip, "Memo1")->toPlainText(), QStringLiteral("2\n9"));
    QCOMPARE(d.focus(), control<QTextEdit>(slip, "Memo1"));
}

// F3, F4 and F5 switch the tabs while the user is typing, without moving the focus or leaving
// characters behind.
void DeskSlipTest::functionKeysChooseTheTabs() {
    Desk d;
    d.newSlip();
    type(control<QLineEdit>(d.slip(), "name1"), QStringLiteral("张"));
    // F3 comes last, when tab 2 is showing, so that reaching tab 0 is a real change.
    for (auto [key, index] : {std::pair{Qt::Key_F4, 1}, {Qt::Key_F5, 2}, {Qt::Key_F3, 0}}) {
        QTest::keyClick(d.focus(), key);
        QCOMPARE(d.w->sourceTabs()->currentIndex(), index);
        QCOMPARE(d.focus(), control<QLineEdit>(d.slip(), "name1"));
    }
    QCOMPARE(control<QLineEdit>(d.slip(), "name1")->text(), QStringLiteral("张"));
}

// One list serves five fields. Each button sets its kind and title and moves it up or down, while
// its left edge stays in place.
void DeskSlipTest::pickListOpensBelowOrAbove() {
    Desk d;
    d.newSlip();
    // One term for each kind: a list with nothing to show would not open, and a count of 1 below
    // proves that the kinds are kept apart.
    for (auto [kind, name] :
         {std::pair{"10", "感冒"}, {"20", "东门街"}, {"30", "头痛"}, {"40", "多饮水"}, {"50", "无"}})
        d.addTerm(QString::fromUtf8(name), QStringLiteral("a"), QString::fromLatin1(kind));
    SlipPanel &slip = d.slip();
    // Only the advice list opens upwards; the others hang below their button.
    const struct {
        QToolButton *button;
        QString kind;
        QString title;
        QString hint;
        bool above;
    } cases[] = {
        {control<QToolButton>(slip, "BtnListZd"), QStringLiteral("10"), QStringLiteral("诊断"),
         QStringLiteral("单击打开诊断列表"), false},
        {control<QToolButton>(slip, "BtnListDz"), QStringLiteral("20"), QStringLiteral("住址"),
         QStringLiteral("单击打开地址列表"), false},
        {control<QToolButton>(slip, "BtnListA1"), QStringLiteral("30"), QStringLiteral("临床症状"),
         QStringLiteral("单击打开临床症状列表"), false},
        {control<QToolButton>(slip, "BtnListYz"), QStringLiteral("40"), QStringLiteral("医嘱"),
         QStringLiteral("单击打开医嘱列表"), true},
        {control<QToolButton>(slip, "BtnListJws"), QStringLiteral("50"), QStringLiteral("既往史"),
         QStringLiteral("单击打开既往史列表"), false},
    };
    TermPickList &pick = d.pick();
    QCOMPARE(pick.size(), QSize(230, 300));
    // A child of the slip, so its position is measured within the slip and it goes out of sight
    // together with it.
    QCOMPARE(pick.parentWidget(), &slip);
    // Taken before the first opening and compared after each one, so a sideways move would be
    // caught.
    const int left = pick.x();
    for (const auto &c : cases) {
        QCOMPARE(c.button->toolTip(), c.hint);
        // The focus is moved away from the list first, so that finding it in the filter box is due
        // to this click and not to the one before.
        control<QLineEdit>(slip, "name1")->setFocus();
        QTest::mouseClick(c.button, Qt::LeftButton);
        QVERIFY(pick.isVisible());
        QCOMPARE(control<QLineEdit>(pick, "Flag1")->text(), c.kind);
        QCOMPARE(control<QTableView>(pick, "DbGList")->model()->headerData(0, Qt::Horizontal).toString(),
                 c.title);
        // Upwards the list ends at the button's top edge, its height of 300 above it; downwards it
        // starts at the button's bottom edge.
        QCOMPARE(pick.y(), c.above ? c.button->y() - 300 : c.button->y() + c.button->height());
        QCOMPARE(pick.x(), left);
        QCOMPARE(listed(pick).size(), 1);
        QCOMPARE(d.focus(), control<QLineEdit>(pick, "EdtList"));
    }
    QCOMPARE(control<QTableView>(pick, "DbGList")->toolTip(), QStringLiteral("单击列表中内容进行选择"));
    // The box that holds the kind is out of the user's sight, though the tests read it and one
    // even writes it.
    QVERIFY(!control<QLineEdit>(pick, "Flag1")->isVisible());
}

// Picks for diagnosis and advice are joined with a full stop, while a picked address replaces what
// was there. The list stays open, so several picks can follow one another.
void DeskSlipTest::picksJoinOrReplace() {
    Desk d;
    d.newSlip();
    for (const char *name : {"头痛", "发热", "咳嗽"})
        d.addTerm(QString::fromUtf8(name), QStringLiteral("x"), QStringLiteral("10"));
    for (const char *name : {"东门街", "西门街"})
        d.addTerm(QString::fromUtf8(name), QStringLiteral("x"), QStringLiteral("20"));
    d.addTerm(QStringLiteral("多饮水"), QStringLiteral("dys"), QStringLiteral("40"));

    control<QToolButton>(d.slip(), "BtnListZd")->click();
    // Three clicks, three terms in the order they were added, two full stops between them. The
    // first pick into an empty box gets none in front.
    for (int row : {0, 1, 2})
        d.clickRow(row);
    QCOMPARE(control<QLineEdit>(d.slip(), "zd")->text(), QStringLiteral("头痛.发热.咳嗽"));
    QVERIFY(d.pick().isVisible());

    type(control<QLineEdit>(d.slip(), "address"), QStringLiteral("旧址"));
    control<QToolButton>(d.slip(), "BtnListDz")->click();
    // 旧址 gives way to 东门街, and that in turn to 西门街, so only the last pick is left.
    d.clickRow(0);
    d.clickRow(1);
    QCOMPARE(control<QLineEdit>(d.slip(), "address")->text(), QStringLiteral("西门街"));

    // Text typed by hand is joined just like an earlier pick.
    type(control<QPlainTextEdit>(d.slip(), "Bz"), QStringLiteral("忌酒"));
    control<QToolButton>(d.slip(), "BtnListYz")->click();
    d.clickRow(0);
    QCOMPARE(control<QPlainTextEdit>(d.slip(), "Bz")->toPlainText(), QStringLiteral("忌酒.多饮水"));

    // A click below the last row of a short list picks nothing.
    QTableView *grid = control<QTableView>(d.pick(), "DbGList");
    // Five pixels above the lower edge of the viewport, where a list of one row has nothing but
    // empty space.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(10, grid->viewport()->height() - 5));
    QCOMPARE(control<QPlainTextEdit>(d.slip(), "Bz")->toPlainText(), QStringLiteral("忌酒.多饮水"));

    // By keys: Down from the filter box goes into the list, Enter picks.
    control<QLineEdit>(d.slip(), "zd")->clear();
    control<QToolButton>(d.slip(), "BtnListZd")->click();
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d.pick(), "EdtList"));
    // This Down only enters the list at its first row, 头痛. The next moves to the second, so Return
    // picks 发热.
    QTest::keyClick(control<QLineEdit>(d.pick(), "EdtList"), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(control<QLineEdit>(d.slip(), "zd")->text(), QStringLiteral("发热"));
    QVERIFY(d.pick().isVisible());
}

// The filter looks at the initials of the current kind, ignores case and takes what is typed
// literally.
void DeskSlipTest::filterByInitials() {
    Desk d;
    d.newSlip();
    d.addTerm(QStringLiteral("支气管炎"), QStringLiteral("zqgy"), QStringLiteral("10"));
    d.addTerm(QStringLiteral("肾结石"), QStringLiteral("sjs"), QStringLiteral("10"));
    d.addTerm(QStringLiteral("中山路"), QStringLiteral("zsl"), QStringLiteral("20"));
    d.addTerm(QStringLiteral("中暑"), QStringLiteral("zs"), QStringLiteral("10"));
    control<QToolButton>(d.slip(), "BtnListZd")->click();
    TermPickList &pick = d.pick();
    // Typed in capitals against initials stored in small letters. 中山路 has zsl and would fit too,
    // but it is of kind 20 and must not appear.
    type(control<QLineEdit>(pick, "EdtList"), QStringLiteral("ZS"));
    QCOMPARE(listed(pick), QStringList({QStringLiteral("中暑")}));
    // Wildcards typed into the box are plain text and never an error.
    for (const QString &odd : {QStringLiteral("%"), QStringLiteral("_'\\[")}) {
        control<QLineEdit>(pick, "EdtList")->clear();
        type(control<QLineEdit>(pick, "EdtList"), odd);
        QCOMPARE(listed(pick), QStringList());
    }
    QVERIFY(d.s.prompter.shown.isEmpty());
    control<QLineEdit>(pick, "EdtList")->clear();
    // Emptying the box brings back the three terms of kind 10 and not the address.
    QCOMPARE(listed(pick).size(), 3);

    // The box keeps its text when the list is opened again; the list shows all.
    type(control<QLineEdit>(pick, "EdtList"), QStringLiteral("s"));
    control<QToolButton>(d.slip(), "BtnListDz")->click();
    QCOMPARE(control<QLineEdit>(pick, "EdtList")->text(), QStringLiteral("s"));
    QCOMPARE(listed(pick), QStringList({QStringLiteral("中山路")}));
}

// What happens when a kind has no terms depends on whether the list is already showing. Terms
// exist here for 10 and 50, none for 30.
void DeskSlipTest::kindWithoutPhrases() {
    Desk d;
    d.newSlip();
    d.addTerm(QStringLiteral("感冒"), QStringLiteral("gm"), QStringLiteral("10"));
    d.addTerm(QStringLiteral("无"), QStringLiteral("w"), QStringLiteral("50"));

    // Hidden: nothing shows and nothing is said.
    control<QToolButton>(d.slip(), "BtnListA1")->click();
    QVERIFY(!d.pick().isVisible());
    QVERIFY(d.s.prompter.shown.isEmpty());

    // Open for another kind: it stays, empty, under its old title.
    control<QToolButton>(d.slip(), "BtnListZd")->click();
    control<QToolButton>(d.slip(), "BtnListA1")->click();
    QVERIFY(d.pick().isVisible());
    QCOMPARE(listed(d.pick()), QStringList());
    QCOMPARE(control<QTableView>(d.pick(), "DbGList")->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("诊断"));
    // The kind has moved on to 30 although the title still names the diagnosis: the title is not a
    // sign of which kind is current.
    QCOMPARE(control<QLineEdit>(d.pick(), "Flag1")->text(), QStringLiteral("30"));
    // The filter takes its kind from this box at the moment of typing, so writing 50 here is
    // enough to make it search the history terms.
    control<QLineEdit>(d.pick(), "Flag1")->setText(QStringLiteral("50"));
    type(control<QLineEdit>(d.pick(), "EdtList"), QStringLiteral("w"));
    QCOMPARE(listed(d.pick()), QStringList({QStringLiteral("无")}));
}

// Esc closes the list from wherever the focus is, and closing by Esc or by the button keeps what
// the list was set to.
void DeskSlipTest::escAndCloseHideThePickList() {
    Desk d;
    d.newSlip();
    d.addTerm(QStringLiteral("感冒"), QStringLiteral("gm"), QStringLiteral("10"));
    TermPickList &pick = d.pick();

    // Esc with nothing open changes nothing.
    type(control<QLineEdit>(d.slip(), "name1"), QStringLiteral("张"));
    QTest::keyClick(control<QLineEdit>(d.slip(), "name1"), Qt::Key_Escape);
    QVERIFY(!pick.isVisible());
    QCOMPARE(control<QLineEdit>(d.slip(), "name1")->text(), QStringLiteral("张"));

    // Two places in the slip, one in the list itself and one outside the slip. The casts give the
    // four pointers one common type for the loop.
    for (QWidget *from : {static_cast<QWidget *>(control<QTextEdit>(d.slip(), "Memo1")),
                          static_cast<QWidget *>(control<QLineEdit>(d.slip(), "name1")),
                          static_cast<QWidget *>(control<QLineEdit>(pick, "EdtList")),
                          static_cast<QWidget *>(d.w->sourceTabs())}) {
        control<QToolButton>(d.slip(), "BtnListZd")->click();
        QVERIFY(pick.isVisible());
        // Has to follow the opening, because opening the list takes the focus into its filter box.
        from->setFocus();
        // Goes to the widget that really holds the focus, which need not be the one asked: a
        // container may pass it on to a child.
        QTest::keyClick(d.focus(), Qt::Key_Escape);
        QVERIFY2(!pick.isVisible(), qPrintable(from->objectName()));
    }
    control<QToolButton>(d.slip(), "BtnListZd")->click();
    type(control<QLineEdit>(pick, "EdtList"), QStringLiteral("g"));
    QTest::mouseClick(control<QPushButton>(pick, "BtnExit2"), Qt::LeftButton);
    QVERIFY(!pick.isVisible());
    QCOMPARE(control<QPushButton>(pick, "BtnExit2")->text(), QStringLiteral("关闭"));
    // Kind and filter text outlive the closing; only the visibility changes.
    QCOMPARE(control<QLineEdit>(pick, "Flag1")->text(), QStringLiteral("10"));
    QCOMPARE(control<QLineEdit>(pick, "EdtList")->text(), QStringLiteral("g"));
}

// Saving closes the slip while the list is still open. The list vanishes with it and is there
// again, with its rows, when the next slip opens.
void DeskSlipTest::pickListSurvivesAHiddenSlip() {
    Desk d;
    d.newSlip();
    d.addTerm(QStringLiteral("感冒"), QStringLiteral("gm"), QStringLiteral("10"));
    d.fill();
    control<QToolButton>(d.slip(), "BtnListZd")->click();
    // No answers the question whether to add another prescription, so the slip closes after the
    // save.
    d.s.prompter.answers.enqueue(No);
    control<QAction>(*d.w, "NSave")->trigger();
    QVERIFY(!d.slip().isOpen());
    QVERIFY(!d.pick().isVisible());
    d.newSlip();
    QVERIFY(d.pick().isVisible());
    QCOMPARE(listed(d.pick()), QStringList({QStringLiteral("感冒")}));
}

// Follows one save the whole way: the question asked, the row stored, the list of earlier
// prescriptions and the fresh slip after answering Yes.
void DeskSlipTest::saveStoresTheSlipAndContinues() {
    Desk d;
    d.newSlip();
    d.fill();
    // The leading space must be gone from the stored text, which is checked below.
    type(control<QPlainTextEdit>(d.slip(), "Bz"), QStringLiteral(" 多饮水"));
    control<QCheckBox>(d.slip(), "CB1")->setChecked(true);
    QCOMPARE(control<DataGrid>(*d.w->sourceTabs(), "YF1")->model()->rowCount(), 0);
    // Queued beforehand, because trigger() returns only after the question has been answered.
    d.s.prompter.answers.enqueue(Yes);
    control<QAction>(*d.w, "BtnSave")->trigger();

    QCOMPARE(d.s.prompter.shown.size(), 1);
    const Message &m = d.s.prompter.shown[0];
    QCOMPARE(m.caption, QStringLiteral("询问"));
    QCOMPARE(m.icon, Icon::Question);
    QCOMPARE(m.text, QStringLiteral("顾客处方添加成功，继续添加吗？"));
    QCOMPARE(m.buttons, Buttons(Yes | No));

    Statement st = d.t.db().prepare(QStringLiteral("select * from cfb"));
    QVERIFY(st.next());
    QCOMPARE(st.text(QStringLiteral("姓名")), QStringLiteral("张三"));
    // Not an entry of the slip: it is derived from 张三 when saving.
    QCOMPARE(st.text(QStringLiteral("拼音")), QStringLiteral("zs"));
    QCOMPARE(st.text(QStringLiteral("性别")), QStringLiteral("女"));
    // The editor separates lines with \n, the database gets \r\n.
    QCOMPARE(st.text(QStringLiteral("处方")), QStringLiteral("阿莫西林\r\ntid"));
    QCOMPARE(st.text(QStringLiteral("备注")), QStringLiteral("多饮水"));
    QCOMPARE(st.text(QStringLiteral("医生")), QStringLiteral("张大夫"));
    QCOMPARE(st.text(QStringLiteral("机号")), QStringLiteral("03"));
    QCOMPARE(st.text(QStringLiteral("时间")), QStringLiteral("09:30:05"));
    // The fee is stored in ten-thousandths: 12.5 times 10000 is 125000. Comparing whole numbers
    // avoids rounding.
    QCOMPARE(st.value(QStringLiteral("收费")).toLongLong(), 125000);
    QVERIFY(!st.next());

    // The earlier prescriptions list the new row at once.
    QCOMPARE(control<DataGrid>(*d.w->sourceTabs(), "YF1")->model()->rowCount(), 1);

    // Continued: a fresh slip for the next patient, which needs new entries.
    QVERIFY(d.slip().isOpen());
    QVERIFY(control<QAction>(*d.w, "NSave")->isEnabled());
    QCOMPARE(control<QLineEdit>(d.slip(), "name1")->text(), QString());
    QCOMPARE(control<QTextEdit>(d.slip(), "Memo1")->toPlainText(), QString());
    QCOMPARE(d.focus(), control<QLineEdit>(d.slip(), "name1"));
    // The tick belongs to the desk's way of working rather than to one patient, so it carries over
    // to the next slip.
    QVERIFY(control<QCheckBox>(d.slip(), "CB1")->isChecked());
    // Saving the fresh slip at once is refused for lack of a patient, which proves that the
    // entries were really emptied and cannot be stored twice.
    control<QAction>(*d.w, "NSave")->trigger();
    QCOMPARE(d.s.prompter.shown.last().text, missingPatientText());
    QCOMPARE(d.rows(), 1);
}

// Answering No closes the slip, hides its shadow and switches off both save actions.
void DeskSlipTest::saveAndStop() {
    Desk d;
    d.newSlip();
    d.fill();
    d.s.prompter.answers.enqueue(No);
    control<QAction>(*d.w, "NSave")->trigger();
    QCOMPARE(d.rows(), 1);
    QVERIFY(!d.slip().isOpen());
    QVERIFY(d.w->slipShadow()->isHidden());
    QVERIFY(!control<QAction>(*d.w, "NSave")->isEnabled() && !control<QAction>(*d.w, "BtnSave")->isEnabled());
    // A second save cannot happen, even if asked for.
    control<QAction>(*d.w, "NSave")->trigger();
    // trigger() on a disabled action does nothing, so there is neither a second row nor a second
    // message.
    QCOMPARE(d.rows(), 1);
    QCOMPARE(d.s.prompter.shown.size(), 1);
}

// Alt+S belongs to the settings menu and to Save. Which one gets it depends on whether a slip is
// open.
void DeskSlipTest::saveFromTheKeyboard() {
    Desk d;
    // With the slip closed Alt+S opens the settings menu and saves nothing.
    QTest::keyClick(d.focus() ? d.focus() : d.w, Qt::Key_S, Qt::AltModifier);
    // The menu may appear only after some events have run, hence the waiting form of the check.
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    QCOMPARE(qobject_cast<QMenu *>(QApplication::activePopupWidget())->title(), QStringLiteral("设置(&S)"));
    // An open popup would catch the keys that follow.
    QApplication::activePopupWidget()->close();
    QCOMPARE(d.rows(), 0);

    // With the slip open the first Alt+S saves, and so does Ctrl+S.
    d.newSlip();
    d.fill();
    d.s.prompter.answers.enqueue(Yes);
    QTest::keyClick(d.focus(), Qt::Key_S, Qt::AltModifier);
    QCOMPARE(d.rows(), 1);
    QVERIFY(d.slip().isOpen());
    // Answering Yes has left an empty slip, so the same entries can be typed again without
    // doubling.
    d.fill();
    d.s.prompter.answers.enqueue(No);
    QTest::keyClick(d.focus(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(d.rows(), 2);
    QVERIFY(!d.slip().isOpen());
}

// Every key goes to whatever has the focus, as a receptionist who never
// reaches for the mouse would type it.
void DeskSlipTest::wholeSlipFromTheKeyboard() {
    Desk d;
    d.addTerm(QStringLiteral("东门街1号"), QStringLiteral("dmj1h"), QStringLiteral("20"));
    d.addTerm(QStringLiteral("西门街"), QStringLiteral("xmj"), QStringLiteral("20"));
    d.addTerm(QStringLiteral("感冒"), QStringLiteral("gm"), QStringLiteral("10"));
    d.addTerm(QStringLiteral("发热"), QStringLiteral("fr"), QStringLiteral("10"));
    // Asks for the focus anew with each key, so a wrong jump sends the rest of the slip into the
    // wrong boxes and the checks on the stored row fail.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(d.focus(), key, modifiers);
    };
    auto typeHere = [&](const QString &text) { type(d.focus(), text); };

    QTest::keyClick(d.focus() ? d.focus() : d.w, Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(d.slip().isOpen()); // the tool button shows itself pressed first
    QCOMPARE(d.focusName(), u"name1"_s);
    typeHere(QStringLiteral("张三"));
    press(Qt::Key_Return);
    // Moves the sex on by one entry, to the one stored as 女 below.
    press(Qt::Key_Down); // 女
    press(Qt::Key_Return);
    typeHere(QStringLiteral("35"));
    press(Qt::Key_Return);
    press(Qt::Key_Return); // today's date stays
    typeHere(QStringLiteral("13800001111"));
    press(Qt::Key_Return);

    // F2 opens the field's list; Down, Enter picks; Esc goes back to the field.
    QCOMPARE(d.focusName(), u"address"_s);
    press(Qt::Key_F2);
    QVERIFY(d.pick().isVisible());
    QCOMPARE(d.focusName(), u"EdtList"_s);
    // Narrows the list to 东门街1号 with its dmj1h; 西门街 has xmj and drops out. Down then enters the
    // list and Return picks the row that is left.
    typeHere(QStringLiteral("d"));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    QVERIFY(!d.pick().isVisible());
    QCOMPARE(d.focusName(), u"address"_s);
    // Three Returns lead from the address through symptoms and history, both left empty, to the
    // diagnosis.
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    press(Qt::Key_Return);

    // Alt+Down does the same; two picks in a row.
    QCOMPARE(d.focusName(), u"zd"_s);
    press(Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(d.focusName(), u"EdtList"_s);
    // The d from the address is still in the filter box but does not narrow this list. Down and
    // Return pick 感冒; the focus stays in the list, so the next pair reaches 发热, and the two are
    // joined as 感冒.发热.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    QCOMPARE(d.focusName(), u"zd"_s);
    press(Qt::Key_Return);

    QCOMPARE(d.focusName(), u"Memo1"_s);
    typeHere(QStringLiteral("阿莫西林"));
    // Plain Tab is text here and ends up in the stored prescription; the Tab with Ctrl further
    // down is the way out.
    press(Qt::Key_Tab);
    typeHere(QStringLiteral("tid"));
    press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(d.focusName(), u"Bz"_s);
    typeHere(QStringLiteral("多饮水"));
    press(Qt::Key_Tab);
    QCOMPARE(d.focusName(), u"Price"_s);
    typeHere(QStringLiteral("12.5"));
    press(Qt::Key_Return);
    QCOMPARE(d.focusName(), u"Doctor"_s);
    d.s.prompter.answers.enqueue(No);
    // Pressed in the doctor's box, which shows that saving does not depend on where the focus is.
    press(Qt::Key_S, Qt::AltModifier);

    // A single message, so no check, caution or error came up along the way.
    QCOMPARE(d.s.prompter.shown.size(), 1);
    QCOMPARE(d.s.prompter.shown[0].text, QStringLiteral("顾客处方添加成功，继续添加吗？"));
    Statement st = d.t.db().prepare(QStringLiteral("select * from cfb"));
    QVERIFY(st.next());
    QCOMPARE(st.text(QStringLiteral("姓名")), QStringLiteral("张三"));
    QCOMPARE(st.text(QStringLiteral("性别")), QStringLiteral("女"));
    QCOMPARE(st.text(QStringLiteral("年龄")), QStringLiteral("35"));
    QCOMPARE(st.text(QStringLiteral("电话")), QStringLiteral("13800001111"));
    QCOMPARE(st.text(QStringLiteral("住址")), QStringLiteral("东门街1号"));
    QCOMPARE(st.text(QStringLiteral("诊断")), QStringLiteral("感冒.发热"));
    QCOMPARE(st.text(QStringLiteral("处方")), QStringLiteral("阿莫西林\ttid"));
    QCOMPARE(st.text(QStringLiteral("备注")), QStringLiteral("多饮水"));
    QCOMPARE(st.text(QStringLiteral("医生")), QStringLiteral("张大夫"));
    QCOMPARE(st.value(QStringLiteral("收费")).toLongLong(), 125000);
    QVERIFY(!st.next());
}

// Names the field to empty, the fee to type, the message expected and the field that must get the
// focus.
void DeskSlipTest::failedChecksKeepTheSlip_data() {
    QTest::addColumn<QString>("emptied");
    QTest::addColumn<QString>("typedFee");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Diagnosis and age share the message about the patient, and both send the focus to the name,
    // not to the field that is missing.
    QTest::newRow("diagnosis goes to the name") << u"zd"_s << u"12.5"_s << missingPatientText() << u"name1"_s;
    QTest::newRow("age") << u"Old"_s << u"12.5"_s << missingPatientText() << u"name1"_s;
    QTest::newRow("prescription") << u"Memo1"_s << u"12.5"_s << missingPrescriptionText() << u"Memo1"_s;
    QTest::newRow("fee") << u"Price"_s << u""_s << missingFeeText() << u"Price"_s;
    QTest::newRow("doctor") << u"Doctor"_s << u"12.5"_s << missingDoctorText() << u"Doctor"_s;
    // The box lets these characters in one by one, so it is left to Save to notice that they do
    // not make a number.
    QTest::newRow("fee with two points") << u""_s << u"1.2.3"_s << badFeeNumberText() << u"Price"_s;
    QTest::newRow("fee of a minus sign") << u""_s << u"-"_s << badFeeNumberText() << u"Price"_s;
}

// A refused save gives one message, puts the focus where the entry is needed, writes no row and
// leaves the texts alone.
void DeskSlipTest::failedChecksKeepTheSlip() {
    QFETCH(QString, emptied);
    QFETCH(QString, typedFee);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Desk d;
    d.newSlip();
    d.fill();
    control<QLineEdit>(d.slip(), "Price")->clear();
    type(control<QLineEdit>(d.slip(), "Price"), typedFee);
    if (auto *line = d.slip().findChild<QLineEdit *>(emptied))
        line->clear();
    else if (emptied == QLatin1String("Memo1"))
        control<QTextEdit>(d.slip(), "Memo1")->clear();
    // No row expects the focus here, so finding it in the right field proves that the check moved
    // it.
    control<QLineEdit>(d.slip(), "Tel1")->setFocus();
    const SlipText before = d.slip().text();

    control<QAction>(*d.w, "NSave")->trigger();
    QCOMPARE(d.s.prompter.texts(), QStringList({message}));
    QCOMPARE(d.focusName(), focus);
    QCOMPARE(d.rows(), 0);
    QVERIFY(d.slip().isOpen() && control<QAction>(*d.w, "NSave")->isEnabled());
    const SlipText after = d.slip().text();
    QCOMPARE(after.name, before.name);
    QCOMPARE(after.fee, before.fee);
    QCOMPARE(after.prescription, before.prescription);
    QCOMPARE(after.diagnosis, before.diagnosis);
}

// Saving and carrying on are checked separately. With qx1 withdrawn the row is still stored, but
// the fresh slip that Yes asks for is refused.
void DeskSlipTest::continueRefusedKeepsTheSavedSlip() {
    Desk d(QList<int>{1, 2});
    d.newSlip();
    d.fill();
    // Done after New, which needs this permission itself, and before Save, so the refusal falls on
    // the second New alone.
    d.t.db().exec(QStringLiteral("update manager set qx1=0 where 用户名='李医生'"));
    d.s.prompter.answers.enqueue(Yes);
    control<QAction>(*d.w, "NSave")->trigger();
    QCOMPARE(d.rows(), 1);
    QCOMPARE(d.s.prompter.shown.last().text,
             QStringLiteral("你没有进行此操作的权限,权限标识01,请与管理员联系 ！"));
    // The slip stays open with its texts and Save stays on, although the row is already in the
    // database.
    QVERIFY(d.slip().isOpen() && control<QAction>(*d.w, "NSave")->isEnabled());
    QCOMPARE(control<QLineEdit>(d.slip(), "name1")->text(), QStringLiteral("张三"));
}

void DeskSlipTest::databaseErrorKeepsTheSlipOpen() {
    // The trigger below uses raise(abort), which is SQLite's own way of failing a statement, so a
    // server database cannot run this test.
    if (testsRunOnServer())
        QSKIP("a fault of the database file's engine");
    Desk d;
    d.newSlip();
    d.fill();
    // Created once the slip is filled. It makes the insert into cfb fail with a text that can be
    // recognised in the message.
    d.t.db().exec(QStringLiteral(
        "create trigger full before insert on cfb begin select raise(abort, '磁盘已满'); end"));
    control<QAction>(*d.w, "NSave")->trigger();
    // The error is the only message: the question about adding another must not follow a failed
    // save.
    QCOMPARE(d.s.prompter.shown.size(), 1);
    QVERIFY(d.s.prompter.shown[0].text.contains(QStringLiteral("磁盘已满")));
    QCOMPARE(d.rows(), 0);
    QVERIFY(d.slip().isOpen());
    QCOMPARE(control<QLineEdit>(d.slip(), "zd")->text(), QStringLiteral("感冒"));
}

// Printing passes the slip's values to the viewer under the names the template uses. It needs an
// open slip but neither a save nor a question.
void DeskSlipTest::printHandsTheSlipToTheTemplate() {
    Desk d;
    // Unlike Save, printing stays enabled with the slip closed and answers with a message instead.
    QVERIFY(control<QAction>(*d.w, "NPrint")->isEnabled() && control<QAction>(*d.w, "BtnPrint")->isEnabled());
    control<QAction>(*d.w, "BtnPrint")->trigger();
    QCOMPARE(d.s.prompter.texts(), QStringList({slipClosedText()}));
    QVERIFY(d.viewer.shown.isEmpty());

    d.newSlip();
    d.fill();
    control<QAction>(*d.w, "NPrint")->trigger();
    control<QAction>(*d.w, "BtnPrint")->trigger();
    // Still the one message from before: both print actions went through silently.
    QCOMPARE(d.s.prompter.texts(), QStringList({slipClosedText()}));
    QCOMPARE(d.viewer.shown.size(), 2);
    const QHash<QString, QString> &v = d.viewer.shown[0];
    QCOMPARE(v.value(QStringLiteral("name")), QStringLiteral("张三"));
    QCOMPARE(v.value(QStringLiteral("sex")), QStringLiteral("女"));
    QCOMPARE(v.value(QStringLiteral("old")), QStringLiteral("35"));
    QCOMPARE(v.value(QStringLiteral("cfdate")), QStringLiteral("2024-03-15"));
    QCOMPARE(v.value(QStringLiteral("bzlx")), QStringLiteral("感冒"));
    QCOMPARE(v.value(QStringLiteral("address")), QStringLiteral("东门街1号"));
    QCOMPARE(v.value(QStringLiteral("doctor")), QStringLiteral("张大夫"));
    // The amount gets its currency sign and two decimals, so the 12.5 typed becomes ￥12.50.
    QCOMPARE(v.value(QStringLiteral("hjje")), QStringLiteral("￥12.50"));
    QCOMPARE(v.value(QStringLiteral("cf")), QStringLiteral("阿莫西林\ntid"));
    // Printing does not store the slip and does not close it.
    QCOMPARE(d.rows(), 0);
    QVERIFY(d.slip().isOpen());
}

namespace {

// Rp of a slip with a 十八反 pair, replacing what fill() typed.
void typePair(Desk &d) {
    // Typing adds to what is there, so the drugs from fill() have to go first, or they would be
    // part of what is checked.
    control<QTextEdit>(d.slip(), "Memo1")->clear();
    type(control<QTextEdit>(d.slip(), "Memo1"), QStringLiteral("甘草6g 海藻10g"));
}

// Gives each row of yytxjl as one line, its fields joined with |. A null number turns into an
// empty string, so a row without a 处方序号 begins with the bar.
QStringList overrides(Database &db) {
    QStringList out;
    Statement st =
        db.prepare(QStringLiteral("select 处方序号, 操作, 用户, 日期, 时间, 机号, 提醒 from yytxjl"));
    while (st.next()) {
        QStringList fields;
        // The 7 is the number of columns in the select above; the two must change together.
        for (int i = 0; i < 7; ++i)
            fields << st.value(i).toString();
        out << fields.join(u'|');
    }
    return out;
}

} // namespace

// The line below the prescription is worked out anew while typing. It appears with the first
// caution, takes its room from the prescription box and gives it back when the last caution is
// gone.
void DeskSlipTest::cautionLineFollowsTheSlip() {
    Desk d;
    d.newSlip();
    QVERIFY(control<QLabel>(d.slip(), "LbCautions")->isHidden());
    type(control<QTextEdit>(d.slip(), "Memo1"), QStringLiteral("甘草6g 海藻10g 芫花3g"));
    QVERIFY(control<QLabel>(d.slip(), "LbCautions")->isVisible());
    // 甘草 clashes with both of the others, which makes two entries separated by ；. 海藻 and 芫花 do not
    // form a pair.
    const QString line = QStringLiteral("十八反：甘草—海藻；十八反：甘草—芫花");
    QCOMPARE(control<QLabel>(d.slip(), "LbCautions")->toolTip(), line);
    QCOMPARE(control<QLabel>(d.slip(), "LbCautions")->text(), line);
    // A history typed after the drugs counts at once.
    type(control<QLineEdit>(d.slip(), "Jws1"), QStringLiteral("对磺胺类过敏"));
    // Adds a drug that falls under the allergy just typed. The drug is named without the 片 it was
    // typed with.
    type(control<QTextEdit>(d.slip(), "Memo1"), QStringLiteral(" 复方新诺明片"));
    QVERIFY(control<QLabel>(d.slip(), "LbCautions")
                ->toolTip()
                .endsWith(QStringLiteral("过敏：复方新诺明（既往史：磺胺类过敏）")));
    QVERIFY(control<QTextEdit>(d.slip(), "Memo1")->height() < SlipPanel::kMemoHeight);
    control<QTextEdit>(d.slip(), "Memo1")->clear();
    QVERIFY(control<QLabel>(d.slip(), "LbCautions")->isHidden());
    QCOMPARE(control<QTextEdit>(d.slip(), "Memo1")->height(), SlipPanel::kMemoHeight);
    // Cautions while typing show in the line alone; questions are kept for saving and printing.
    QVERIFY(d.s.prompter.shown.isEmpty());
}

void DeskSlipTest::anAllergyOfAnEarlierVisitCounts() {
    Desk d;
    // Two earlier patients of the same name with different telephones and different allergies. The
    // first has the telephone that fill() types.
    d.t.db().exec(QStringLiteral("insert into cfb (姓名, 电话, 既往史, 处方) values "
                                 "('张三', '13800001111', '青霉素过敏', '金银花'), "
                                 "('张三', '13900000000', '头孢过敏', '金银花')"));
    d.newSlip();
    d.fill();
    QTest::keyClick(control<QTextEdit>(d.slip(), "Memo1"), Qt::Key_Return);
    // Would set off the other 张三's 头孢过敏, so its absence from the line shows that those visits were
    // left out.
    type(control<QTextEdit>(d.slip(), "Memo1"), QStringLiteral("头孢克肟"));
    // The same name and telephone only: the other 张三's allergy is not this patient's.
    QCOMPARE(control<QLabel>(d.slip(), "LbCautions")->toolTip(),
             QStringLiteral("过敏：阿莫西林（既往史：青霉素过敏）"));
    // Without a telephone a namesake's visits are not taken for the patient's.
    control<QLineEdit>(d.slip(), "Tel1")->clear();
    QVERIFY(control<QLabel>(d.slip(), "LbCautions")->isHidden());
}

// A rule stored while a slip is open takes effect with the next New, without a new login.
void DeskSlipTest::aRuleAddedCountsOnTheNextSlip() {
    Desk d;
    d.newSlip();
    type(control<QTextEdit>(d.slip(), "Memo1"), QStringLiteral("关木通3g"));
    QVERIFY(control<QLabel>(d.slip(), "LbCautions")->isHidden());
    // With just one drug given, the rule concerns that drug alone, and its caution names no
    // partner.
    CautionRuleRow own;
    own.kind = QStringLiteral("自定义");
    own.drugA = QStringLiteral("关木通");
    insertCautionRule(d.t.db(), own);
    // Pressed on the open slip. It empties the prescription, so the same drug is typed once more,
    // now under the new rule.
    d.newSlip();
    type(control<QTextEdit>(d.slip(), "Memo1"), QStringLiteral("关木通3g"));
    QCOMPARE(control<QLabel>(d.slip(), "LbCautions")->toolTip(), QStringLiteral("自定义：关木通"));
}

void DeskSlipTest::saveAsksOnceOverCautions_data() {
    QTest::addColumn<bool>("goOn");
    QTest::newRow("返回修改") << false;
    QTest::newRow("仍然保存") << true;
}

// A caution puts a question before the save. Going back stores nothing and logs nothing; going on
// stores the slip and records who passed which caution.
void DeskSlipTest::saveAsksOnceOverCautions() {
    QFETCH(bool, goOn);
    Desk d;
    d.newSlip();
    d.fill();
    typePair(d);
    // The first answer is for the caution, the second for the question after a successful save.
    // When going back, the second is left in the queue.
    d.s.prompter.answers.enqueue(goOn ? Yes : No);
    d.s.prompter.answers.enqueue(No);
    control<QAction>(*d.w, "NSave")->trigger();

    const Message &question = d.s.prompter.shown[0];
    QCOMPARE(question.caption, QStringLiteral("提醒"));
    QCOMPARE(question.icon, Icon::Warning);
    // The question adds the reason in brackets, which the line on the slip and the record in
    // yytxjl leave out.
    QVERIFY2(question.text.contains(QStringLiteral("十八反：甘草—海藻（十八反：两药不宜同用）")),
             qPrintable(question.text));
    QCOMPARE(question.buttons, Buttons(Yes | No));
    // The harmless answer is the default, so a hasty Enter leads back to the slip.
    QCOMPARE(question.defaultButton, No);
    QCOMPARE(question.yesText, QStringLiteral("仍然保存"));
    QCOMPARE(question.noText, QStringLiteral("返回修改"));
    if (!goOn) {
        QCOMPARE(d.s.prompter.shown.size(), 1);
        QCOMPARE(d.rows(), 0);
        QVERIFY(d.slip().isOpen());
        // Going back puts the cursor where the drugs can be changed.
        QCOMPARE(d.focus(), control<QTextEdit>(d.slip(), "Memo1"));
        QCOMPARE(overrides(d.t.db()), QStringList());
        return;
    }
    QCOMPARE(d.s.prompter.shown.size(), 2);
    QCOMPARE(d.s.prompter.shown[1].text, QStringLiteral("顾客处方添加成功，继续添加吗？"));
    // The number the database gave the slip just saved. The record must carry it, so it can be
    // written only once that number is known.
    const qint64 key = d.t.db().scalar(QStringLiteral("select max(序号) from cfb")).toLongLong();
    QCOMPARE(overrides(d.t.db()),
             QStringList{QString::number(key) + QStringLiteral("|保存|") + d.w->userName() +
                         QStringLiteral("|2024-03-15|09:30:05|03|十八反：甘草—海藻")});
    // The log says who went on, for which slip, past which caution.
    test::verifyLogged(d.t.db(), audit_action::PastCaution, QStringLiteral("yytxjl"),
                       {QStringLiteral("处方 %1仍然保存").arg(key), QStringLiteral("十八反：甘草—海藻")});
    test::verifyLogged(d.t.db(), audit_action::SavedPrescription, QStringLiteral("cfb"), {}, 1);
}

// Printing asks in the same way as saving, with its own wording on the button, and records the
// decision under 打印.
void DeskSlipTest::printAsksOnceOverCautions() {
    Desk d;
    d.newSlip();
    d.fill();
    typePair(d);
    d.s.prompter.answers.enqueue(No);
    control<QAction>(*d.w, "NPrint")->trigger();
    QCOMPARE(d.s.prompter.shown.size(), 1);
    QCOMPARE(d.s.prompter.shown[0].yesText, QStringLiteral("仍然打印"));
    // Going back prints nothing and leaves no record, so the next print asks again and needs an
    // answer of its own.
    QVERIFY(d.viewer.shown.isEmpty());
    QCOMPARE(overrides(d.t.db()), QStringList());

    d.s.prompter.answers.enqueue(Yes);
    control<QAction>(*d.w, "NPrint")->trigger();
    QCOMPARE(d.viewer.shown.size(), 1);
    // An unsaved slip has no 序号 yet.
    QCOMPARE(overrides(d.t.db()), QStringList{QStringLiteral("|打印|") + d.w->userName() +
                                              QStringLiteral("|2024-03-15|09:30:05|03|十八反：甘草—海藻")});
}

// A reminder appears in the line like a caution but does not hold up the save and is not recorded.
void DeskSlipTest::aReminderAsksNothing() {
    Desk d;
    d.newSlip();
    d.fill();
    // Goes behind tid in the second line. The reminder also needs the 女 and the 35 that fill() has
    // entered.
    type(control<QTextEdit>(d.slip(), "Memo1"), QStringLiteral(" 桃仁10g"));
    QCOMPARE(control<QLabel>(d.slip(), "LbCautions")->toolTip(),
             QStringLiteral("妊娠提醒：桃仁（育龄女性，请确认是否妊娠）"));
    // One answer is enough: it goes to the question after the save, since nothing is asked before
    // it.
    d.s.prompter.answers.enqueue(No);
    control<QAction>(*d.w, "NSave")->trigger();
    QCOMPARE(d.s.prompter.texts(), QStringList{QStringLiteral("顾客处方添加成功，继续添加吗？")});
    control<QAction>(*d.w, "NPrint")->trigger();
    QCOMPARE(overrides(d.t.db()), QStringList());
}

// Supplies main() with a QApplication and runs the private slots. The .moc include below is needed
// because the class with Q_OBJECT is defined in a .cpp file and not in a header.
QTEST_MAIN(DeskSlipTest)
#include "test_desk_slip.moc"
