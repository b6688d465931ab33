// The records browser's wiring: captions, searches on every keystroke, the
// telephone keys, enabled states, notes, deletes, reprint and export.
#include "app/session.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "printing/prescription_report.h"
#include "records/ui/records_browser.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "store/caution_rules.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"
#include "support/controls.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "support/xlsx_sheet.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"

#include <QClipboard>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Turns a UTF-8 literal into a QString; the captions and names compared here hold Chinese text,
// which a Latin-1 conversion would garble.
QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Takes the place of the preview window: show() returns at once instead of waiting for a user, and
// leaves a call count and the report's variables behind for the tests to compare.
class RecordingViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &report) override {
        ++shown;
        // Copied out because the report belongs to the caller and need not outlive the call; a
        // later call replaces the values of the one before.
        values = report.variables();
        // The archive test sets prints before its click so that this call reports a printout. Left
        // false, show() ends like a preview closed without printing.
        if (prints)
            report.notePrinted(report.pageLayout());
    }
    bool prints = false; // the user prints from the preview
    int shown = 0;
    QHash<QString, QString> values;
};

// Inserts one record with a fixed sex, doctor and two-line prescription, so records differ only in
// what the caller passes. Money counts ten-thousandths of a yuan: 125000 shows as 12.5 in the
// panel, and a negative fee lowers the listing's total.
void add(Database &db, const char *name, const char *initials, const char *tel, const char *date, Money fee) {
    PrescriptionRow r;
    r.name = u(name);
    r.initials = u(initials);
    r.sex = u("男");
    r.tel = u(tel);
    r.date = u(date);
    r.doctor = u("admin");
    r.fee = fee;
    r.prescription = u("阿莫西林\r\n维生素C");
    insertPrescription(db, r);
}

// A browser over three records, its user holding the permissions given.
struct Browser {
    // The order of these members matters: they are destroyed from the bottom up, so the window
    // goes before the session and viewer it was built on, and the session before its database and
    // services.
    TestDatabase t;
    TestServices s;
    RecordingViewer viewer;
    QTemporaryDir exports;
    std::unique_ptr<Session> session;
    std::unique_ptr<RecordsBrowser> w;

    // manyMore rows join the three, and the browser opens before anything
    // has read them, as right after login.
    explicit Browser(const QList<int> &permissions = {4, 17, 18, 19, 20, 21}, int manyMore = 0) {
        s.folder = t.folder();
        // The rows get keys 1, 2 and 3 in this order; tests address the second as "2" and delete
        // the first by key 1. The third record is the odd one out: its date lies before the
        // window's starting range and its telephone number does not begin with 1.
        add(t.db(), "张三", "zs", "13800001111", "2024-03-01", 125000);
        add(t.db(), "李四", "ls", "13900002222", "2024-03-10", 380000);
        add(t.db(), "王五", "ww", "010-555", "2024-01-05", -30000);
        // Holds the permissions the browser's buttons are checked against; setUser() below has to
        // name the same user.
        t.addUser(u("009"), u("测试"), u("x"), permissions);
        session = std::make_unique<Session>(t.db(), s.services());
        session->setUser({u("测试"), u("009")});
        // The query starts at 1 and adds x + 1 while x is below the limit, so 200000 yields
        // exactly 200000 rows. With 0 it would still insert its starting row, hence the condition.
        // The index is not refreshed on this path, which leaves the rows unread when the window
        // opens.
        if (manyMore > 0)
            t.db().exec(
                QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) "
                               "insert into cfb (姓名, 性别) select '赵' || x, '女' from n")
                    .arg(manyMore));
        else // read already, as the desk has them some time after login: the browser lists at once
            session->prescriptionIndex().refresh(t.db());
        w = std::make_unique<RecordsBrowser>(*session, viewer);
        // Exports land in a temporary folder that is removed with this object, so the refusals
        // test can show that nothing was written by finding it empty.
        w->setExportFolder(exports.path());
        w->show();
        // The focus checks need this: QApplication::focusWidget() is null while none of the
        // program's windows is active.
        QApplication::setActiveWindow(w.get());
        (void)QTest::qWaitForWindowActive(w.get());
    }
    // Reads the names from the grid's model in row order, so rows scrolled out of sight count too
    // and a comparison checks the order along with the content.
    QStringList listed() const {
        QStringList names;
        for (int r = 0; r < control<DataGrid>(*w, "Ycf")->rows()->rowCount(); ++r)
            names << control<DataGrid>(*w, "Ycf")->rows()->value(r, u("姓名")).toString();
        return names;
    }
    // Folds five buttons into one answer, as they are meant to switch together. A mix returns the
    // opposite of BtnSave: with BtnSave on and btnPrint off the answer is false, which fails a
    // test expecting them on; with BtnSave off and btnPrint on it is true, which fails one
    // expecting them off.
    bool buttonsEnabled() const {
        const bool save = control<QPushButton>(*w, "BtnSave")->isEnabled();
        for (QPushButton *b : {control<QPushButton>(*w, "btnPrint"), control<QPushButton>(*w, "btnDelAll"),
                               control<QPushButton>(*w, "BtnDel"), control<QPushButton>(*w, "BtnDBtoExcel")})
            if (b->isEnabled() != save)
                return !save; // mixed: never expected
        return save;
    }
};

} // namespace

class TestRecordsWindow : public QObject {
    Q_OBJECT

  private slots:
    // A row saved over a caution carries its mark in every listing.
    void marksPrescriptionsSavedOverACaution() {
        Browser b;
        CautionOverrideRow over;
        // The key is stored as text and points at the second record, so of the three rows only row
        // 1 may carry the mark.
        over.prescriptionKey = u("2");
        over.action = u("保存");
        over.cautions = u("十八反：甘草—海藻");
        insertCautionOverride(b.t.db(), over);
        over.prescriptionKey.clear(); // a slip printed unsaved marks nothing
        insertCautionOverride(b.t.db(), over);
        // The overrides were written after the first window opened, so the checks use a second
        // browser, made once they are in the table.
        RecordsBrowser w(*b.session, b.viewer);
        LazyRowModel *rows = control<DataGrid>(w, "Ycf")->rows();
        // Reads the hint of a row's first column. A row without a mark gives an invalid QVariant,
        // not an empty string, which is what the comparisons with QVariant() rely on.
        const auto tip = [rows](int row) { return rows->data(rows->index(row, 0), Qt::ToolTipRole); };
        QCOMPARE(tip(0), QVariant());
        QCOMPARE(tip(1).toString(), overriddenMarkTip());
        QVERIFY(!rows->data(rows->index(1, 0), Qt::DecorationRole).isNull());
        QCOMPARE(tip(2), QVariant());
        // The search moves the marked record from row 1 to row 0. The mark has to move with it, so
        // it must hang on the record's key and not on the row's position.
        QTest::keyClicks(control<QLineEdit>(w, "Hzpy"), u("ls"));
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(tip(0).toString(), overriddenMarkTip());
    }

    // The rows are still being read: the window shows at once and says so,
    // and lists what was asked for last once they are in.
    void opensBeforeTheRowsAreRead() {
        // The constructor handles events while it waits for the window, so it takes this many rows
        // for the reading to be still under way at the first check.
        Browser b({4}, 200000);
        QVERIFY2(control<QLabel>(*b.w, "countPanel")->text().startsWith(u("正在读取处方记录…")),
                 qPrintable(control<QLabel>(*b.w, "countPanel")->text()));
        QVERIFY(b.listed().isEmpty());
        // Asked for while nothing is listed, so the window has to remember it. The generated names
        // all begin with another character, which leaves one match among the 200003 rows.
        control<QLineEdit>(*b.w, "Hzpy")->setText(u("李"));
        QTRY_COMPARE_WITH_TIMEOUT(b.listed(), QStringList{u("李四")}, 30000);
        QCOMPARE(control<QLabel>(*b.w, "countPanel")->text(), u(" 列表中共有:1 条处方记录"));
        QCOMPARE(control<QLabel>(*b.w, "amountPanel")->text(), u(" 业务金额:￥38.00"));
        // Drops the search: the 200000 generated rows and the three fixed ones are all listed.
        b.w->listAll();
        QCOMPARE(b.listed().size(), 200003);
    }
    void opens() {
        Browser b;
        QCOMPARE(b.w->objectName(), u("TFrmCf"));
        QCOMPARE(b.w->windowTitle(), u("Quenmori"));
        // All three are listed although the third is dated 2024-01-05, before date1: the date
        // boxes limit nothing until their search is started.
        QCOMPARE(b.listed(), QStringList({u("张三"), u("李四"), u("王五")}));
        QCOMPARE(control<QLabel>(*b.w, "countPanel")->text(), u(" 列表中共有:3 条处方记录"));
        // The total is summed over the listed rows: 125000 + 380000 - 30000 = 475000, written with
        // two decimals.
        QCOMPARE(control<QLabel>(*b.w, "amountPanel")->text(), u(" 业务金额:￥47.50"));
        // The range opens on the 30 days up to the test clock's 2024-03-15; February 2024 has 29
        // days, which gives February 14.
        QCOMPARE(control<QDateEdit>(*b.w, "date1")->date(), QDate(2024, 2, 14));
        QCOMPARE(control<QDateEdit>(*b.w, "date2")->date(), QDate(2024, 3, 15));
        // The first row is current from the start, so the panel is filled without a click. Its fee
        // is written without trailing zeros, unlike the total.
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), u("张三"));
        QCOMPARE(control<QLabel>(*b.w, "Price")->text(), u("12.5"));
        QVERIFY(!control<QLabel>(*b.w, "LBbt")->text().isEmpty());
        // The title is read when the window is made, not kept from the login.
        b.t.db().exec(u("update Tboption set 标题='新的处方笺'"));
        RecordsBrowser again(*b.session, b.viewer);
        QCOMPARE(control<QLabel>(again, "LBbt")->text(), u("新的处方笺"));
        // The session still holds the title it loaded earlier, so the second window's new caption
        // cannot have come from there.
        QCOMPARE(b.session->options().title == u("新的处方笺"), false);
        QVERIFY(control<QProgressBar>(*b.w, "Gauge1")->isHidden());
        QVERIFY(b.buttonsEnabled());
        QCOMPARE(b.w->focusWidget(), control<QLineEdit>(*b.w, "Hzpy"));
        QCOMPARE(control<QPushButton>(*b.w, "BtnDBtoExcel")->text(), u("导出(&O)"));
        QCOMPARE(control<QLineEdit>(*b.w, "Hzpy")->toolTip(), u("按患者姓名、拼音、性别查询"));
    }

    void searchesOnEveryKeystroke() {
        Browser b;
        // Matches the first record's initials "zs". The next key makes the box read "zq", which
        // fits no record, so the list must empty after that one keystroke.
        QTest::keyClicks(control<QLineEdit>(*b.w, "Hzpy"), u("z"));
        QCOMPARE(b.listed(), QStringList{u("张三")});
        QTest::keyClicks(control<QLineEdit>(*b.w, "Hzpy"), u("q"));
        QCOMPARE(b.listed(), QStringList{});
        QCOMPARE(control<QLabel>(*b.w, "countPanel")->text(), u(" 列表中共有:0 条处方记录"));
        QCOMPARE(control<QLabel>(*b.w, "amountPanel")->text(), u(" 业务金额:￥0.00"));
        QVERIFY(!b.buttonsEnabled());
        // The panel shows no record the list does not hold.
        for (QLabel *f : {control<QLabel>(*b.w, "Name1"), control<QLabel>(*b.w, "Tel1"),
                          control<QLabel>(*b.w, "Price"), control<QLabel>(*b.w, "Doctor")})
            QCOMPARE(f->text(), QString());
        QCOMPARE(control<QTextEdit>(*b.w, "Memo1")->toPlainText(), QString());

        // Each search empties the other boxes: what they show is what is listed.
        QTest::keyClicks(control<QLineEdit>(*b.w, "EdtTel"), u("139"));
        // Had emptying Hzpy started a search of its own, its result could have replaced this one;
        // the single match shows that the box typed in decides the listing.
        QCOMPARE(b.listed(), QStringList{u("李四")});
        QCOMPARE(control<QLineEdit>(*b.w, "Hzpy")->text(), QString());
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), u("李四"));
        // Of the text in these records only the doctor "admin" contains "ad", and all three share
        // it.
        QTest::keyClicks(control<QLineEdit>(*b.w, "Edt2"), u("ad"));
        QCOMPARE(b.listed().size(), 3);
        QCOMPARE(control<QLineEdit>(*b.w, "EdtTel")->text(), QString());

        // The same day at both ends still finds the record of that day, so the range includes its
        // first and its last date.
        control<QDateEdit>(*b.w, "date1")->setDate(QDate(2024, 3, 1));
        control<QDateEdit>(*b.w, "date2")->setDate(QDate(2024, 3, 1));
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnTj3"), Qt::LeftButton);
        QCOMPARE(b.listed(), QStringList{u("张三")});
        QTest::mouseClick(control<QPushButton>(*b.w, "btnListAllRec"), Qt::LeftButton);
        QCOMPARE(b.listed().size(), 3);
        QCOMPARE(control<QLineEdit>(*b.w, "Edt2")->text(), QString());
    }

    void telephoneKeys() {
        Browser b;
        QLineEdit *other = control<QLineEdit>(*b.w, "Edt2");
        control<QLineEdit>(*b.w, "EdtTel")->setFocus();
        // The letter and the space are dropped while the rest is kept in order: "01a 0-5" becomes
        // "010-5".
        QTest::keyClicks(control<QLineEdit>(*b.w, "EdtTel"), u("01a 0-5"));
        QCOMPARE(control<QLineEdit>(*b.w, "EdtTel")->text(), u("010-5"));
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_Backspace);
        QCOMPARE(control<QLineEdit>(*b.w, "EdtTel")->text(), u("010-"));
        // Return adds nothing to the number and moves the focus on to the next box.
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_Return);
        QCOMPARE(control<QLineEdit>(*b.w, "EdtTel")->text(), u("010-"));
        QCOMPARE(b.w->focusWidget(), other);

        // Keys that type nothing work as in any box: Tab leaves, Ctrl+A selects.
        control<QLineEdit>(*b.w, "EdtTel")->clear();
        control<QLineEdit>(*b.w, "EdtTel")->setFocus();
        QTest::keyClicks(control<QLineEdit>(*b.w, "EdtTel"), u("12a3"));
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_Tab);
        QCOMPARE(control<QLineEdit>(*b.w, "EdtTel")->text(), u("123"));
        QCOMPARE(QApplication::focusWidget(), other);
        control<QLineEdit>(*b.w, "EdtTel")->setFocus();
        control<QLineEdit>(*b.w, "EdtTel")->clear();
        QTest::keyClicks(control<QLineEdit>(*b.w, "EdtTel"), u("139"));
        // Were Ctrl+A swallowed by the filter, Backspace would take only the 9 and the box would
        // end as "132345" instead of "2345".
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_Backspace);
        QTest::keyClicks(control<QLineEdit>(*b.w, "EdtTel"), u("2345"));
        QCOMPARE(control<QLineEdit>(*b.w, "EdtTel")->text(), u("2345"));
        // A paste keeps the digits and dashes of what it brings.
        control<QLineEdit>(*b.w, "EdtTel")->clear();
        // The clipboard text has characters before, between and after the wanted ones, so the
        // paste must be filtered as a whole and not refused for its first bad character.
        QGuiApplication::clipboard()->setText(u("电话 1-38 转"));
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(control<QLineEdit>(*b.w, "EdtTel")->text(), u("1-38"));
        // The cursor goes to just behind the 1, so Delete takes the dash: "1-38" becomes "138".
        // This shows that the movement and delete keys pass the filter, and the list follows the
        // edit to the first record's 138 number.
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_Home);
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_Right);
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_Delete);
        QCOMPARE(control<QLineEdit>(*b.w, "EdtTel")->text(), u("138"));
        QCOMPARE(b.listed(), QStringList{u("张三")});
        // Esc does here what it does in the other boxes: export.
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtTel"), Qt::Key_Escape);
        QCOMPARE(b.s.launcher.opened.size(), 1);
        QVERIFY(b.s.prompter.shown.isEmpty());
    }

    void followUpNote() {
        Browser b;
        control<DataGrid>(*b.w, "Ycf")->setCurrentIndex(control<DataGrid>(*b.w, "Ycf")->rows()->index(1, 0));
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), u("李四"));
        // Read now because saving lists all records again and makes another one current; the key
        // still finds the record the note was written to.
        const qint64 key = control<DataGrid>(*b.w, "Ycf")->rows()->keyAt(1);
        // An empty note is refused with a message, and the focus goes to the box that has to be
        // filled.
        control<QLineEdit>(*b.w, "Hfqk1")->clear();
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnSave"), Qt::LeftButton);
        QCOMPARE(b.s.prompter.texts(), QStringList{u("请添加回访情况内容,再单击保存按钮！")});
        QCOMPARE(b.w->focusWidget(), control<QLineEdit>(*b.w, "Hfqk1"));

        b.s.prompter.clear();
        // Narrows the list to the record first, so that the return to all three after saving can
        // be seen.
        QTest::keyClicks(control<QLineEdit>(*b.w, "Hzpy"), u("ls"));
        // Inserted directly because QTest::keyClicks() sends each character as Latin-1, which
        // cannot carry Chinese text.
        control<QLineEdit>(*b.w, "Hfqk1")->insert(u("好转"));
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnSave"), Qt::LeftButton);
        QCOMPARE(b.s.prompter.texts(), QStringList{u("回访信息保存成功！")});
        QCOMPARE(b.listed().size(), 3);                                // all records again, the first current
        QCOMPARE(control<QLineEdit>(*b.w, "Hzpy")->text(), QString()); // and no box says otherwise
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), b.listed().first());
        QCOMPARE(control<DataGrid>(*b.w, "Ycf")->currentRow(), 0);
        const PrescriptionRow row = *readPrescription(b.t.db(), key);
        QCOMPARE(row.followUp, u("好转"));
        // The date is set by the save itself, from the test clock; nothing in the test enters it.
        QCOMPARE(row.followUpDate, u("2024-03-15"));
    }

    void deletes() {
        Browser b;
        control<DataGrid>(*b.w, "Ycf")->setCurrentIndex(control<DataGrid>(*b.w, "Ycf")->rows()->index(1, 0));
        // The answers are queued before the click because the question is asked and answered
        // inside it. No is also the default button, so an absent-minded Return deletes nothing.
        b.s.prompter.answers.enqueue(No);
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnDel"), Qt::LeftButton);
        QCOMPARE(b.s.prompter.shown.last().text, u("确实要删除本条处方记录吗？\r\r患者姓名：李四"));
        QCOMPARE(b.s.prompter.shown.last().defaultButton, No);
        QCOMPARE(b.listed().size(), 3);
        b.s.prompter.answers.enqueue(Yes);
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnDel"), Qt::LeftButton);
        QCOMPARE(b.listed(), QStringList({u("张三"), u("王五")}));
        // The record that moves up into the deleted row's place becomes current, and the total
        // falls by the deleted fee: 475000 - 380000 = 95000, shown as 9.50.
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), u("王五"));
        QCOMPARE(control<QLabel>(*b.w, "amountPanel")->text(), u(" 业务金额:￥9.50"));

        // 清空 takes the rows the search did not list as well.
        QTest::keyClicks(control<QLineEdit>(*b.w, "Hzpy"), u("zs"));
        b.s.prompter.clear();
        b.s.prompter.answers.enqueue(Yes);
        QTest::mouseClick(control<QPushButton>(*b.w, "btnDelAll"), Qt::LeftButton);
        QCOMPARE(b.s.prompter.texts(),
                 QStringList({u("确实要清空所有处方记录吗？"), u("已经清空所有处方记录 ！")}));
        QCOMPARE(b.s.prompter.shown.first().defaultButton, No);
        // Counted in the table itself, as an empty list could also come from the search still in
        // the box.
        QCOMPARE(countRows(b.t.db(), prescriptionTable()), 0);
        QVERIFY(!b.buttonsEnabled());
    }

    // Deleting the only row a search listed leaves the panel empty too.
    void deletingTheLastListedRow() {
        Browser b;
        QTest::keyClicks(control<QLineEdit>(*b.w, "Hzpy"), u("ww"));
        QCOMPARE(b.listed(), QStringList{u("王五")});
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), u("王五"));
        b.s.prompter.answers.enqueue(Yes);
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnDel"), Qt::LeftButton);
        // The search stays in force after a delete: two records remain in the table, but neither
        // matches "ww", so the list is empty instead of going back to all records as it does after
        // a saved note.
        QVERIFY(b.listed().isEmpty());
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), QString());
        QVERIFY(control<QTextEdit>(*b.w, "Memo1")->toPlainText().isEmpty());
        QCOMPARE(control<QLabel>(*b.w, "countPanel")->text(), recordCountText(0));
        QVERIFY(!b.buttonsEnabled());
    }

    // Another computer saves and deletes while a follow-up note is typed:
    // the list follows, the same record stays current, the note stays.
    void followsAnotherComputer() {
        if (!testsRunOnServer())
            QSKIP("other computers' writes reach an open window on a server");
        Browser b;
        control<DataGrid>(*b.w, "Ycf")->setCurrentIndex(control<DataGrid>(*b.w, "Ycf")->rows()->index(1, 0));
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), u("李四"));
        // Typed but not saved, so the text exists only in the box; reloading the panel when the
        // list changes would wipe it.
        QTest::keyClicks(control<QLineEdit>(*b.w, "Hfqk1"), QStringLiteral("better"));
        b.session->lookForOthersWrites(); // listening from here on
        // A second connection to the same database plays the other computer, so its writes do not
        // pass through this window's session.
        const std::unique_ptr<Database> other = b.t.db().another();
        add(*other, "赵六", "zl", "137", "2024-03-12", 10000);
        // One row is added and one removed, so the count stays at 3 and only the names show that
        // both changes arrived. Removing the first row also moves the current record from row 1 to
        // row 0.
        deleteRow(*other, prescriptionTable(), 1);
        QElapsedTimer clock;
        clock.start();
        // Each turn lets pending events run and then looks again, until both changes are in or ten
        // seconds have passed. The comparison after the loop reports the list as it stood if time
        // ran out.
        while (b.listed() != QStringList({u("李四"), u("王五"), u("赵六")}) && clock.elapsed() < 10000) {
            QTest::qWait(20);
            b.session->lookForOthersWrites();
        }
        QCOMPARE(b.listed(), QStringList({u("李四"), u("王五"), u("赵六")}));
        QCOMPARE(control<QLabel>(*b.w, "countPanel")->text(), recordCountText(3));
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), u("李四"));
        QCOMPARE(control<QLineEdit>(*b.w, "Hfqk1")->text(), u("better"));
    }

    void refusals() {
        Browser b({4});
        // A Yes stands ready so that a delete which asked its question before checking the
        // permission would go through and show up in the row count below.
        b.s.prompter.answers.enqueue(Yes);
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnDel"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(*b.w, "btnDelAll"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(*b.w, "btnPrint"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnDBtoExcel"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnSave"), Qt::LeftButton);
        QStringList expected;
        // The clicks above follow the order of the permission numbers: 17 delete, 18 clear, 19
        // print, 20 export, 21 save. The buttons stay enabled without the permission, and the
        // click itself is refused.
        for (int n : {17, 18, 19, 20, 21})
            expected << u("你没有进行此操作的权限,权限标识%1,请与管理员联系 ！").arg(n);
        QCOMPARE(b.s.prompter.texts(), expected);
        QCOMPARE(countRows(b.t.db(), prescriptionTable()), 3);
        QVERIFY(QDir(b.exports.path()).isEmpty());
    }

    void reprint() {
        Browser b;
        // No template exists in the test folder yet, so the click ends in a message and the viewer
        // is never reached.
        QTest::mouseClick(control<QPushButton>(*b.w, "btnPrint"), Qt::LeftButton);
        QCOMPARE(b.s.prompter.texts(), QStringList{missingTemplateText()});
        QCOMPARE(b.viewer.shown, 0);

        // QFile::copy() creates no folders, so Report has to exist first. The same window then
        // prints without being reopened, which means the template is looked up at each click.
        // QM_SOURCE_DIR must be set in the test's environment.
        QDir(b.t.dir()).mkpath(u("Report"));
        QVERIFY(QFile::copy(qEnvironmentVariable("QM_SOURCE_DIR") + u("/Report/xycf.rmf"),
                            b.t.folder().defaultTemplatePath()));
        QTest::mouseClick(control<QPushButton>(*b.w, "btnPrint"), Qt::LeftButton);
        QCOMPARE(b.viewer.shown, 1);
        // Here the fee has two decimals and a currency sign, where the panel shows plain 12.5 for
        // the same record.
        QCOMPARE(b.viewer.values.value(u("hjje")), u("￥12.50"));
        QCOMPARE(b.viewer.values.value(u("name")), u("张三"));
        QCOMPARE(b.viewer.values.value(u("bt")), control<QLabel>(*b.w, "LBbt")->text());
    }

    // A reprint that went to the printer is kept under the record's number,
    // and 打印存档 lists and opens that record's copies only.
    void reprintIsArchivedAndListed() {
        Browser b;
        QDir(b.t.dir()).mkpath(u("Report"));
        QVERIFY(QFile::copy(qEnvironmentVariable("QM_SOURCE_DIR") + u("/Report/xycf.rmf"),
                            b.t.folder().defaultTemplatePath()));
        b.viewer.prints = true;
        QCOMPARE(control<QLabel>(*b.w, "Name1")->text(), u("张三"));
        const qint64 key =
            control<DataGrid>(*b.w, "Ycf")->rows()->keyAt(control<DataGrid>(*b.w, "Ycf")->currentRow());
        QTest::mouseClick(control<QPushButton>(*b.w, "btnPrint"), Qt::LeftButton);
        // The name is built from the month folder, the test clock's date and time, the record's
        // key and the patient's name. The key tells apart two patients who share a name.
        const QString copy =
            b.t.folder().printArchiveDir() + u("/2024-03/2024-03-15-093005-%1-张三.pdf").arg(key);
        QVERIFY(QFile::exists(copy));
        QCOMPARE(b.w->archivedCopies(), QStringList{copy});

        auto *menu = b.w->findChild<QMenu *>(u("archiveMenu"));
        QVERIFY(menu);
        // The menu is filled on request from the current record, so it is called again after
        // moving to the next one.
        b.w->fillArchiveMenu();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), u("2024-03-15 09:30:05"));
        menu->actions()[0]->trigger();
        QCOMPARE(b.s.launcher.opened, QList<QUrl>{QUrl::fromLocalFile(copy)});

        control<QToolButton>(*b.w, "NavNext")->click();
        QVERIFY(control<QLabel>(*b.w, "Name1")->text() != u("张三"));
        QVERIFY(b.w->archivedCopies().isEmpty());
        b.w->fillArchiveMenu();
        // With no copies the menu still holds one entry, a disabled one, so it never opens blank.
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(!menu->actions()[0]->isEnabled());
    }

    // Esc exports the listed rows; the bar shows only while it runs.
    void exportsTheListing() {
        Browser b;
        // Lists two records: the third number, 010-555, contains a 1 but does not begin with it,
        // and the telephone search matches from the start.
        QTest::keyClicks(control<QLineEdit>(*b.w, "EdtTel"), u("1"));
        bool barSeen = false;
        // The bar is hidden again before keyClick() returns, so it can only be observed from
        // inside the export. Each change overwrites barSeen, so the bar must still be visible at
        // its last change of value.
        connect(control<QProgressBar>(*b.w, "Gauge1"), &QProgressBar::valueChanged, this,
                [&] { barSeen = control<QProgressBar>(*b.w, "Gauge1")->isVisible(); });
        QTest::keyClick(control<QLineEdit>(*b.w, "Hzpy"), Qt::Key_Escape);
        QVERIFY(b.w->isVisible());
        QVERIFY(barSeen);
        QVERIFY(control<QProgressBar>(*b.w, "Gauge1")->isHidden());
        QCOMPARE(b.s.launcher.opened.size(), 1);
        const XlsxBook book = readXlsx(b.s.launcher.opened[0].toLocalFile());
        // The records begin at row 4 of the sheet. With two listed, A4 and A5 are filled and A6
        // must not exist at all.
        QCOMPARE(book.sheets.at(0).cells[u("A4")].value, u("张三"));
        QCOMPARE(book.sheets.at(0).cells[u("A5")].value, u("李四"));
        QVERIFY(!book.sheets.at(0).cells.contains(u("A6")));
        QVERIFY(control<QPushButton>(*b.w, "BtnDBtoExcel")->isEnabled());
        QVERIFY(control<QLineEdit>(*b.w, "Hzpy")->isEnabled());
        QCOMPARE(b.w->focusWidget(), control<QLineEdit>(*b.w, "Hzpy"));
    }

    // The bar lies over the status bar's right part; the window keeps its
    // size, and the bar is gone before the closing notice shows.
    void exportKeepsTheWindowsShape() {
        Browser b;
        const QSize before = b.w->size();
        QRect barAt;
        // The position is taken while the bar moves, and in window coordinates so that it can be
        // compared with the status bar's.
        connect(control<QProgressBar>(*b.w, "Gauge1"), &QProgressBar::valueChanged, this, [&] {
            barAt = QRect(control<QProgressBar>(*b.w, "Gauge1")->mapTo(b.w.get(), QPoint(0, 0)),
                          control<QProgressBar>(*b.w, "Gauge1")->size());
        });
        // Starts as true so that the test also fails if no notice is shown and the callback never
        // runs.
        bool barAtNotice = true;
        b.s.prompter.onShow = [&](const Message &) {
            barAtNotice = control<QProgressBar>(*b.w, "Gauge1")->isVisible();
        };
        b.s.launcher.succeeds = false; // the file is named in a notice instead
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnDBtoExcel"), Qt::LeftButton);
        QCOMPARE(b.s.prompter.shown.size(), 1);
        QVERIFY(!barAtNotice);
        QCOMPARE(barAt.size(), QSize(411, 25));
        QWidget *status = control<QProgressBar>(*b.w, "Gauge1")->parentWidget();
        const QRect statusAt(status->mapTo(b.w.get(), QPoint(0, 0)), status->size());
        QVERIFY(statusAt.contains(barAt.center()));
        QVERIFY(barAt.right() <= statusAt.right());
        // Allows a gap of up to four pixels at the right edge; together with the line above, the
        // bar may not stick out past the status bar either.
        QVERIFY(barAt.right() >= statusAt.right() - 4);
        QCOMPARE(b.w->size(), before);
        QVERIFY(control<QProgressBar>(*b.w, "Gauge1")->isHidden());
    }
};

QTEST_MAIN(TestRecordsWindow)
#include "test_records_window.moc"
