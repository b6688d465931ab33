// Administration's windows: the settings dialog, the users editor and the
// screen lock, opened from the desk as a user would open them.
#include "admin/ui/audit_log_window.h"
#include "admin/ui/lock_window.h"
#include "admin/ui/print_settings_dialog.h"
#include "admin/ui/settings_dialog.h"
#include "admin/ui/template_designer.h"
#include "admin/ui/users_dialog.h"
#include "app/passwords.h"
#include "app/session.h"
#include "desk/ui/desk_window.h"
#include "desk/ui/slip_panel.h"
#include "desk/ui/source_tabs.h"
#include "platform/program_folder.h"
#include "program/program.h"
#include "store/audited_rows.h"
#include "store/options.h"
#include "store/prescriptions.h"
#include "store/user_rows.h"
#include "support/audit_check.h"
#include "support/controls.h"
#include "support/fixtures.h"
#include "support/login_steps.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// The capital P matters: enterFromAnyControlChecksThePassword types the same word with a small p
// and expects a refusal, so the check has to tell upper from lower case.
const QString kDoctorPassword = QStringLiteral("Pa55word");

// A desk on screen with a user logged in: the administrator, or 李 (number
// 002) holding the given permissions.
struct Desk {
    // Member order is lifetime order. The session is built on the database and the services, and
    // the program on the session, so destruction in reverse takes the program down first and the
    // database last. The desk pointer owns nothing; it points into the program.
    TestDatabase t;
    TestServices s;
    std::unique_ptr<Session> session;
    std::unique_ptr<Program> program;
    DeskWindow *desk = nullptr;

    // No argument means the administrator. An empty list is not the same thing: it still adds 李
    // and logs that user in, only without permissions.
    explicit Desk(std::optional<QList<int>> doctorPermissions = std::nullopt) {
        if (doctorPermissions) {
            t.addUser(QStringLiteral("002"), QStringLiteral("李"), storePassword(kDoctorPassword),
                      *doctorPermissions);
            // The login step has to be queued before start() is called below, because start() is
            // what brings up the login that consumes it. A step queued later would be left for
            // some other window.
            s.dialogs.steps.enqueue(logIn(kDoctorPassword, 1));
        } else {
            s.dialogs.steps.enqueue(logIn(kAdminPassword));
        }
        session = std::make_unique<Session>(t.db(), s.services());
        program = std::make_unique<Program>(*session);
        desk = &program->desk();
        // qFatal ends the whole run. A QVERIFY here would merely return from the constructor, and
        // the calling test would carry on with a desk that nobody is logged in to.
        if (!program->start())
            qFatal("the user could not log in");
        desk->show();
    }
    // Runs the step on the next modal window the desk shows.
    void then(std::function<void(QDialog &)> step) { s.dialogs.steps.enqueue(std::move(step)); }
};

// Focus checks and typed keys mean something only in the active window, and activation arrives
// asynchronously. The wait gives up after its timeout and returns false, so callers wrap the call
// in QVERIFY.
bool active(QWidget &w) {
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

// Qt Test runs the private slots one by one in the order declared here. The class has no fields:
// each test builds its own database, services and session, so a test can be run alone or moved
// without upsetting the others.
class AdminWindowsTest : public QObject {
    Q_OBJECT

  private slots:
    void settingsDialogLooksAsItShould();
    void settingsSaveReachesTheDeskAtOnce();
    void settingsTemplateChooserAndEnter();
    void settingsNeedTheirPermission();
    void printSettingsSaveAndTryTheTestPage();
    void templateDesignerPlacesFieldsAndSaves();

    void usersEditorListsAndShows();
    void usersEditorAddsThroughItsPanel();
    void usersEditorEditsAndRefusesTheAdministrator();
    void clearedPermissionIsRefusedAtOnce();

    void lockWindowCoversTheScreen();
    // A slot ending in _data is not run as a test itself. It supplies the rows, and
    // panelIsCentred() then runs once per row.
    void panelIsCentred_data();
    void panelIsCentred();
    void lockClockTicks();
    void enterFromAnyControlChecksThePassword();
    void lockIgnoresClosingKeys();
    void lockBlocksTheDeskAndUnlocksIt();
    void auditLogListsFiltersAndExports();
    void auditLogNeedsTheAdministratorsPermission();
    void lockEndsTheProgramWithoutTheDesksQuestion();
};

// The option row is written before the Session is built, so the dialog opens with these values. A
// test that changes the row under a living session has to call reloadOptions(), as
// settingsSaveReachesTheDeskAtOnce does.
void AdminWindowsTest::settingsDialogLooksAsItShould() {
    TestDatabase t;
    t.db().exec(QStringLiteral(
        "update Tboption set 名称='仁和诊所', 标题='仁和处方笺', 机号='02', 医生='张', 字符1='/t/a.rmf'"));
    TestServices s;
    Session session(t.db(), s.services());
    SettingsDialog d(session);
    QCOMPARE(d.windowTitle(), QStringLiteral("综合设置"));
    QCOMPARE(control<QLineEdit>(d, "Mc")->text(), QStringLiteral("仁和诊所"));
    QCOMPARE(control<QLineEdit>(d, "Bt")->text(), QStringLiteral("仁和处方笺"));
    QCOMPARE(control<QLineEdit>(d, "EdtJh")->text(), QStringLiteral("02"));
    QCOMPARE(control<QLineEdit>(d, "Doctor1")->text(), QStringLiteral("张"));
    QCOMPARE(control<QLineEdit>(d, "EdtPath")->text(), QStringLiteral("/t/a.rmf"));
    QVERIFY(control<QLineEdit>(d, "EdtPath")->isReadOnly());
    // focusPolicy is a set of bits, hence the mask. The path box may take focus in other ways but
    // not by Tab, which is what lets Enter skip it in settingsTemplateChooserAndEnter.
    QVERIFY(!(control<QLineEdit>(d, "EdtPath")->focusPolicy() & Qt::TabFocus));
    QCOMPARE(control<QToolButton>(d, "OpenPathF")->toolTip(), QStringLiteral("打开处方笺模板路径"));
    QCOMPARE(control<QToolButton>(d, "SpeedButton1")->toolTip(), QStringLiteral("清除处方笺模板路径"));
    QCOMPARE(control<QPushButton>(d, "BtnSave")->text(), QStringLiteral("保存(&S)"));
    QCOMPARE(control<QPushButton>(d, "BtnExit")->text(), QStringLiteral("返回(&X)"));
    // The label holds one text with hard line breaks and leading spaces as indentation, so both
    // are compared exactly. Of the nine lines, index 4 is the blank one between paragraphs.
    const QStringList lines = control<QLabel>(d, "Label1")->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[2],
             QStringLiteral("        更改。然后可以通过\"选项\"菜单中的“导入处方数据”功能将其它电脑中"));
    QCOMPARE(lines[4], QString());
    QCOMPARE(lines[8], QStringLiteral("          医师。否则，以登录者作为医师。"));
    QCOMPARE(control<QLabel>(d, "Label1")->palette().color(QPalette::WindowText), QColor(Qt::red));
    // 50 bytes: 25 Chinese characters and no more.
    control<QLineEdit>(d, "Mc")->clear();
    // insert() is subject to the box's input limits, like typing. At 2 bytes a character, 25 of
    // them fill the 50 bytes; the 26th would make 52 and is dropped.
    for (int i = 0; i < 26; ++i)
        control<QLineEdit>(d, "Mc")->insert(QStringLiteral("中"));
    QCOMPARE(control<QLineEdit>(d, "Mc")->text().size(), 25);
}

// The step is queued first and runs while trigger() has the dialog open, so everything after
// trigger() looks at the state the dialog left behind. The point is that the desk shows the new
// values without a restart or a second login.
void AdminWindowsTest::settingsSaveReachesTheDeskAtOnce() {
    Desk desk;
    desk.t.db().exec(QStringLiteral("update Tboption set 名称='旧名', 医生='张'"));
    // The desk was built before the update above, so its session still holds the earlier options
    // and must read them again before the dialog opens.
    desk.session->reloadOptions();
    const QString caption = desk.desk->windowTitle();
    desk.then([](QDialog &dialog) {
        // The cast is unchecked: the step receives whatever modal window comes next. The name
        // compared with seen.last() after the trigger confirms that it was the settings dialog.
        auto &d = static_cast<SettingsDialog &>(dialog);
        QVERIFY(active(d));
        // All three required fields empty: only the first is named.
        for (QLineEdit *e :
             {control<QLineEdit>(d, "Mc"), control<QLineEdit>(d, "Bt"), control<QLineEdit>(d, "EdtJh")})
            e->clear();
        // Focus is parked on another box first. click() does not move the focus by itself, so
        // finding it on Mc afterwards shows that the refused save put it there.
        control<QLineEdit>(d, "Doctor1")->setFocus();
        control<QPushButton>(d, "BtnSave")->click();
        QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, "Mc"));
        // The stray spaces are deliberate. The desk is expected to show the text as typed, while
        // the values read back from the database come without them: "07 " on the desk, "07" in the
        // options.
        control<QLineEdit>(d, "Mc")->setText(QStringLiteral(" 新名 "));
        control<QLineEdit>(d, "Bt")->setText(QStringLiteral(" 新标题 "));
        control<QLineEdit>(d, "EdtJh")->setText(QStringLiteral("07 "));
        control<QLineEdit>(d, "Doctor1")->clear();
        control<QPushButton>(d, "BtnSave")->click();
        QVERIFY(d.isVisible()); // the dialog stays open
    });
    // trigger() does not return until the dialog's step is done, so no waiting is needed before
    // the checks.
    desk.program->command("NJBSet")->trigger();
    QCOMPARE(desk.s.dialogs.seen.last(), QStringLiteral("TFrmset"));
    // Exactly two messages: one for the save with three empty boxes, one for the save that worked.
    // A prompt for each empty box would make this list longer.
    QCOMPARE(desk.s.prompter.texts(),
             QStringList({QStringLiteral("请输入诊所名称 ！"), QStringLiteral("综合设置保存成功 ！")}));
    QCOMPARE(control<QLabel>(*desk.desk->slip(), "LBbt")->text(), QStringLiteral(" 新标题 "));
    QCOMPARE(control<QLineEdit>(*desk.desk->slip(), "Doctor")->text(), QString());
    QCOMPARE(desk.desk->machineNo(), QStringLiteral("07 "));
    // The caption was taken before the dialog opened. Saving a new clinic name and slip title must
    // leave the window's own title alone.
    QCOMPARE(desk.desk->windowTitle(), caption);
    QCOMPARE(readOptions(desk.t.db()).machineNo, QStringLiteral("07"));
    QCOMPARE(readOptions(desk.t.db()).clinicName, QStringLiteral("新名"));
}

// The file chooser is replaced by a queue: each click on OpenPathF takes the next answer and
// records what it was asked for. Answers must therefore be queued before the click.
void AdminWindowsTest::settingsTemplateChooserAndEnter() {
    TestDatabase t;
    t.db().exec(QStringLiteral("update Tboption set 字符1='/t/a.rmf'"));
    TestServices s;
    Session session(t.db(), s.services());
    SettingsDialog d(session);
    d.show();
    QVERIFY(active(d));

    s.files.answers.enqueue(QString()); // cancelled
    control<QToolButton>(d, "OpenPathF")->click();
    QCOMPARE(control<QLineEdit>(d, "EdtPath")->text(), QStringLiteral("/t/a.rmf"));
    // One click, one question. The chooser gets no starting folder, even though the box already
    // holds a path.
    QCOMPARE(s.files.asked.size(), 1);
    QCOMPARE(s.files.asked[0].caption, QStringLiteral("选择处方笺打印模板文件"));
    QCOMPARE(s.files.asked[0].filter, QStringLiteral("处方笺打印模板(*.rmf)"));
    QCOMPARE(s.files.asked[0].dir, QString());
    // Chinese characters and a space in the path must reach the box unchanged.
    s.files.answers.enqueue(QStringLiteral("/模板/新 slip.rmf"));
    control<QToolButton>(d, "OpenPathF")->click();
    QCOMPARE(control<QLineEdit>(d, "EdtPath")->text(), QStringLiteral("/模板/新 slip.rmf"));
    // Only Save stores the path.
    QCOMPARE(readOptions(t.db()).templatePath, QStringLiteral("/t/a.rmf"));
    control<QToolButton>(d, "SpeedButton1")->click();
    QCOMPARE(control<QLineEdit>(d, "EdtPath")->text(), QString());

    // Enter moves on like Tab, past the read-only path, and never saves.
    control<QLineEdit>(d, "Mc")->setFocus();
    QTest::keyClick(control<QLineEdit>(d, "Mc"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, "Bt"));
    control<QLineEdit>(d, "Doctor1")->setFocus();
    QTest::keyClick(control<QLineEdit>(d, "Doctor1"), Qt::Key_Return);
    // The check does not fix which control comes after Doctor1. It demands that the focus moved
    // and did not land on the read-only path box.
    QVERIFY(QApplication::focusWidget() != control<QLineEdit>(d, "Doctor1"));
    QVERIFY(QApplication::focusWidget() != control<QLineEdit>(d, "EdtPath"));
    QVERIFY(d.isVisible());
    // Any save would have left a message here, either the success text or a complaint about an
    // empty box, so an empty list shows that Enter did not press the save button.
    QVERIFY(s.prompter.shown.isEmpty());

    // 返回 stores nothing.
    control<QPushButton>(d, "BtnExit")->click();
    // The box was emptied with SpeedButton1 above, so there is a pending change to lose. Leaving
    // by BtnExit counts as rejected, and the stored path stays as it was.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(readOptions(t.db()).templatePath, QStringLiteral("/t/a.rmf"));
}

void AdminWindowsTest::settingsNeedTheirPermission() {
    // The list leaves out the number of Permission::Settings while still letting the user log in,
    // so a refusal can come from that one missing permission.
    Desk desk(QList<int>{1, 13});
    // The caution rules are settings too.
    for (const auto &[command, window] :
         {std::pair{"NJBSet", "TFrmset"}, {"NCautionRules", "TFrmCautionRules"}}) {
        // Cleared in each round, so the comparison sees this command's refusal alone and not the
        // one before it.
        desk.s.prompter.clear();
        desk.program->command(command)->trigger();
        QCOMPARE(desk.s.prompter.texts(), QStringList{refusalText(Permission::Settings)});
        QVERIFY(!desk.s.dialogs.seen.contains(QString::fromLatin1(window)));
    }
}

// The folder, the template and the settings file are laid out first, and the dialog is then built
// on them. RecordingViewer keeps what it was asked to show instead of opening a preview, so the
// figures passed to it can be compared.
void AdminWindowsTest::printSettingsSaveAndTryTheTestPage() {
    TestDatabase t;
    TestServices s;
    QTemporaryDir dir;
    s.folder = ProgramFolder(dir.path());
    QDir().mkpath(s.folder.reportDir());
    QFile slip(s.folder.defaultTemplatePath());
    QVERIFY(slip.open(QIODevice::WriteOnly));
    slip.write("[text]\nat = 0 0 50 10\ntext = {name}\n");
    slip.close();
    QFile ini(s.folder.settingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Only two of the keys are given. The other two have to fall back to their defaults, which the
    // boxes show below as offset 0 and scale 100.
    ini.write("[printing]\noffset-x = 1.5\narchive = no\n");
    ini.close();
    Session session(t.db(), s.services());
    RecordingViewer viewer;
    PrintSettingsDialog d(session, viewer);
    QCOMPARE(d.windowTitle(), QStringLiteral("打印设置"));
    QCOMPARE(control<QDoubleSpinBox>(d, "EdtOffsetX")->value(), 1.5);
    QCOMPARE(control<QDoubleSpinBox>(d, "EdtOffsetY")->value(), 0.0);
    QCOMPARE(control<QSpinBox>(d, "EdtScale")->value(), 100);
    QVERIFY(!control<QCheckBox>(d, "ChkArchive")->isChecked());

    // The test page tries the figures typed, before they are kept.
    control<QDoubleSpinBox>(d, "EdtOffsetX")->setValue(3);
    control<QDoubleSpinBox>(d, "EdtOffsetY")->setValue(-2);
    control<QSpinBox>(d, "EdtScale")->setValue(101);
    control<QPushButton>(d, "BtnTestPage")->click();
    QCOMPARE(viewer.templateFile, QStringLiteral("打印测试页"));
    // The box holds a percentage and the calibration a factor, so 101 becomes 1.01. The offsets go
    // through as typed.
    QCOMPARE(viewer.calibration, (PrintCalibration{3, -2, 1.01}));
    // The file still says 1.5 although the box says 3: trying the test page must not save
    // anything.
    QCOMPARE(readPrintSettings(s.folder).calibration.offsetXmm, 1.5);

    control<QCheckBox>(d, "ChkArchive")->setChecked(true);
    control<QPushButton>(d, "BtnSave")->click();
    QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("打印设置保存成功 ！")});
    QCOMPARE(readPrintSettings(s.folder), (PrintSettings{{3, -2, 1.01}, true}));

    // Without a template there is nothing to lay the fields out from.
    s.prompter.clear();
    // The file disappears while the dialog is open, so the button has to look for the template at
    // each click and not rely on having found it earlier.
    QFile::remove(s.folder.defaultTemplatePath());
    // Emptied so that the final check can tell a viewer that was not called from one still holding
    // the name of the first test page.
    viewer.templateFile.clear();
    control<QPushButton>(d, "BtnTestPage")->click();
    QCOMPARE(s.prompter.texts(),
             QStringList{QStringLiteral("打印模板文件<xycf.rmf>不存在，请联系软件作者！")});
    QVERIFY(viewer.templateFile.isEmpty());

    // A second desk with its own database and services, so its messages do not mix with those of
    // the dialog above.
    Desk refused(QList<int>{1, 13});
    refused.program->command("NPrintSet")->trigger();
    refused.program->command("NTemplateDesign")->trigger();
    // QStringList(2, text) is a list with the text twice: one refusal for each of the two
    // commands.
    QCOMPARE(refused.s.prompter.texts(), QStringList(2, refusalText(Permission::Settings)));
    QVERIFY(!refused.s.dialogs.seen.contains(QStringLiteral("TFrmPrintSet")));
    QVERIFY(!refused.s.dialogs.seen.contains(QStringLiteral("TFrmDesign")));
}

void AdminWindowsTest::templateDesignerPlacesFieldsAndSaves() {
    TestDatabase t;
    TestServices s;
    s.folder = t.folder();
    Session session(t.db(), s.services());
    // The preview fills the doctor field with the session's user, which is checked further down.
    session.setUser({QStringLiteral("周大夫"), QStringLiteral("002")});
    RecordingViewer viewer;
    const QString path = s.folder.defaultTemplatePath();
    // A file that cannot be opened reads as empty bytes, so a missing template shows up as a
    // failed comparison with the shipped one.
    const auto readAll = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    openTemplateDesigner(session, viewer, nullptr); // no template yet
    QCOMPARE(s.prompter.texts(),
             QStringList{QStringLiteral("打印模板文件<xycf.rmf>不存在，请联系软件作者！")});
    QVERIFY(s.dialogs.seen.isEmpty());
    s.prompter.clear();

    QDir().mkpath(s.folder.reportDir());
    // The template comes from the source tree named by QM_SOURCE_DIR, which must be set when the
    // test runs. QFile::copy does not overwrite, so the copy also relies on the target still being
    // absent, as the call above has just shown.
    QVERIFY(QFile::copy(qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/Report/xycf.rmf"), path));
    const QByteArray shipped = readAll(path);
    TemplateDesignerRules rules(session, viewer);
    // The design is opened by hand, not through openTemplateDesigner, so that the test can work on
    // the designer between steps. The designer takes the design by reference, so the design is
    // declared first and outlives it.
    auto design = rules.open(nullptr);
    QVERIFY(design);
    TemplateDesigner d(session, viewer, *design);
    QCOMPARE(control<QComboBox>(d, "CmbPaper")->currentIndex(), 0); // A5
    QCOMPARE(control<QListWidget>(d, "LstFields")->count(), 13);

    // A scan of the blank slip goes behind the page, and into nothing saved.
    QTemporaryDir pictures;
    const QString scan = pictures.filePath(QStringLiteral("blank-slip.png"));
    // One pixel per millimetre of an A5 sheet, 148 by 210, so the picture has the page's
    // proportions.
    QImage blank(148, 210, QImage::Format_RGB32);
    blank.fill(Qt::yellow);
    QVERIFY(blank.save(scan));
    QVERIFY(d.setBackground(scan));
    QVERIFY(d.hasBackground());
    // A picture that cannot be loaded is reported by the return value.
    QVERIFY(!d.setBackground(pictures.filePath(QStringLiteral("none.png"))));

    // Saved untouched: the very same file, and the previous one kept.
    control<QPushButton>(d, "BtnSave")->click();
    QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("打印模板已保存 ！")});
    QCOMPARE(readAll(path), shipped);
    QCOMPARE(readAll(path + QStringLiteral(".bak")), shipped);

    // The field is looked up by its text because its place in the list is not assumed. If the text
    // is missing, -1 remains and the next check stops the test before the index is used.
    int name = -1;
    for (int i = 0; i < control<QListWidget>(d, "LstFields")->count(); ++i) {
        if (control<QListWidget>(d, "LstFields")->item(i)->text() == QStringLiteral("姓名：{name}"))
            name = i;
    }
    QVERIFY(name >= 0);
    // A height of 1 is too low for the field's font, so the move is refused and the reason appears
    // in the status line. The same rectangle with a height of 6 is accepted just below, so the
    // height alone decides.
    QVERIFY(!d.moveField(name, QRectF(5, 22.5, 40, 1))); // lower than its font
    QVERIFY2(control<QLabel>(d, "LblStatus")->text().startsWith(QStringLiteral("未采用：")),
             qPrintable(control<QLabel>(d, "LblStatus")->text()));
    QVERIFY(d.moveField(name, QRectF(5, 22.5, 40, 6)));
    // Selecting the field loads its values into the boxes. That has to come before the size and
    // bold changes, which then apply to this field.
    d.selectField(name);
    QCOMPARE(control<QDoubleSpinBox>(d, "EdtX")->value(), 5.0);
    control<QDoubleSpinBox>(d, "EdtSize")->setValue(12);
    control<QCheckBox>(d, "ChkBold")->setChecked(true);
    QCOMPARE(readAll(path), shipped); // nothing written before 保存

    // The preview works from the design in memory, unsaved changes included. The date comes from
    // the test clock, so the result does not depend on the day of the run.
    control<QPushButton>(d, "BtnPreview")->click();
    QCOMPARE(viewer.values.value(QStringLiteral("cfdate")), s.clock.today());
    QCOMPARE(viewer.values.value(QStringLiteral("doctor")), QStringLiteral("周大夫"));

    s.prompter.clear();
    control<QPushButton>(d, "BtnSave")->click();
    const QString saved = QString::fromUtf8(readAll(path));
    // The four numbers after "at" are x, y, width and height, just as given to moveField(). Size
    // and weight come from the two controls set above.
    QVERIFY(saved.contains(
        QStringLiteral("at = 5 22.5 40 6\ntext = 姓名：{name}\nwrap = no\nfont-size = 12\nweight = bold\n")));
    QVERIFY(!saved.contains(QStringLiteral("blank-slip")));
    // The backup holds the file as it was before the latest save. The first save wrote identical
    // bytes, so after the second one the backup still equals the shipped template.
    QCOMPARE(readAll(path + QStringLiteral(".bak")), shipped);
    TemplateError error;
    // What the designer writes must also be readable by the template loader; the text comparison
    // alone would not show that.
    QVERIFY2(loadTemplate(path, &error), qPrintable(error.message()));

    // 另存为 another file, made the template setting on request.
    QTemporaryDir elsewhere;
    // The chosen name has no extension. The designer adds .rmf, which is why the file is looked up
    // under the longer name below.
    s.files.answers.enqueue(elsewhere.filePath(QStringLiteral("半张A4")));
    // Yes answers the question whether the new file should become the template setting. Without it
    // the stored templatePath would not be expected to change.
    s.prompter.answers.enqueue(Yes);
    control<QComboBox>(d, "CmbPaper")->setCurrentIndex(1);
    control<QPushButton>(d, "BtnSaveAs")->click();
    const QString other = elsewhere.filePath(QStringLiteral("半张A4.rmf"));
    // Entry 1 of the paper list is half an A4 sheet, the long side cut in two: 297 / 2 = 148.5, by
    // the full width of 210.
    QVERIFY(QString::fromUtf8(readAll(other)).contains(QStringLiteral("paper = 210 x 148.5")));
    QCOMPARE(readOptions(t.db()).templatePath, other);
    QCOMPARE(QString::fromUtf8(readAll(path)), saved); // the first file stays as saved

    // Closing with a change unsaved asks; No leaves the file as it is.
    QVERIFY(d.moveField(name, QRectF(6, 22.5, 40, 6)));
    s.prompter.clear();
    s.prompter.answers.enqueue(No);
    control<QPushButton>(d, "BtnExit")->click();
    QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("打印模板已修改，要保存吗？")});
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!QString::fromUtf8(readAll(other)).contains(QStringLiteral("at = 6 22.5")));
}

// A fresh test database already holds the administrator, so adding 002 gives two rows. The
// administrator comes first, which the navigation buttons below depend on.
void AdminWindowsTest::usersEditorListsAndShows() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), QStringLiteral("x"), {1});
    t.db().exec(QStringLiteral("update manager set 联系电话='0571-88', 备注='a\r\nb' where 编号='002'"));
    TestServices s;
    Session session(t.db(), s.services());
    session.setUser({QStringLiteral("admin"), kAdminNumber});
    UsersDialog d(session);
    QCOMPARE(d.windowTitle(), QStringLiteral("管理员设置"));
    QCOMPARE(d.rows()->rowCount(), 2);
    QCOMPARE(d.statusPanel(0)->text(), QStringLiteral("列表共有记录数：2"));
    QStringList titles;
    for (int c = 0; c < d.rows()->columnCount(); ++c)
        titles << d.rows()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles,
             QStringList({QStringLiteral("用户名"), QStringLiteral("编号"), QStringLiteral("联系电话")}));
    QCOMPARE(control<QLineEdit>(d, "ShowBh")->text(), kAdminNumber);
    QVERIFY(d.editPanel()->isHidden());
    control<QToolButton>(d, "NavLast")->click();
    QCOMPARE(control<QLineEdit>(d, "ShowName")->text(), QStringLiteral("李"));
    QCOMPARE(control<QLineEdit>(d, "ShowTel")->text(), QStringLiteral("0571-88"));
    // The database holds a Windows line end, while the text box returns a plain newline. The
    // comparison is with what the box gives back, not with the stored bytes.
    QCOMPARE(control<QPlainTextEdit>(d, "ShowMemo")->toPlainText(), QStringLiteral("a\nb"));
    QCOMPARE(control<QLineEdit>(d, "ShowName")->focusPolicy(), Qt::NoFocus);
    QVERIFY(control<QLineEdit>(d, "ShowName")->isReadOnly());
    control<QToolButton>(d, "NavFirst")->click();
    QCOMPARE(control<QLineEdit>(d, "ShowBh")->text(), kAdminNumber);

    // Every caption and the opening ticks.
    QCOMPARE(control<QTabWidget>(d, "PermissionTabs")->tabText(0), QStringLiteral("基本权限(浏览表 )"));
    QCOMPARE(control<QTabWidget>(d, "PermissionTabs")->tabText(1), QStringLiteral("扩展权限(操作表)"));
    // The two pages together carry 16 + 11 = 27 boxes.
    QCOMPARE(control<QTabWidget>(d, "PermissionTabs")->widget(0)->findChildren<QCheckBox *>().size(), 16);
    QCOMPARE(control<QTabWidget>(d, "PermissionTabs")->widget(1)->findChildren<QCheckBox *>().size(), 11);
    for (Permission p : allPermissions()) {
        QCOMPARE(d.permissionBox(p)->text(), permissionCaption(p));
        // Permission numbers start at 1 and the bits at 0, hence the minus one: permission 27 is
        // bit 26.
        QCOMPARE(d.permissionBox(p)->isChecked(),
                 initialPermissionTicks().test(std::size_t(permissionNumber(p) - 1)));
    }

    // Deleting moves the list to the neighbour; the administrator stays.
    control<QToolButton>(d, "NavLast")->click();
    // The delete asks first, so the answer is queued before the click. The attempt on the
    // administrator further down queues none, because it is refused with a message instead.
    s.prompter.answers.enqueue(Yes);
    control<QPushButton>(d, "Bt_Del")->click();
    QCOMPARE(d.rows()->rowCount(), 1);
    QCOMPARE(control<QLineEdit>(d, "ShowBh")->text(), kAdminNumber);
    QCOMPARE(d.statusPanel(0)->text(), QStringLiteral("列表共有记录数：1"));
    control<QPushButton>(d, "Bt_Del")->click();
    QCOMPARE(s.prompter.texts().last(), QStringLiteral("001用户为系统默认用户，不用删除，只能更改密码！"));
    QCOMPARE(d.rows()->rowCount(), 1);
}

// One pass through the add panel in the order a person would fill it in. The later steps build on
// the earlier entries: the password cut to ten characters is the one verified in the stored row,
// and the kept number provokes the duplicate refusal.
void AdminWindowsTest::usersEditorAddsThroughItsPanel() {
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    session.setUser({QStringLiteral("admin"), kAdminNumber});
    UsersDialog d(session);
    d.show();
    QVERIFY(active(d));
    control<QPushButton>(d, "Bt_Add")->click();
    QVERIFY(d.editPanel()->isVisible());
    QCOMPARE(control<QLabel>(d, "Flag")->text(), QStringLiteral("当前操作：添加"));
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, "Name1"));
    QVERIFY(control<QLineEdit>(d, "Bh")->isEnabled());

    // Typing as a person does; Enter moves on, the telephone takes only digits and "-".
    control<QLineEdit>(d, "Name1")->insert(QStringLiteral("王医生"));
    QTest::keyClick(control<QLineEdit>(d, "Name1"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, "Bh"));
    QTest::keyClicks(control<QLineEdit>(d, "Bh"), QStringLiteral("005"));
    QTest::keyClick(control<QLineEdit>(d, "Bh"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, "Tel"));
    // The letter, the dot and the space are dropped one by one as they are typed, and the digits
    // around them close up to 0571-8888.
    QTest::keyClicks(control<QLineEdit>(d, "Tel"), QStringLiteral("0571-8a8.8 8"));
    QCOMPARE(control<QLineEdit>(d, "Tel")->text(), QStringLiteral("0571-8888"));
    QTest::keyClick(control<QLineEdit>(d, "Tel"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, "Pass1"));
    QTest::keyClicks(control<QLineEdit>(d, "Pass1"), QStringLiteral("abcdefghijkl"));
    QCOMPARE(control<QLineEdit>(d, "Pass1")->text(), QStringLiteral("abcdefghij")); // 10 at most
    QCOMPARE(control<QLineEdit>(d, "Pass1")->echoMode(), QLineEdit::Password);
    // The tick box switches the password between hidden and readable. It is clicked twice so that
    // both directions are checked.
    control<QCheckBox>(d, "chk1")->click();
    QCOMPARE(control<QLineEdit>(d, "Pass1")->echoMode(), QLineEdit::Normal);
    control<QCheckBox>(d, "chk1")->click();
    QCOMPARE(control<QLineEdit>(d, "Pass1")->echoMode(), QLineEdit::Password);

    // Tab order through the panel.
    QList<QWidget *> order;
    control<QLineEdit>(d, "Name1")->setFocus();
    for (int i = 0; i < 9; ++i) {
        order << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The tab widget hands its focus to its tab bar.
    QCOMPARE(order, QList<QWidget *>({control<QLineEdit>(d, "Name1"), control<QLineEdit>(d, "Bh"),
                                      control<QLineEdit>(d, "Tel"), control<QLineEdit>(d, "Pass1"),
                                      control<QPlainTextEdit>(d, "mmo1"), control<QPushButton>(d, "BtnSave"),
                                      control<QPushButton>(d, "Btn2"), control<QCheckBox>(d, "chk1"),
                                      control<QTabWidget>(d, "PermissionTabs")->focusProxy()}));

    // One tick is taken away and the rest are left as they opened. The stored row must lack this
    // permission and still hold ImportPrescriptions, so both a lost and an ignored tick would be
    // noticed.
    d.permissionBox(Permission::ImportDrugs)->setChecked(false);
    control<QPushButton>(d, "BtnSave")->click();
    QVERIFY(s.prompter.shown.isEmpty());
    QCOMPARE(d.rows()->rowCount(), 2);
    QCOMPARE(control<QLineEdit>(d, "ShowBh")->text(), QStringLiteral("005"));
    QVERIFY(d.editPanel()->isVisible()); // still adding, entries kept
    QCOMPARE(control<QLineEdit>(d, "Name1")->text(), QStringLiteral("王医生"));
    const UserRow added = *findUserByNumber(t.db(), QStringLiteral("005"));
    // The stored text is checked with verifyPassword() and not compared directly. It matches the
    // ten characters that fitted into the box, not the twelve typed.
    QVERIFY(verifyPassword(added.password, QStringLiteral("abcdefghij")));
    QVERIFY(!added.holds(Permission::ImportDrugs));
    QVERIFY(added.holds(Permission::ImportPrescriptions));
    // The panel kept its entries, so pressing save again offers number 005 a second time. Numbers
    // must be unique, and the save is refused with a message.
    control<QPushButton>(d, "BtnSave")->click();
    QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("此编号的用户已经存在,请重新输入新的编号 ！")});

    // A missing password puts the focus into its box.
    control<QLineEdit>(d, "Pass1")->clear();
    control<QPushButton>(d, "BtnSave")->click();
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, "Pass1"));
    control<QPushButton>(d, "Btn2")->click();
    QVERIFY(d.editPanel()->isHidden());
    // Closing the panel also empties the password box, so a typed password does not wait there for
    // the next time the panel opens.
    QCOMPARE(control<QLineEdit>(d, "Pass1")->text(), QString());
}

void AdminWindowsTest::usersEditorEditsAndRefusesTheAdministrator() {
    TestDatabase t;
    // The password goes in as plain text here, unlike in the other tests, which pass it through
    // storePassword(). Permission 27 is ImportPrescriptions, the single tick expected when the
    // user is edited.
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), QStringLiteral("plain1"), {27});
    TestServices s;
    Session session(t.db(), s.services());
    session.setUser({QStringLiteral("李"), QStringLiteral("002")});
    UsersDialog d(session);
    d.show();

    // 001 is selected first: another user may not edit it.
    control<QPushButton>(d, "Bt_edit")->click();
    QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("你不能修改管理员的信息！")});
    QVERIFY(d.editPanel()->isHidden());

    // The refusal left the selection on 001, so the list has to move on before 002 can be edited.
    control<QToolButton>(d, "NavNext")->click();
    control<QPushButton>(d, "Bt_Add")->click(); // the add panel keeps the ticks it had
    control<QPushButton>(d, "Bt_edit")->click();
    QCOMPARE(control<QLabel>(d, "Flag")->text(), QStringLiteral("当前操作：修改"));
    // The number identifies the row and is locked during an edit. It can be typed only when
    // adding.
    QVERIFY(!control<QLineEdit>(d, "Bh")->isEnabled());
    QCOMPARE(control<QLineEdit>(d, "Name1")->text(), QStringLiteral("李"));
    QCOMPARE(control<QLineEdit>(d, "Bh")->text(), QStringLiteral("002"));
    // The password box stays empty in an edit, even though the user has a password.
    QCOMPARE(control<QLineEdit>(d, "Pass1")->text(), QString());
    for (Permission p : allPermissions())
        QCOMPARE(d.permissionBox(p)->isChecked(), p == Permission::ImportPrescriptions);
    // Adding right after an edit starts with the edited user's ticks.
    control<QPushButton>(d, "Bt_Add")->click();
    QVERIFY(d.permissionBox(Permission::ImportPrescriptions)->isChecked());
    QVERIFY(!d.permissionBox(Permission::NewSlip)->isChecked());
    QCOMPARE(control<QLineEdit>(d, "Name1")->text(), QString());

    // Adding emptied the name box, so the edit is opened again to load user 002 before the
    // telephone is changed.
    control<QPushButton>(d, "Bt_edit")->click();
    control<QLineEdit>(d, "Tel")->setText(QStringLiteral("12-3"));
    control<QPushButton>(d, "BtnSave")->click();
    QCOMPARE(s.prompter.texts().last(), QStringLiteral("记录修改成功!"));
    QVERIFY(d.editPanel()->isHidden());
    QCOMPARE(control<QLineEdit>(d, "ShowTel")->text(), QStringLiteral("12-3"));
    const UserRow row = *findUserByNumber(t.db(), QStringLiteral("002"));
    // Saving with an empty password box keeps the user's password: "plain1" still verifies. It is
    // no longer stored as plain text, though, because the row now holds a hash.
    QVERIFY(isHashedPassword(row.password));
    QVERIFY(verifyPassword(row.password, QStringLiteral("plain1")));
}

// Permissions must take effect without a new login. The administrator removes its own right to the
// users editor, and the very next attempt to open the editor is refused.
void AdminWindowsTest::clearedPermissionIsRefusedAtOnce() {
    Desk desk;
    desk.then([](QDialog &dialog) {
        auto &d = static_cast<UsersDialog &>(dialog);
        control<QToolButton>(d, "NavFirst")->click();
        control<QPushButton>(d, "Bt_edit")->click(); // the administrator edits its own row
        d.permissionBox(Permission::Users)->setChecked(false);
        control<QPushButton>(d, "BtnSave")->click();
    });
    desk.program->command("NManager")->trigger();
    QCOMPARE(desk.s.dialogs.seen.last(), QStringLiteral("TFrmUserSet"));
    QCOMPARE(desk.s.prompter.texts(), QStringList{QStringLiteral("记录修改成功!")});
    // No step is queued for this second trigger, since no window should open. The count of 1 below
    // confirms that the editor was shown the first time only.
    desk.program->command("NManager")->trigger();
    QCOMPARE(desk.s.prompter.texts().last(), refusalText(Permission::Users));
    QCOMPARE(desk.s.dialogs.seen.count(QStringLiteral("TFrmUserSet")), 1);
}

void AdminWindowsTest::lockWindowCoversTheScreen() {
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    session.setUser({QStringLiteral("admin"), kAdminNumber});
    LockWindow lock(session);
    QVERIFY(lock.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(lock.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(lock.isModal());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window already has the screen's size when it is built, before show() is called.
    QCOMPARE(lock.geometry(), screen);
    QCOMPARE(control<QWidget>(lock, "Pn1")->size(), QSize(800, 600));
    // The position is compared with the same function that panelIsCentred() checks against fixed
    // numbers, so the test works on a screen of any size.
    QCOMPARE(control<QWidget>(lock, "Pn1")->pos(), LockWindow::panelPosition(screen.size()));
    QCOMPARE(control<QLabel>(lock, "Image1")->pixmap().size(), QSize(800, 600));

    // The labels differ only in these values, so one table and one loop check them all. Each of
    // them is bold, which is why that has no column.
    const struct {
        QLabel *label;
        QString text;
        int pixels;
        bool italic;
        QColor colour;
    } labels[] = {
        {control<QLabel>(lock, "Label2"), QStringLiteral("Quenmori\u3000   "), 35, true, Qt::blue},
        {control<QLabel>(lock, "Label1"), QStringLiteral("锁屏中......"), 48, true, Qt::red},
        {control<QLabel>(lock, "timer"), QStringLiteral("Time"), 32, false, Qt::blue},
        {control<QLabel>(lock, "lbl2"), QStringLiteral("锁屏医生：admin"), 19, false, Qt::blue},
        {control<QLabel>(lock, "lbl3"), QStringLiteral("请输入锁屏密码，单击'解屏返回'按钮，返回到系统"), 15,
         false, Qt::black},
    };
    for (const auto &l : labels) {
        QCOMPARE(l.label->text(), l.text);
        QCOMPARE(l.label->font().pixelSize(), l.pixels);
        QVERIFY(l.label->font().bold());
        QCOMPARE(l.label->font().italic(), l.italic);
        // The colour group is named because Label2 is disabled: asked without a group, its palette
        // would answer with the disabled colour and not the one in the table.
        QCOMPARE(l.label->palette().color(QPalette::Active, QPalette::WindowText), l.colour);
    }
    QVERIFY(!control<QLabel>(lock, "Label2")->isEnabled());
    QCOMPARE(control<QLabel>(lock, "PassLabel")->text(), QStringLiteral("请输入当前锁屏医生密码"));
    QCOMPARE(control<QLineEdit>(lock, "PassEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(control<QPushButton>(lock, "btnOK")->text(), QStringLiteral("返回系统(Enter)"));
    QCOMPARE(control<QPushButton>(lock, "btnExit")->text(), QStringLiteral("退出系统(&X)"));
}

// The expected point is half of what the screen leaves beside an 800 by 600 panel. For 1366x768
// that is (1366 - 800) / 2 = 283 and (768 - 600) / 2 = 84; a screen of exactly the panel's size
// gives 0, 0.
void AdminWindowsTest::panelIsCentred_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("panel");
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(112, 84);
    QTest::newRow("1366x768") << QSize(1366, 768) << QPoint(283, 84);
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(560, 240);
    QTest::newRow("800x600") << QSize(800, 600) << QPoint(0, 0);
}

void AdminWindowsTest::panelIsCentred() {
    QFETCH(QSize, screen);
    QFETCH(QPoint, panel);
    QCOMPARE(LockWindow::panelPosition(screen), panel);
}

void AdminWindowsTest::lockClockTicks() {
    TestDatabase t;
    TestServices s;
    // The test clock stands still until it is told to move. Single-digit month, day, minute and
    // second show that the display pads them with zeros.
    s.clock.at = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    Session session(t.db(), s.services());
    LockWindow lock(session);
    // Until the first tick the label shows its placeholder and not the time.
    QCOMPARE(control<QLabel>(lock, "timer")->text(), QStringLiteral("Time"));
    QVERIFY(control<QTimer>(lock, "tmr1")->isActive());
    QCOMPARE(control<QTimer>(lock, "tmr1")->interval(), 1000);
    // The tick is fired by name, so the test need not wait a second. timeout is a private signal
    // of QTimer and cannot be emitted from here directly.
    QVERIFY(QMetaObject::invokeMethod(control<QTimer>(lock, "tmr1"), "timeout"));
    QCOMPARE(control<QLabel>(lock, "timer")->text(), QStringLiteral("2024-03-05 14:07:09"));
    // The clock is read again at each tick: one second later, 14:07:09 has to become 14:07:10.
    s.clock.at = s.clock.at.addSecs(1);
    QVERIFY(QMetaObject::invokeMethod(control<QTimer>(lock, "tmr1"), "timeout"));
    QCOMPARE(control<QLabel>(lock, "timer")->text(), QStringLiteral("2024-03-05 14:07:10"));
}

void AdminWindowsTest::enterFromAnyControlChecksThePassword() {
    TestDatabase t;
    t.addUser(QStringLiteral("002"), QStringLiteral("李"), storePassword(kDoctorPassword), {});
    TestServices s;
    Session session(t.db(), s.services());
    session.setUser({QStringLiteral("李"), QStringLiteral("002")});
    LockWindow lock(session);
    lock.show();
    QVERIFY(active(lock));
    QTest::keyClicks(control<QLineEdit>(lock, "PassEdit"), QStringLiteral("pa55word"));
    // The casts give the list one common type; a range-for cannot deduce one from a mix of line
    // edit and button pointers. The exit button is included on purpose: Enter on it must check the
    // password, not leave the program.
    for (QWidget *focused : {static_cast<QWidget *>(control<QLineEdit>(lock, "PassEdit")),
                             static_cast<QWidget *>(control<QPushButton>(lock, "btnOK")),
                             static_cast<QWidget *>(control<QPushButton>(lock, "btnExit"))}) {
        s.prompter.clear();
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(s.prompter.shown.size(), 1);
        const Message &m = s.prompter.shown[0];
        QCOMPARE(m.caption, QStringLiteral("提示"));
        QCOMPARE(m.icon, Icon::Question);
        QCOMPARE(m.text, QStringLiteral("密码输入错误，请重新输入。"));
        QCOMPARE(m.buttons, Buttons(Ok));
        QVERIFY(lock.isVisible());
        QCOMPARE(control<QLineEdit>(lock, "PassEdit")->text(), QStringLiteral("pa55word"));
        QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(lock, "PassEdit"));
        // The refused text stays but is fully selected, with the focus back in its box. That is
        // what lets the next typing replace it without deleting anything first.
        QCOMPARE(control<QLineEdit>(lock, "PassEdit")->selectedText(),
                 control<QLineEdit>(lock, "PassEdit")->text());
    }
    // Typing after a refusal replaces the wrong password.
    QTest::keyClicks(control<QLineEdit>(lock, "PassEdit"), kDoctorPassword);
    QCOMPARE(control<QLineEdit>(lock, "PassEdit")->text(), kDoctorPassword);
    s.prompter.clear();
    // Key_Enter is the keypad's key and Key_Return the main one used above. Both must work, here
    // again from the exit button.
    QTest::keyClick(control<QPushButton>(lock, "btnExit"), Qt::Key_Enter);
    QVERIFY(s.prompter.shown.isEmpty());
    QVERIFY(!lock.isVisible());
    QCOMPARE(lock.result(), int(QDialog::Accepted));
    QCOMPARE(control<QLineEdit>(lock, "PassEdit")->text(), QString());
    // Emptying the box is not enough on its own: with its undo history intact, the password could
    // be brought back after the unlock.
    QVERIFY(!control<QLineEdit>(lock, "PassEdit")->isUndoAvailable());
}

void AdminWindowsTest::lockIgnoresClosingKeys() {
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    session.setUser({QStringLiteral("admin"), kAdminNumber});
    LockWindow lock(session);
    lock.show();
    QVERIFY(active(lock));
    QTest::keyClicks(control<QLineEdit>(lock, "PassEdit"), QStringLiteral("abc"));
    // Each of these could close an ordinary dialog. Escape is sent to the password box and to the
    // window itself, because QDialog by default rejects on Escape.
    QTest::keyClick(control<QLineEdit>(lock, "PassEdit"), Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(control<QLineEdit>(lock, "PassEdit"), Qt::Key_Escape);
    QTest::keyClick(&lock, Qt::Key_Escape);
    // close() returns false when the window ignores the close event, which is what the lock must
    // do.
    QVERIFY(!lock.close()); // the window system's close
    QVERIFY(lock.isVisible());
    QCOMPARE(control<QLineEdit>(lock, "PassEdit")->text(), QStringLiteral("abc"));

    // No to the end question keeps the lock with the typed text.
    s.prompter.answers.enqueue(No);
    control<QPushButton>(lock, "btnExit")->click();
    const Message &m = s.prompter.shown.last();
    QCOMPARE(m.caption, QStringLiteral("提醒"));
    QCOMPARE(m.icon, Icon::Question);
    QCOMPARE(m.text, QStringLiteral("你确定要退出本系统吗？"));
    QCOMPARE(m.buttons, Buttons(Yes | No));
    QVERIFY(lock.isVisible());
    QCOMPARE(control<QLineEdit>(lock, "PassEdit")->text(), QStringLiteral("abc"));
    // Tab keeps the focus inside the lock.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->window(), &lock);
    }
}

void AdminWindowsTest::lockBlocksTheDeskAndUnlocksIt() {
    // Unlike the other lock tests, this one runs the whole program, because the desk has to be
    // there to be blocked. 李 logs in with one permission, which is enough for the slip used here.
    Desk desk(QList<int>{1});
    DeskWindow &w = *desk.desk;
    QVERIFY(active(w));
    control<QAction>(w, "NNew")->trigger();
    // The name serves as a marker. If the click on New got through the lock, the slip would be
    // emptied and the name would be gone.
    control<QLineEdit>(*w.slip(), "name1")->insert(QStringLiteral("张三"));
    QWidget *newButton =
        w.findChild<QToolBar *>(QStringLiteral("ToolBar1"))->widgetForAction(control<QAction>(w, "BtnNew"));
    // The button's centre is worked out in the window's coordinates while the desk is still free.
    // The same point is clicked during the lock and again after it.
    const QPoint newAt = newButton->mapTo(&w, newButton->rect().center());
    const int tab = w.sourceTabs()->currentIndex();
    // The checks inside the step count only if the step runs, so the flag is set there and
    // verified after the trigger.
    bool locked = false;
    desk.then([&](QDialog &dialog) {
        auto &lock = static_cast<LockWindow &>(dialog);
        locked = true;
        QVERIFY(active(lock));
        QCOMPARE(control<QLabel>(lock, "lbl2")->text(), QStringLiteral("锁屏医生：李"));
        // A click where the desk's New button was (it would empty the slip),
        // and keys sent to the desk's window (F4 and F5 switch its tabs).
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, newAt);
        QTest::keyClick(w.windowHandle(), Qt::Key_F4);
        QTest::keyClick(control<QLineEdit>(lock, "PassEdit"), Qt::Key_Tab, Qt::AltModifier);
        w.activateWindow();
        QTest::keyClick(w.windowHandle(), Qt::Key_F5);
        QCOMPARE(control<QLineEdit>(*w.slip(), "name1")->text(), QStringLiteral("张三"));
        QCOMPARE(w.sourceTabs()->currentIndex(), tab);
        QVERIFY(lock.isVisible());
        // The desk was asked to come forward above, so the lock has to be active again before the
        // password is typed.
        QVERIFY(active(lock));
        QTest::keyClicks(control<QLineEdit>(lock, "PassEdit"), kDoctorPassword);
        QTest::keyClick(control<QLineEdit>(lock, "PassEdit"), Qt::Key_Return);
        QVERIFY(!lock.isVisible());
    });
    desk.program->command("BtnLock")->trigger();
    QVERIFY(locked);
    QCOMPARE(desk.s.dialogs.seen.last(), QStringLiteral("TFrmLock"));
    QVERIFY(desk.s.prompter.shown.isEmpty());
    QVERIFY(w.isVisible());
    QCOMPARE(control<QLineEdit>(*w.slip(), "name1")->text(), QStringLiteral("张三"));

    // Unlocked, the same key and click reach the desk.
    QVERIFY(active(w));
    // This is the counterpart to the blocked input: the same key now moves to tab 1 and the same
    // click empties the slip. Without it, a wrong position or a dead key would make the checks
    // under the lock pass for nothing.
    QTest::keyClick(w.windowHandle(), Qt::Key_F4);
    QCOMPARE(w.sourceTabs()->currentIndex(), 1);
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, newAt);
    QCOMPARE(control<QLineEdit>(*w.slip(), "name1")->text(), QString());

    // The login, the lock and the unlock, as the logged-in user's on this computer.
    Database &db = desk.t.db();
    // The last argument counts back from the newest entry: the unlock is 0 by default, the lock 1
    // and the login 2.
    verifyLogged(db, audit_action::Unlock, QString(), {});
    verifyLogged(db, audit_action::Lock, QString(), {}, 1);
    verifyLogged(db, audit_action::Login, QStringLiteral("manager"), {QStringLiteral("用户 002 李")}, 2);
    for (const AuditEntry &e : readAuditEntries(db)) {
        QCOMPARE(e.userNumber, QStringLiteral("002"));
        QCOMPARE(e.userName, QStringLiteral("李"));
        QCOMPARE(e.machine, desk.session->options().machineNo);
        QCOMPARE(e.host, QSysInfo::machineHostName());
    }
}

void AdminWindowsTest::auditLogListsFiltersAndExports() {
    Desk desk;
    Database &db = desk.t.db();
    PrescriptionRow row;
    row.name = QStringLiteral("张三");
    row.date = QStringLiteral("2024-03-03");
    // The prescription is saved and then deleted through the logging functions. With the login
    // that makes three entries, and the key is kept to recognise the record in the list.
    const qint64 key = savePrescriptionLogged(db, row);
    QVERIFY(deleteLogged(db, prescriptionTable(), key));
    QTemporaryDir exports;
    bool shown = false;
    desk.then([&](QDialog &dialog) {
        auto &w = static_cast<AuditLogWindow &>(dialog);
        shown = true;
        QCOMPARE(w.windowTitle(), QStringLiteral("操作日志"));
        // The login, the save and the delete, newest first.
        QCOMPARE(control<QLabel>(w, "LblCount")->text(), QStringLiteral("共 3 条"));
        // The reference is taken once and used again after the search, so the window must refill
        // its model and not replace it.
        const QAbstractItemModel &grid = *control<QTableView>(w, "Grid")->model();
        QCOMPARE(grid.headerData(8, Qt::Horizontal).toString(), QStringLiteral("摘要"));
        // Newest first puts the delete in row 0 and the login in row 2. Column 5 is the action,
        // column 2 the user's name and column 7 the key of the record.
        QCOMPARE(grid.index(0, 5).data().toString(), audit_action::Deleted);
        QCOMPARE(grid.index(2, 5).data().toString(), audit_action::Login);
        QCOMPARE(grid.index(0, 2).data().toString(), QStringLiteral("admin"));

        // Choosing an action does nothing visible until the search button is pressed. One entry
        // then remains: the save, which stays in the log although the prescription itself is gone.
        control<QComboBox>(w, "ActionBox")->setCurrentText(audit_action::SavedPrescription);
        QTest::mouseClick(control<QPushButton>(w, "BtnSearch"), Qt::LeftButton);
        QCOMPARE(control<QLabel>(w, "LblCount")->text(), QStringLiteral("共 1 条"));
        QCOMPARE(grid.index(0, 7).data().toString(), QString::number(key));

        // Month and day lack their leading zeros, so the date is refused. The list keeps the
        // result of the previous search, still one entry, instead of being emptied.
        control<QLineEdit>(w, "DateFrom")->setText(QStringLiteral("2024-3-1"));
        QTest::mouseClick(control<QPushButton>(w, "BtnSearch"), Qt::LeftButton);
        QCOMPARE(desk.s.prompter.texts().last(),
                 QStringLiteral("日期请按“年-月-日”输入，例如 2024-03-15，或者留空。"));
        QCOMPARE(control<QLabel>(w, "LblCount")->text(), QStringLiteral("共 1 条"));
        control<QLineEdit>(w, "DateFrom")->clear();

        w.setExportFolder(exports.path());
        QTest::mouseClick(control<QPushButton>(w, "BtnExport"), Qt::LeftButton);
        QCOMPARE(QDir(exports.path()).entryList(QDir::Files).size(), 1);
        w.reject();
    });
    desk.program->command("NAuditLog")->trigger();
    QVERIFY(shown);
}

void AdminWindowsTest::auditLogNeedsTheAdministratorsPermission() {
    // The log has no refusal text of its own: it is tied to the right to edit users, which neither
    // of these two numbers grants.
    Desk desk(QList<int>{1, 12});
    desk.program->command("NAuditLog")->trigger();
    QCOMPARE(desk.s.prompter.texts().last(), refusalText(Permission::Users));
    QVERIFY(!desk.s.dialogs.seen.contains(QStringLiteral("TFrmAuditLog")));
}

void AdminWindowsTest::lockEndsTheProgramWithoutTheDesksQuestion() {
    Desk desk;
    desk.then([](QDialog &dialog) {
        auto &lock = static_cast<LockWindow &>(dialog);
        // Here the typed text must be gone after leaving, whereas answering No in
        // lockIgnoresClosingKeys keeps it.
        QTest::keyClicks(control<QLineEdit>(lock, "PassEdit"), QStringLiteral("abc"));
        control<QPushButton>(lock, "btnExit")->click();
        QCOMPARE(control<QLineEdit>(lock, "PassEdit")->text(), QString());
    });
    // The answer is queued before the trigger, because the step clicks the exit button while
    // trigger() is still running.
    desk.s.prompter.answers.enqueue(Yes);
    desk.program->command("BtnLock")->trigger();
    QVERIFY(!desk.desk->isVisible());
    // One question in all. If the desk asked its own question while closing, the list would hold a
    // second text.
    QCOMPARE(desk.s.prompter.texts(), QStringList{QStringLiteral("你确定要退出本系统吗？")});
}

// QTEST_MAIN sets up the QApplication that the widgets need and runs the slots. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AdminWindowsTest)
#include "test_admin_windows.moc"
