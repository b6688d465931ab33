// The reference table editors' windows: what they show, how the keys and
// buttons are wired, the permissions asked, and the desk commands that open them.
#include "app/session.h"
#include "platform/db/database.h"
#include "platform/ui/gbk_limit.h"
#include "program/program.h"
#include "store/caution_rules.h"
#include "store/edit_mode.h"
#include "store/reference_rows.h"
#include "store/table_layout.h"
#include "support/audit_check.h"
#include "support/controls.h"
#include "support/fixtures.h"
#include "support/login_steps.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "tables/caution_rule_fields.h"
#include "tables/term_kinds.h"
#include "tables/ui/caution_rule_editor.h"
#include "tables/ui/drug_editor.h"
#include "tables/ui/formula_editor.h"
#include "tables/ui/term_editor.h"
#include "widgets/click_label.h"
#include "widgets/data_grid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Decodes a literal as UTF-8 explicitly, so the Chinese texts compared here do not depend on the
// system's own encoding.
QString u(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// The whole range TestDatabase::addUser accepts, so a test that is not about permissions meets no
// refusal.
QList<int> everyPermission() {
    QList<int> all;
    for (int i = 1; i <= 27; ++i)
        all << i;
    return all;
}

// A user logged in with the given permissions on a fresh database.
struct Clinic {
    // The order of these members matters: the session is built from the database and the services,
    // so both must exist before it and outlive it. Members are built from the top down and
    // destroyed from the bottom up.
    TestDatabase t;
    TestServices s;
    Session session{t.db(), s.services()};

    explicit Clinic(const QList<int> &permissions = everyPermission()) {
        // services() hands out the address of this folder, so it is assigned in place: the session
        // was given that address before this line runs.
        s.folder = t.folder();
        t.addUser(u("002"), u("药师"), u("x"), permissions);
        // The user is set directly, without running the login window, so the dialogs a test finds
        // recorded are the ones it opened itself.
        session.setUser({u("药师"), u("002")});
    }
    Database &db() { return t.db(); }
    RecordingPrompter &prompter() { return s.prompter; }
};

// Takes the first column's text from the grid's model, so rows scrolled out of view count too.
// What that column holds depends on the list: the code in the drug editor, the phrase in a term
// editor.
QStringList listed(DataGrid *grid) {
    QStringList shown;
    for (int r = 0; r < grid->rows()->rowCount(); ++r)
        shown << grid->rows()->index(r, 0).data().toString();
    return shown;
}

// The click goes to the viewport, because that is the widget which receives a view's mouse events
// and the one visualRect's coordinates refer to.
void clickRow(DataGrid *grid, int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->rows()->index(row, 0)).center());
}

// Searches at any depth below the given widget and takes the first label whose caption matches
// exactly. A missing label ends the whole test program through qFatal, so callers get no null to
// check.
ClickLabel *labelNamed(QWidget *in, const QString &caption) {
    for (ClickLabel *l : in->findChildren<ClickLabel *>()) {
        if (l->text() == caption)
            return l;
    }
    qFatal("no label %s", qPrintable(caption));
}

// Types text key by key, Chinese characters included, as a keyboard with an
// input method delivers them: a press and a release for each.
void type(QWidget *w, const QString &text) {
    // There is no key code for an ideograph, so the character travels in the event's text.
    // QTest::keyClicks would not do here, since it maps characters through Latin-1.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void click(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton);
}

// Shows the window and waits until it has the focus it opens with.
template <typename Editor> void open(Editor &e) {
    // The window must be shown before it can become active, and active before the tests go on:
    // focusWidget() and the keys sent to it depend on that.
    e.show();
    QApplication::setActiveWindow(&e);
    QVERIFY(QTest::qWaitForWindowActive(&e));
}

} // namespace

// QtTest runs the private slots in the order of their declaration. Each test builds a fresh
// database, so none relies on rows another has left. A slot with a _data twin runs once for each
// row that twin adds, and reads the row's values with QFETCH.
class TableEditorsTest : public QObject {
    Q_OBJECT

  private slots:
    void drugEditorOpensWithItsListAndAddMode();
    void nameKeysFillThePinyin();
    void enterMovesThroughTheFields();
    void drugEditIsBoundToTheLoadedRow();
    void drugSaveOfAVanishedRowSaysSoAndKeepsTheFields();
    void drugSaveErrorKeepsTheFields();
    void cancelAfterEditAddsANewDrug();
    void guardedDrugCommands_data();
    void guardedDrugCommands();
    void drugCommandsDoNothingOnAnEmptyList();
    void deleteAsksAndRemovesTheRow();
    void clearAllAsksAndEmptiesTheList();
    void batchPinyinConvertsEveryDrug();
    void usageWordsJoinTheUsageBox();
    void exportWritesTheListedDrugs();

    void termEditorsTakeTheirKind_data();
    void termEditorsTakeTheirKind();
    void termEditKeepsTheKindAndReturnsToAdd();
    void termDeleteAsksWithThePhrase();

    void formulaDrugClicksComposeTheText();
    void pickListOpensFiltersAndJoins();
    void diagnosisLabelAsksItsPermission();
    void formulaSaveTellsAndKeepsTheDiagnosis();
    void formulaUsageGoesInAtTheCaret();

    void deskCommandsOpenTheEditors();
    void escAndAltXReturn();

    void cautionRulesAreFoundChangedAndDeleted();
    void cautionRuleRefusals_data();
    void cautionRuleRefusals();
};

namespace {

// The pointer leads into the list passed in and is null when no rule has the code. A list read
// within the same expression lives until that expression ends, which is long enough to compare one
// field.
const CautionRuleRow *ruleCoded(const QList<CautionRuleRow> &rules, const QString &code) {
    for (const CautionRuleRow &r : rules)
        if (r.defaultCode == code)
            return &r;
    return nullptr;
}

} // namespace

// Follows one shipped rule from search through change to deletion, with a rule of the clinic's own
// added in between. The steps build on each other: one added and one deleted bring the final count
// back to that of the shipped rules.
void TableEditorsTest::cautionRulesAreFoundChangedAndDeleted() {
    Clinic c;
    CautionRuleEditor e(c.session);
    open(e);
    QCOMPARE(e.windowTitle(), u("用药提醒规则维护"));
    QCOMPARE(e.list()->count(), defaultCautionRules().size());
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(e, "EdtDrugA"));

    // By the initials of its drugs, or by a name.
    QTest::keyClicks(control<QLineEdit>(e, "Edt1"), u("gchz"));
    // gchz joins the initials of both drugs, gc for 甘草 and hz for 海藻, which leaves only this pair
    // in the list.
    QCOMPARE(listed(e.listGrid()), QStringList{u("十八反")});
    QCOMPARE(e.listGrid()->rows()->value(0, u("药品乙")).toString(), u("海藻"));

    // A shipped rule changed keeps its default code.
    clickRow(e.listGrid(), 0);
    click(control<QPushButton>(e, "BtnEdit"));
    QCOMPARE(control<QLineEdit>(e, "EdtNamesB")->text(), u("海藻"));
    control<QLineEdit>(e, "EdtNamesB")->setText(u("海藻、淡海藻"));
    click(control<QPushButton>(e, "BtnSave"));
    QCOMPARE(ruleCoded(readCautionRules(c.db()), u("十八反-03"))->namesB, u("海藻、淡海藻"));
    test::verifyLogged(c.db(), audit_action::Changed, u("yytxb"), {u("用药提醒规则"), u("海藻、淡海藻")});
    // A saved change puts the editor back into add mode, so the next save makes a new row and does
    // not touch the shipped rule again.
    QCOMPARE(e.modePanel()->text(), u("当前操作：添加"));

    // A rule of the clinic's own.
    control<QComboBox>(e, "CbKind")->setCurrentText(u("自定义"));
    type(control<QLineEdit>(e, "EdtDrugA"), u("关木通"));
    type(control<QLineEdit>(e, "EdtNote"), u("含马兜铃酸"));
    click(control<QPushButton>(e, "BtnSave"));
    QCOMPARE(readCautionRules(c.db()).size(), defaultCautionRules().size() + 1);
    QCOMPARE(readCautionRules(c.db()).last().drugA, u("关木通"));
    test::verifyLogged(c.db(), audit_action::Added, u("yytxb"), {u("关木通")});
    QCOMPARE(control<QLineEdit>(e, "EdtDrugA")->text(), QString());

    // Deleted, a shipped rule is gone from the list and the check.
    control<QLineEdit>(e, "Edt1")->setText(u("海藻"));
    // setText sends no key events, so the list has to follow the box's text itself for row 0 to be
    // the rule searched for.
    clickRow(e.listGrid(), 0);
    // The answer must be waiting before the click, because the prompter replies while the box is
    // being shown. With nothing queued a question gets No and the rule would stay.
    c.prompter().answers.enqueue(Yes);
    click(control<QPushButton>(e, "BtnDel"));
    QCOMPARE(c.prompter().shown.last().text, u("确实要删除本条用药提醒规则吗？\r\r规则：十八反 甘草—海藻"));
    // The search for 海藻 is still in force, so the empty list means that nothing else matches it,
    // not that the rules are gone. BtnListAll below lifts the search before the full count is
    // taken.
    QCOMPARE(listed(e.listGrid()), QStringList());
    QVERIFY(!ruleCoded(readCautionRules(c.db()), u("十八反-03")));
    test::verifyLogged(c.db(), audit_action::Deleted, u("yytxb"), {u("甘草")});
    click(control<QPushButton>(e, "BtnListAll"));
    QCOMPARE(e.list()->count(), defaultCautionRules().size());
}

// Each row holds one combination that the save has to refuse, with the message it must give. The
// fields that are not columns here, such as the names and the note, stay empty.
void TableEditorsTest::cautionRuleRefusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("drugA");
    QTest::addColumn<QString>("drugB");
    QTest::addColumn<QString>("notice");
    QTest::newRow("no kind") << u("别的") << u("甘草") << QString() << u("请选择规则类别 ！");
    // Two blanks instead of an empty string: a name made of spaces counts as missing too.
    QTest::newRow("no drug A") << u("自定义") << u("  ") << QString() << u("请输入药品甲 ！");
    QTest::newRow("a pair without drug B")
        << u("十九畏") << u("丁香") << QString() << u("十八反、十九畏的规则要有药品乙 ！");
    // The opposite of the row before: this class takes drug A alone, so here it is the filled drug
    // B that is refused.
    QTest::newRow("an allergy class with drug B")
        << u("过敏类别") << u("青霉素类") << u("头孢")
        << u("妊娠禁忌和过敏类别的规则只有药品甲，请清空药品乙及其名称 ！");
}

void TableEditorsTest::cautionRuleRefusals() {
    QFETCH(QString, kind);
    QFETCH(QString, drugA);
    QFETCH(QString, drugB);
    QFETCH(QString, notice);
    Clinic c;
    EditMode mode;
    // The store function is called without a window, since the checks and their messages come from
    // its result and not from the editor.
    const SaveResult r = saveCautionRule(c.db(), mode, {kind, drugA, {}, drugB, {}, {}, {}, {}});
    QCOMPARE(r.kind, SaveResult::Missing);
    QCOMPARE(r.notice, notice);
    // A refusal must leave the table as it was, with the shipped rules and nothing more.
    QCOMPARE(readAllCautionRules(c.db()).size(), defaultCautionRules().size());
}

// Esc and the return button's Alt key close each editor, as the button does,
// without typing into the box that has the focus.
void TableEditorsTest::escAndAltXReturn() {
    Clinic c;
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24");
    DrugEditor drugs(c.session);
    FormulaEditor formulas(c.session);
    TermEditor terms(c.session, *termKindOf(term_kind::Diagnosis));
    // Each editor is paired with the box that searches its own list. In the formula editor that is
    // Edt2, because Edt1 there searches the drugs offered for the formula.
    const QList<std::pair<RecordEditor *, QLineEdit *>> editors = {
        {&drugs, control<QLineEdit>(drugs, "Edt1")},
        {&formulas, control<QLineEdit>(formulas, "Edt2")},
        {&terms, control<QLineEdit>(terms, "Edt1")}};
    for (auto [editor, search] : editors) {
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_X)}) {
            // The same editor object is shown again for the second key, after the first one has
            // hidden it.
            open(*editor);
            search->setFocus();
            const int listedBefore = editor->list()->count();
            // The key is sent to a text box on purpose: the window has to catch it there, and
            // Alt+X must not leave an x behind.
            QTest::keyClick(search, Qt::Key(key), key == Qt::Key_X ? Qt::AltModifier : Qt::NoModifier);
            QVERIFY2(editor->isHidden(), qPrintable(editor->objectName()));
            QCOMPARE(editor->result(), int(QDialog::Rejected));
            QCOMPARE(search->text(), QString());
            // An x that reached the search box would also have filtered the list, so an unchanged
            // count is the second sign that nothing was typed.
            QCOMPARE(editor->list()->count(), listedBefore);
        }
    }
}

void TableEditorsTest::drugEditorOpensWithItsListAndAddMode() {
    Clinic c;
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24");
    addDrug(c.db(), "青霉素针", "qmszh", "960万");
    DrugEditor e(c.session);
    open(e);
    QCOMPARE(e.windowTitle(), u("药品表维护"));
    QCOMPARE(e.countPanel()->text(), u(" 列表中共有:2 种药品"));
    QCOMPARE(e.modePanel()->text(), u("当前操作：添加"));
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(e, "YPmc"));
    QCOMPARE(control<QComboBox>(e, "dw")->currentText(), u("盒"));
    QCOMPARE(control<QComboBox>(e, "dw")->count(), 10);
    QCOMPARE(control<QProgressBar>(e, "Gauge1")->maximum(), 100);
    QCOMPARE(control<QLabel>(e, "instructions")->text().split(QLatin1Char('\n')).size(), 7);
    QCOMPARE(e.listGrid()->rows()->headerData(0, Qt::Horizontal).toString(), u("药品编码"));

    // The search covers the specification as well: 0.25 occurs in 0.25x24 but nowhere in the other
    // drug. The panel then counts the listed rows, 1, although the table still holds 2.
    QTest::keyClicks(control<QLineEdit>(e, "Edt1"), u("0.25"));
    QCOMPARE(listed(e.listGrid()).size(), 1);
    QCOMPARE(e.countPanel()->text(), u(" 列表中共有:1 种药品"));
}

void TableEditorsTest::nameKeysFillThePinyin() {
    Clinic c;
    DrugEditor e(c.session);
    open(e);
    // The initials are made from the whole name at each key: 阿莫 gives am, and with 西林 typed behind
    // it the box holds amxl.
    type(control<QLineEdit>(e, "YPmc"), u("阿莫"));
    QCOMPARE(control<QLineEdit>(e, "Yppy")->text(), u("am"));
    type(control<QLineEdit>(e, "YPmc"), u("西林"));
    QCOMPARE(control<QLineEdit>(e, "Yppy")->text(), u("amxl"));
    // A pinyin typed by hand lasts only until the next key in the name.
    control<QLineEdit>(e, "Yppy")->setText(u("own"));
    // The trigger is the key itself, not a changed text: Left leaves the name as it is, yet own is
    // replaced by amxl.
    QTest::keyClick(control<QLineEdit>(e, "YPmc"), Qt::Key_Left);
    QCOMPARE(control<QLineEdit>(e, "Yppy")->text(), u("amxl"));

    TermEditor terms(c.session, *termKindOf(term_kind::Diagnosis));
    open(terms);
    type(control<QLineEdit>(terms, "Mc"), u("感冒"));
    QCOMPARE(control<QLineEdit>(terms, "Py")->text(), u("gm"));
}

void TableEditorsTest::enterMovesThroughTheFields() {
    Clinic c;
    DrugEditor e(c.session);
    open(e);
    control<QLineEdit>(e, "YPmc")->setFocus();
    // The path that Return takes from the name box. The unit's combo box and the save button are
    // stops on it like the text boxes, so a drug can be entered without the mouse.
    const QList<QWidget *> order = {control<QLineEdit>(e, "Yppy"), control<QLineEdit>(e, "Ypbm"),
                                    control<QComboBox>(e, "dw"),   control<QLineEdit>(e, "Ypgh"),
                                    control<QLineEdit>(e, "Yfyl"), control<QPushButton>(e, "BtnSave")};
    for (QWidget *next : order) {
        // The key goes to whichever widget has the focus now, so each step starts where the one
        // before it ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    TermEditor terms(c.session, *termKindOf(term_kind::Address));
    open(terms);
    control<QLineEdit>(terms, "Mc")->setFocus();
    QTest::keyClick(control<QLineEdit>(terms, "Mc"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(terms, "Py"));
    QTest::keyClick(control<QLineEdit>(terms, "Py"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(terms, "BtnSave"));
    // Enter on the focused save button saves: here the empty phrase is refused.
    control<QLineEdit>(terms, "Mc")->setText(QString());
    QTest::keyClick(control<QPushButton>(terms, "BtnSave"), Qt::Key_Return);
    QCOMPARE(c.prompter().texts(), QStringList{u("请输入地址名称 ！")});
}

void TableEditorsTest::drugEditIsBoundToTheLoadedRow() {
    Clinic c;
    const qint64 a = addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24", "0.5 tid", "瓶");
    const qint64 b = addDrug(c.db(), "青霉素针", "qmszh", "960万");
    DrugEditor e(c.session);
    open(e);
    // No row has been clicked yet: the change applies to the list's current row, which after
    // opening is the first drug.
    click(control<QPushButton>(e, "BtnEdit"));
    QCOMPARE(e.modePanel()->text(), u("当前操作：修改"));
    QCOMPARE(control<QLineEdit>(e, "YPmc")->text(), u("阿莫西林片"));
    QCOMPARE(control<QLineEdit>(e, "Yfyl")->text(), u("0.5 tid"));
    QCOMPARE(control<QComboBox>(e, "dw")->currentText(), u("瓶"));

    // The user looks at another drug before saving.
    clickRow(e.listGrid(), 1);
    control<QLineEdit>(e, "YPmc")->setText(u("阿莫西林胶囊"));
    click(control<QPushButton>(e, "BtnSave"));
    QCOMPARE(readDrug(c.db(), a)->name, u("阿莫西林胶囊"));
    QCOMPARE(readDrug(c.db(), b)->name, u("青霉素针"));
    QCOMPARE(listed(e.listGrid()).size(), 2);
    QCOMPARE(e.listGrid()->rows()->index(0, 1).data().toString(), u("阿莫西林胶囊"));
    QCOMPARE(e.modePanel()->text(), u("当前操作：添加"));
    QVERIFY(control<QLineEdit>(e, "YPmc")->text().isEmpty());
    // A changed drug is saved without a message, unlike a formula, which reports its success in a
    // box.
    QVERIFY(c.prompter().shown.isEmpty());
}

void TableEditorsTest::drugSaveOfAVanishedRowSaysSoAndKeepsTheFields() {
    Clinic c;
    const qint64 a = addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24");
    DrugEditor e(c.session);
    open(e);
    click(control<QPushButton>(e, "BtnEdit"));
    // The row is removed without the editor's knowledge. The editor still holds the id it loaded,
    // and its save finds no row to update.
    deleteRow(c.db(), drugTable(), a); // on another computer
    control<QLineEdit>(e, "Ypgh")->setText(u("0.5x12"));
    click(control<QPushButton>(e, "BtnSave"));
    QCOMPARE(c.prompter().texts(), QStringList{editedRowGoneText()});
    // The save must not turn into an insert by itself: a drug deleted elsewhere stays deleted
    // unless the user saves once more.
    QCOMPARE(countRows(c.db(), drugTable()), 0);
    QCOMPARE(control<QLineEdit>(e, "Ypgh")->text(), u("0.5x12"));
    // With the mode back at adding and the typed specification still in its box, the user's entry
    // is not lost and can be saved as a new drug.
    QCOMPARE(e.modePanel()->text(), u("当前操作：添加"));
    QCOMPARE(listed(e.listGrid()).size(), 0);
}

void TableEditorsTest::drugSaveErrorKeepsTheFields() {
    // The trigger below uses SQLite's RAISE, which the server's engine does not know.
    if (testsRunOnServer())
        QSKIP("a fault of the database file's engine");
    Clinic c;
    // Every insert into ypb now fails with a chosen message, so the error path can be tested
    // without a second connection holding a real lock. It is an insert that fails because the
    // editor opens in add mode.
    c.db().exec(
        u("CREATE TRIGGER refuse BEFORE INSERT ON ypb BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
    DrugEditor e(c.session);
    open(e);
    control<QLineEdit>(e, "YPmc")->setText(u("布洛芬"));
    control<QLineEdit>(e, "Yppy")->setText(u("blf"));
    click(control<QPushButton>(e, "BtnSave"));
    QCOMPARE(c.prompter().shown.size(), 1);
    QCOMPARE(c.prompter().shown[0].icon, Icon::Critical);
    QVERIFY(c.prompter().shown[0].text.contains(u("database is locked")));
    QCOMPARE(control<QLineEdit>(e, "YPmc")->text(), u("布洛芬"));
    QCOMPARE(control<QLineEdit>(e, "Yppy")->text(), u("blf"));
}

void TableEditorsTest::cancelAfterEditAddsANewDrug() {
    Clinic c;
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24", "", "瓶");
    DrugEditor e(c.session);
    open(e);
    click(control<QPushButton>(e, "BtnEdit"));
    click(control<QPushButton>(e, "btnCancel"));
    QCOMPARE(e.modePanel()->text(), u("当前操作：添加"));
    QVERIFY(control<QLineEdit>(e, "YPmc")->text().isEmpty());
    QCOMPARE(control<QComboBox>(e, "dw")->currentText(), u("瓶")); // the unit stays
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(e, "YPmc"));
    control<QLineEdit>(e, "YPmc")->setText(u("布洛芬"));
    click(control<QPushButton>(e, "BtnSave"));
    // If the cancelled change were still pending, the save would have renamed the first drug and
    // left 1 row. Two rows show that 布洛芬 was added.
    QCOMPARE(countRows(c.db(), drugTable()), 2);
    QCOMPARE(e.countPanel()->text(), u(" 列表中共有:2 种药品"));
}

// Each command asks for a permission of its own, numbered 22 to 25, and the number in the message
// tells which one was asked.
void TableEditorsTest::guardedDrugCommands_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("修改") << u("BtnEdit") << u("你没有进行此操作的权限,权限标识22,请与管理员联系 ！");
    QTest::newRow("删除") << u("BtnDel") << u("你没有进行此操作的权限,权限标识23,请与管理员联系 ！");
    QTest::newRow("清空") << u("btnDelAll") << u("你没有进行此操作的权限,权限标识24,请与管理员联系 ！");
    QTest::newRow("导出") << u("BtnAcToEx") << u("你没有进行此操作的权限,权限标识25,请与管理员联系 ！");
}

void TableEditorsTest::guardedDrugCommands() {
    QFETCH(QString, button);
    QFETCH(QString, refusal);
    // This user holds permission 5 alone, which is none of the four that the rows ask for.
    Clinic c({5});
    // The list must not be empty here: on an empty list these commands stop before they ask for a
    // permission.
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24");
    DrugEditor e(c.session);
    open(e);
    click(e.findChild<QPushButton *>(button));
    QCOMPARE(c.prompter().texts(), QStringList{refusal});
    QCOMPARE(c.prompter().shown[0].icon, Icon::Question);
    QCOMPARE(countRows(c.db(), drugTable()), 1);
    QCOMPARE(e.modePanel()->text(), u("当前操作：添加"));
}

void TableEditorsTest::drugCommandsDoNothingOnAnEmptyList() {
    // The same limited user as in guardedDrugCommands. That no refusal appears shows that the
    // empty list is noticed before the permission is checked.
    Clinic c({5});
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24");
    DrugEditor e(c.session);
    open(e);
    // No drug matches zzz, so the list is empty while the table still holds a row that a command
    // could harm.
    QTest::keyClicks(control<QLineEdit>(e, "Edt1"), u("zzz"));
    for (QPushButton *b : {control<QPushButton>(e, "BtnEdit"), control<QPushButton>(e, "BtnDel"),
                           control<QPushButton>(e, "btnDelAll"), control<QPushButton>(e, "BtnAcToEx"),
                           control<QPushButton>(e, "BtnPy")})
        click(b);
    // A finished conversion by BtnPy ends with a message, so the silence shows that this button
    // did nothing either.
    QVERIFY(c.prompter().shown.isEmpty());
    QCOMPARE(readDrug(c.db(), 1)->initials, u("amxlp"));
}

void TableEditorsTest::deleteAsksAndRemovesTheRow() {
    Clinic c;
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24");
    addDrug(c.db(), "青霉素针", "qmszh", "960万");
    DrugEditor e(c.session);
    open(e);
    // The second row is chosen so that a delete which ignored the selection and took the first
    // drug would be noticed.
    clickRow(e.listGrid(), 1);
    c.prompter().answers.enqueue(No);
    click(control<QPushButton>(e, "BtnDel"));
    QCOMPARE(countRows(c.db(), drugTable()), 2);
    c.prompter().answers.enqueue(Yes);
    click(control<QPushButton>(e, "BtnDel"));
    QCOMPARE(c.prompter().shown.last().text,
             u("确实要删除本条药品记录吗？\r\r药品名称：青霉素针　药品规格：960万  "));
    QCOMPARE(c.prompter().shown.last().caption, u("询问"));
    QCOMPARE(c.prompter().shown.last().defaultButton, No);
    QCOMPARE(countRows(c.db(), drugTable()), 1);
    // The answer No deleted nothing and logged nothing.
    QCOMPARE(auditEntryCount(c.db()), 1);
    verifyLogged(c.db(), audit_action::Deleted, u("ypb"), {u("名称：青霉素针"), u("规格：960万")});
    // The drug that remains was added without a code, so its first column is empty: a list of one
    // empty string means one row.
    QCOMPARE(listed(e.listGrid()), QStringList{u("")} /* 编码 column */);
    QCOMPARE(e.countPanel()->text(), u(" 列表中共有:1 种药品"));
}

void TableEditorsTest::clearAllAsksAndEmptiesTheList() {
    Clinic c;
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24");
    addDrug(c.db(), "青霉素针", "qmszh", "960万");
    DrugEditor e(c.session);
    open(e);
    QTest::keyClicks(control<QLineEdit>(e, "Edt1"), u("amx"));
    c.prompter().answers.enqueue(Yes);
    click(control<QPushButton>(e, "btnDelAll"));
    // Two boxes appear in turn. The question takes the queued Yes; the notice after it finds no
    // answer left and gets its default, OK.
    QCOMPARE(c.prompter().texts(),
             (QStringList{u("确实要清空所有药品记录吗？"), u("已经清空所有药品记录 ！")}));
    QCOMPARE(c.prompter().shown.first().defaultButton, No);
    QCOMPARE(countRows(c.db(), drugTable()), 0); // the unlisted drug too
    QCOMPARE(e.countPanel()->text(), u(" 列表中共有:0 种药品"));
    // The recorded messages are dropped so that the last check sees only what the clicks on the
    // emptied list bring up.
    c.prompter().clear();
    for (QPushButton *b : {control<QPushButton>(e, "BtnDel"), control<QPushButton>(e, "btnDelAll"),
                           control<QPushButton>(e, "BtnAcToEx"), control<QPushButton>(e, "BtnPy")})
        click(b);
    QVERIFY(c.prompter().shown.isEmpty());
}

void TableEditorsTest::batchPinyinConvertsEveryDrug() {
    Clinic c;
    // Both drugs start with initials that no conversion would produce, so a row that was passed
    // over would still read old.
    const qint64 a = addDrug(c.db(), "阿莫西林片", "old", "0.25x24");
    const qint64 b = addDrug(c.db(), "青霉素针", "old", "960万");
    DrugEditor e(c.session);
    open(e);
    // Narrows the list to the first drug. Both are converted all the same, because the command
    // works on the table and not on the listed rows.
    QTest::keyClicks(control<QLineEdit>(e, "Edt1"), u("0.25"));
    click(control<QPushButton>(e, "BtnPy"));
    QCOMPARE(c.prompter().texts(), QStringList{u("拼音转换完成")});
    QCOMPARE(c.prompter().shown[0].caption, u("Quenmori"));
    QCOMPARE(readDrug(c.db(), a)->initials, u("amxlp"));
    QCOMPARE(readDrug(c.db(), b)->initials, u("qmsz"));
    // The bar is compared with its own maximum, so the check holds whatever range the conversion
    // gives it.
    QCOMPARE(control<QProgressBar>(e, "Gauge1")->value(), control<QProgressBar>(e, "Gauge1")->maximum());
    // The list shows the new initials at its next listing only.
    QCOMPARE(e.listGrid()->rows()->value(0, u("拼音")).toString(), u("old"));
}

void TableEditorsTest::usageWordsJoinTheUsageBox() {
    Clinic c;
    DrugEditor e(c.session);
    open(e);
    // The focus is placed in the name box first, to show below that clicking a usage word does not
    // take it away.
    control<QLineEdit>(e, "YPmc")->setFocus();
    control<QLineEdit>(e, "Yfyl")->setText(u("0.5"));
    click(labelNamed(control<QWidget>(e, "usage"), u("tid")));
    click(labelNamed(control<QWidget>(e, "usage"), u("prn")));
    // The words are appended just as they are, without a separator: 0.5, then tid, then prn make
    // 0.5tidprn.
    QCOMPARE(control<QLineEdit>(e, "Yfyl")->text(), u("0.5tidprn"));
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(e, "YPmc"));
    QCOMPARE(control<QWidget>(e, "usage")->findChildren<ClickLabel *>().size(), 31);
}

void TableEditorsTest::exportWritesTheListedDrugs() {
    Clinic c;
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24");
    QTemporaryDir exports;
    DrugEditor e(c.session);
    // The export goes below a temporary folder that is removed at the end of the test, so nothing
    // is left among the user's own documents.
    e.setExportFolder(exports.path() + u("/文档"));
    open(e);
    click(control<QPushButton>(e, "BtnAcToEx"));
    QVERIFY2(c.prompter().shown.isEmpty(), qPrintable(c.prompter().texts().join(u(" | "))));
    // The launcher only records the address, so no spreadsheet program starts. This record is also
    // where the test learns the name of the file.
    QCOMPARE(c.s.launcher.opened.size(), 1);
    const QString written = c.s.launcher.opened[0].toLocalFile();
    QVERIFY(written.endsWith(u(".xlsx")));
    // Named after what it holds, in a documents folder made when missing.
    QVERIFY2(written.startsWith(exports.path() + u("/文档/Quenmori药品-")), qPrintable(written));
    QVERIFY(QFileInfo(written).size() > 0);
}

void TableEditorsTest::termEditorsTakeTheirKind_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    // Counted in bytes, two to an ideograph, so 200 lets in 100 characters. 0 stands for a box
    // without a validator, as the comparison below treats it.
    QTest::addColumn<int>("limit");
    QTest::newRow("诊断") << term_kind::Diagnosis << u("诊断") << 200;
    QTest::newRow("住址") << term_kind::Address << u("住址") << 0;
    QTest::newRow("临床症状") << term_kind::Symptom << u("临床症状") << 0;
    QTest::newRow("医嘱") << term_kind::Advice << u("医嘱内容") << 200;
    QTest::newRow("既往史") << term_kind::History << u("既往史") << 200;
}

void TableEditorsTest::termEditorsTakeTheirKind() {
    QFETCH(QString, code);
    QFETCH(QString, title);
    QFETCH(int, limit);
    Clinic c;
    // One phrase of every kind goes in, each named after its kind's caption. The list may then
    // show exactly one row, the editor's own caption; a second would mean that the kinds are
    // mixed.
    for (const TermKind &k : termKinds())
        addTerm(c.db(), qPrintable(k.caption), "g", k.code);
    const TermKind &kind = *termKindOf(code);
    TermEditor e(c.session, kind);
    open(e);
    QCOMPARE(e.objectName(), QString::fromLatin1(kind.windowName));
    QCOMPARE(e.windowTitle(), kind.caption);
    QCOMPARE(listed(e.listGrid()), QStringList{kind.caption});
    QCOMPARE(e.listGrid()->rows()->headerData(0, Qt::Horizontal).toString(), title);
    QCOMPARE(e.countPanel()->text(), u(" 列表中共有:1 条记录"));
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(e, "Mc"));
    auto *validator = qobject_cast<const Gb2312LimitValidator *>(control<QLineEdit>(e, "Mc")->validator());
    QCOMPARE(validator ? validator->limit() : 0, limit);

    // Typing stops at the limit where there is one.
    const QString longPhrase(150, QChar(0x75C5)); // 300 bytes
    type(control<QLineEdit>(e, "Mc"), longPhrase);
    // Of the 150 characters typed, a box with the limit 200 keeps 200 / 2 = 100, and one without a
    // limit keeps all 150.
    QCOMPARE(control<QLineEdit>(e, "Mc")->text().size(), limit ? limit / 2 : 150);
}

void TableEditorsTest::termEditKeepsTheKindAndReturnsToAdd() {
    Clinic c;
    const qint64 first = addTerm(c.db(), "感冒", "gm", term_kind::Diagnosis);
    addTerm(c.db(), "高血压", "gxy", term_kind::Diagnosis);
    TermEditor e(c.session, *termKindOf(term_kind::Diagnosis));
    open(e);
    const QPoint firstRow = e.listGrid()->visualRect(e.listGrid()->rows()->index(0, 0)).center();
    QTest::mouseClick(e.listGrid()->viewport(), Qt::LeftButton, {}, firstRow);
    // A double click on a row starts the change, as BtnEdit does, and puts the focus into the
    // phrase.
    QTest::mouseDClick(e.listGrid()->viewport(), Qt::LeftButton, {}, firstRow);
    QCOMPARE(e.modePanel()->text(), u("当前操作：修改"));
    QCOMPARE(control<QLineEdit>(e, "Mc")->text(), u("感冒"));
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(e, "Mc"));
    // gx matches gxy but not gm, so the phrase being changed drops out of the list. The save must
    // still reach it through the id that was loaded.
    QTest::keyClicks(control<QLineEdit>(e, "Edt1"), u("gx"));
    control<QLineEdit>(e, "Mc")->setText(u("流行性感冒"));
    control<QLineEdit>(e, "Py")->setText(u("lxxgm"));
    click(control<QPushButton>(e, "BtnSave"));
    const TermRow row = *readTerm(c.db(), first);
    QCOMPARE(row.name, u("流行性感冒"));
    QCOMPARE(row.kind, term_kind::Diagnosis);
    // Rows of a fresh table are numbered in the order they were added, so the second phrase has
    // the id after the first.
    QCOMPARE(readTerm(c.db(), first + 1)->name, u("高血压"));
    QCOMPARE(e.modePanel()->text(), u("当前操作：添加"));
    QVERIFY(control<QLineEdit>(e, "Mc")->text().isEmpty() && control<QLineEdit>(e, "Py")->text().isEmpty());
    QVERIFY(c.prompter().shown.isEmpty());
}

void TableEditorsTest::termDeleteAsksWithThePhrase() {
    Clinic c;
    addTerm(c.db(), "多饮水", "dys", term_kind::Advice);
    TermEditor e(c.session, *termKindOf(term_kind::Advice));
    open(e);
    c.prompter().answers.enqueue(Yes);
    // No row is clicked before this: the delete takes the list's current row, which is its only
    // one.
    click(control<QPushButton>(e, "BtnDel"));
    QCOMPARE(c.prompter().texts(), QStringList{u("确实要删除本条医嘱记录吗？\r\r名称：多饮水")});
    QCOMPARE(c.prompter().shown.first().defaultButton, No);
    QCOMPARE(countRows(c.db(), termTable()), 0);
    QCOMPARE(e.countPanel()->text(), u(" 列表中共有:0 条记录"));
    verifyLogged(c.db(), audit_action::Deleted, u("Tbset"), {u("名称：多饮水"), u("标识：40")});
}

void TableEditorsTest::formulaDrugClicksComposeTheText() {
    Clinic c;
    addDrug(c.db(), "青霉素针", "qmsz", "960万");
    addDrug(c.db(), "阿莫西林片", "amxlp", "0.25x24", "0.5 tid");
    FormulaEditor e(c.session);
    open(e);
    // A click appends the drug's name, two blanks and the specification on a line of their own. A
    // usage follows on a second line only when the drug has one, so the first drug gives one line
    // and the second gives two.
    clickRow(control<DataGrid>(e, "Ypb1"), 0);
    clickRow(control<DataGrid>(e, "Ypb1"), 1);
    QCOMPARE(control<QTextEdit>(e, "Memo1")->toPlainText(),
             u("青霉素针  960万\n阿莫西林片  0.25x24\n   用法:0.5 tid"));
    control<QTextEdit>(e, "Memo1")->clear();
    // With this box ticked the text runs on in one line: name and usage without the specification,
    // and four blanks between drugs.
    click(control<QCheckBox>(e, "CB1"));
    clickRow(control<DataGrid>(e, "Ypb1"), 1);
    // Clicking the row that is already current adds the drug again, so it is the click that counts
    // and not a change of row.
    clickRow(control<DataGrid>(e, "Ypb1"), 1);
    QCOMPARE(control<QTextEdit>(e, "Memo1")->toPlainText(), u("阿莫西林片0.5 tid    阿莫西林片0.5 tid"));
    // The drug search of the group.
    QTest::keyClicks(control<QLineEdit>(e, "Edt1"), u("960"));
    QCOMPARE(listed(control<DataGrid>(e, "Ypb1")), QStringList{u("青霉素针")});
}

void TableEditorsTest::pickListOpensFiltersAndJoins() {
    Clinic c;
    FormulaEditor e(c.session);
    open(e);
    click(control<QToolButton>(e, "BtnListZd"));
    QVERIFY(!control<QFrame>(e, "PnList")->isVisible()); // no diagnoses yet

    // These are added while the editor is open: the pick list reads the phrases when its button is
    // clicked. The address is there to show that only diagnoses are offered.
    addTerm(c.db(), "感冒", "gm", term_kind::Diagnosis);
    addTerm(c.db(), "咳嗽", "ks", term_kind::Diagnosis);
    addTerm(c.db(), "城关镇", "cgz", term_kind::Address);
    click(control<QToolButton>(e, "BtnListZd"));
    QVERIFY(control<QFrame>(e, "PnList")->isVisible());
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(e, "EdtList"));
    QCOMPARE(listed(control<DataGrid>(e, "DbGList")), (QStringList{u("感冒"), u("咳嗽")}));
    QTest::keyClicks(control<QLineEdit>(e, "EdtList"), u("m"));
    // m stands inside gm but begins neither gm nor ks, so this filter compares initials from their
    // start.
    QCOMPARE(listed(control<DataGrid>(e, "DbGList")), QStringList{});
    control<QLineEdit>(e, "EdtList")->clear();
    clickRow(control<DataGrid>(e, "DbGList"), 0);
    clickRow(control<DataGrid>(e, "DbGList"), 1);
    // Picked phrases are joined with a full stop, and the panel stays open for the next one until
    // BtnExit2 closes it.
    QCOMPARE(control<QLineEdit>(e, "Zd")->text(), u("感冒.咳嗽"));
    QVERIFY(control<QFrame>(e, "PnList")->isVisible());
    // By keys: Down from the filter box into the list, Enter picks the row.
    control<QLineEdit>(e, "Zd")->clear();
    // The clicks above left a current row. Without clearing it, Down would move on from there and
    // the check could not expect the first phrase.
    control<DataGrid>(e, "DbGList")->setCurrentIndex({});
    control<QLineEdit>(e, "EdtList")->setFocus();
    QTest::keyClick(control<QLineEdit>(e, "EdtList"), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), control<DataGrid>(e, "DbGList"));
    QTest::keyClick(control<DataGrid>(e, "DbGList"), Qt::Key_Return);
    QCOMPARE(control<QLineEdit>(e, "Zd")->text(), u("感冒"));
    QVERIFY(control<QFrame>(e, "PnList")->isVisible());
    click(control<QPushButton>(e, "BtnExit2"));
    QVERIFY(!control<QFrame>(e, "PnList")->isVisible());
}

void TableEditorsTest::diagnosisLabelAsksItsPermission() {
    // Permission 7 without 8: the label asks for a permission of its own, shown with two digits as
    // 08.
    Clinic refused({7});
    FormulaEditor e(refused.session);
    open(e);
    click(control<ClickLabel>(e, "lbl2"));
    QCOMPARE(refused.prompter().texts(),
             QStringList{u("你没有进行此操作的权限,权限标识08,请与管理员联系 ！")});
    // The refusal must come before the window: none may have been run, not even briefly.
    QVERIFY(refused.s.dialogs.seen.isEmpty());

    Clinic allowed({7, 8});
    FormulaEditor f(allowed.session);
    open(f);
    click(control<ClickLabel>(f, "lbl2"));
    // No step is queued, so the scripted runner records the window's object name and rejects it at
    // once.
    QCOMPARE(allowed.s.dialogs.seen, QStringList{u("TFrmZd")});
}

void TableEditorsTest::formulaSaveTellsAndKeepsTheDiagnosis() {
    Clinic c;
    FormulaEditor e(c.session);
    open(e);
    type(control<QLineEdit>(e, "Yfmc"), u("银翘散"));
    QCOMPARE(control<QLineEdit>(e, "Yfpy")->text(), u("yqs"));
    // The formula's boxes have no entry limit: sixty ideographs stay sixty.
    const QString long60 = u("风热感冒咳嗽").repeated(10);
    control<QLineEdit>(e, "Zd")->setFocus();
    // Typed key by key, because an entry limit acts on keys and setText would pass it by.
    type(control<QLineEdit>(e, "Zd"), long60);
    QCOMPARE(control<QLineEdit>(e, "Zd")->text(), long60);
    control<QLineEdit>(e, "Zd")->setText(u("风热感冒"));
    click(control<QPushButton>(e, "BtnSave"));
    QCOMPARE(c.prompter().texts(), QStringList{u("请输入验方内容 ！")});
    // After the refusal the focus is in the box that has to be filled.
    QCOMPARE(QApplication::focusWidget(), control<QTextEdit>(e, "Memo1"));
    control<QTextEdit>(e, "Memo1")->setPlainText(u("金银花 10g\n连翘 10g"));
    click(control<QPushButton>(e, "BtnSave"));
    QCOMPARE(c.prompter().shown.last().text, u("验方添加成功!"));
    QCOMPARE(c.prompter().shown.last().caption, u("Quenmori"));
    // The diagnosis is kept for the next formula, while the name, the initials and the text are
    // emptied for it.
    QCOMPARE(control<QLineEdit>(e, "Zd")->text(), u("风热感冒"));
    QVERIFY(control<QLineEdit>(e, "Yfmc")->text().isEmpty() &&
            control<QLineEdit>(e, "Yfpy")->text().isEmpty() &&
            control<QTextEdit>(e, "Memo1")->toPlainText().isEmpty());
    QCOMPARE(e.countPanel()->text(), u(" 验方列表中共有:1 条记录"));
    // Line ends are stored as carriage return and line feed, while the box works with a line feed
    // alone. The change below loads the text back into the box with the single form.
    QCOMPARE(readFormula(c.db(), 1)->text, u("金银花 10g\r\n连翘 10g"));

    click(control<QPushButton>(e, "BtnEdit"));
    QCOMPARE(control<QTextEdit>(e, "Memo1")->toPlainText(), u("金银花 10g\n连翘 10g"));
    QCOMPARE(e.modePanel()->text(), u("当前操作：修改"));
    control<QLineEdit>(e, "Yfmc")->setText(u("银翘散加减"));
    click(control<QPushButton>(e, "BtnSave"));
    QCOMPARE(c.prompter().shown.last().text, u("验方修改成功!"));
    QCOMPARE(e.modePanel()->text(), u("当前操作：添加"));
    QCOMPARE(readFormula(c.db(), 1)->name, u("银翘散加减"));
    QCOMPARE(countRows(c.db(), formulaTable()), 1);
}

void TableEditorsTest::formulaUsageGoesInAtTheCaret() {
    Clinic c;
    FormulaEditor e(c.session);
    open(e);
    control<QTextEdit>(e, "Memo1")->setPlainText(u("ab"));
    QTextCursor cursor = control<QTextEdit>(e, "Memo1")->textCursor();
    // Position 1 lies between a and b. Each word goes in at the caret and leaves the caret behind
    // it, so the second follows the first and b stays last.
    cursor.setPosition(1);
    control<QTextEdit>(e, "Memo1")->setTextCursor(cursor);
    click(labelNamed(&e, u("tid")));
    click(labelNamed(&e, u("用法:iv/gtt qd")));
    QCOMPARE(control<QTextEdit>(e, "Memo1")->toPlainText(), u("atid用法:iv/gtt qdb"));
    // One undo takes back both words together. It cannot go further back than ab, because
    // setPlainText starts a new undo history.
    control<QTextEdit>(e, "Memo1")->undo();
    QCOMPARE(control<QTextEdit>(e, "Memo1")->toPlainText(), u("ab"));
}

void TableEditorsTest::deskCommandsOpenTheEditors() {
    TestDatabase t;
    TestServices s;
    s.folder = t.folder();
    // Program::start() runs the login window through the scripted runner, so the step that fills
    // it in must be queued before. Without a step the login would be rejected.
    s.dialogs.steps.enqueue(logIn(kAdminPassword));
    Session session(t.db(), s.services());
    Program program(session);
    QVERIFY(program.start());
    // Each command of the desk with the object name of the window it has to open; the scripted
    // runner records windows by that name.
    const QList<QPair<QAction *, QString>> commands = {
        {program.command("Nypb"), u("TFrmYPb")},    {program.command("Nyfb"), u("TFrmYfb")},
        {program.command("NZdb"), u("TFrmZd")},     {program.command("Ndzb"), u("TFrmAddress")},
        {program.command("NLczzb"), u("TFrmLczz")}, {program.command("NYzb"), u("TFrmYzb")},
        {program.command("NJws"), u("TFrmJwsB")},   {program.command("NCautionRules"), u("TFrmCautionRules")},
    };
    for (const auto &[action, window] : commands) {
        QVERIFY(action->isEnabled());
        // The steps are used up by now, so each window is closed as soon as it is shown and
        // trigger() returns. The window just opened is therefore the last one recorded.
        action->trigger();
        QCOMPARE(s.dialogs.seen.last(), window);
    }
}

// Supplies main() with a QApplication for the widgets. The moc file has to be included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TableEditorsTest)
#include "test_table_editors.moc"
