// Opens the reference table editors on a large database and times what the
// user waits for: each editor with its list drawn, each keystroke in a search
// box until the grid has drawn its result, a save or delete of one row with
// the list redrawn, and batch pinyin of every drug.
//
//   make_desk_db /tmp/big/data.mdb 0 && bench_tables /tmp/big/data.mdb
#include "app/login_users.h"
#include "app/session.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "tables/drug_rules.h"
#include "tables/editor_lists.h"
#include "tables/term_kinds.h"
#include "tables/ui/drug_editor.h"
#include "tables/ui/formula_editor.h"
#include "tables/ui/term_editor.h"
#include "widgets/data_grid.h"

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qm;
using namespace qm::bench;

namespace {

// Answers Yes to every question and keeps quiet about the rest.
class QuietPrompter : public Prompter {
  public:
    // The answer comes back at once, so no window ever waits for a click while the clock runs.
    Button show(QWidget *, const Message &m) override {
        // Critical messages are still printed, so an error reported during a run shows up among
        // the timings.
        if (m.icon == Icon::Critical)
            std::printf("  [error] %s\n", qPrintable(m.text));
        // The buttons are a bit mask: a question offering Yes and No gets Yes, and a message
        // without a Yes button gets Ok.
        return (m.buttons & Yes) ? Yes : Ok;
    }
};

// Sends one keystroke to the box. The text "<bs>" stands for Backspace; any other string travels
// as the text of the event.
void typeKey(QWidget *box, const QString &key) {
    if (key == QLatin1String("<bs>")) {
        QTest::keyClick(box, Qt::Key_Backspace);
        return;
    }
    // The key code is 0 because a line edit inserts the event's text, so a Chinese character goes
    // in the same way as a Latin letter. sendEvent delivers directly, so the box has handled the
    // press before the next statement.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
    QApplication::sendEvent(box, &release);
}

// Works on its own copy, so the caller's times keep the order in which they were measured.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // With an even count this is the upper of the two middle values: of six times, index 3, the
    // fourth smallest. No times give 0.
    return v.empty() ? 0 : v[v.size() / 2];
}

// Types the keys one by one; prints each and the median.
void typeInto(const char *what, QLineEdit *box, DataGrid *grid, const QStringList &keys) {
    std::vector<double> times;
    std::printf("  keystrokes in %s:", what);
    for (const QString &key : keys) {
        // Each key has a fresh timer, and its time is stored before it is printed, so console
        // output is in none of the figures.
        QElapsedTimer t;
        t.start();
        // The box keeps its text between keys, so the searches build on each other: "a", "m", "x",
        // "<bs>" search for a, am, amx and am again.
        typeKey(box, key);
        drawn(grid);
        times.push_back(ms(t));
        std::printf(" %.1f", times.back());
    }
    std::printf(" ms; median %.2f ms\n", median(times));
}

// Makes the editor, shows it and waits until its list is drawn, all inside the clock. The editor
// is left open in out, and the caller must delete it.
template <typename Editor, typename... Args> double openTime(Editor *&out, Args &&...args) {
    QElapsedTimer t;
    t.start();
    out = new Editor(std::forward<Args>(args)...);
    out->show();
    drawn(out->listGrid());
    return ms(t);
}

// Times an add, a change and a delete on one row, in that order: each step works on the row the
// step before it left current. The row added is the row deleted, so the list ends as long as it
// began.
void timeSaveAndDelete(RecordEditor &editor, QPushButton *save, const std::function<void()> &fill) {
    DataGrid *grid = editor.listGrid();
    QElapsedTimer t;
    // The fields are filled before the clock starts, here and for the change below, so only the
    // click and the redraw count.
    fill();
    t.start();
    save->click();
    drawn(grid);
    const double added = ms(t);
    // Change the row just added: the list keeps the current row.
    editor.editCurrent();
    fill();
    t.restart();
    save->click();
    drawn(grid);
    const double changed = ms(t);
    t.restart();
    // The delete needs no filling. Its time is read while the arguments of the printf below are
    // evaluated, so before the line is written.
    editor.deleteCurrent();
    drawn(grid);
    std::printf("  save (add) %.2f ms, save (change) %.2f ms, delete %.2f ms, with the list redrawn\n", added,
                changed, ms(t));
}

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin when the application object is made, so this must come first. A
    // value already set in the environment is kept, which lets the run be watched on a real
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked only after QApplication has removed the options Qt knows from argc and argv, so that
    // what remains is the program's own.
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tables <data.mdb>\n");
        return 2;
    }
    QuietPrompter prompter;
    BenchClock clock;
    // The folder is deleted with everything in it when this object goes. It is declared before the
    // database, so it is destroyed after it.
    QTemporaryDir work;
    const ProgramFolder folder(work.path());
    // Holds plain pointers to the objects above, which must therefore outlive the session that
    // uses them.
    Services services{&prompter, &clock, nullptr, nullptr, nullptr, &folder};
    // The run writes; it works on a copy so the figures repeat.
    const QString copy = work.filePath(QStringLiteral("data.mdb"));
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), copy)) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }
    FileDatabase db(copy, QStringLiteral("qmt_ezc"));
    db.open();
    Session session(db, services);
    const auto users = loadLoginUsers(db);
    // The editors run under a logged-in user. The first one listed will do; a database without
    // users ends the run here.
    if (users.isEmpty())
        return 1;
    session.setUser({users[0].name, users[0].number});

    {
        // The search alone, without the grid, for comparison.
        EditorList list(drugEditorListSql(), MatchFrom::Anywhere);
        // Called once outside the clock, so the median below covers the searches alone.
        list.all(db);
        QElapsedTimer t;
        std::vector<double> times;
        for (const char *typed : {"a", "am", "amx", "1", "10", "10m"}) {
            t.start();
            list.search(db, QString::fromLatin1(typed));
            times.push_back(ms(t));
        }
        std::printf("drug search without the grid: median %.2f ms\n", median(times));
    }
    std::printf("drug editor:\n");
    DrugEditor *drugs = nullptr;
    const double drugsOpened = openTime(drugs, session);
    std::printf("  open with the list drawn: %.2f ms (%d drugs)\n", drugsOpened, drugs->list()->count());
    // Both words are backspaced away again, so the box is empty when the saves below are timed.
    typeInto("Edt1", control<QLineEdit>(*drugs, "Edt1"), drugs->listGrid(),
             {QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("x"), QStringLiteral("<bs>"),
              QStringLiteral("<bs>"), QStringLiteral("<bs>"), QStringLiteral("1"), QStringLiteral("0"),
              QStringLiteral("m"), QStringLiteral("<bs>"), QStringLiteral("<bs>"), QStringLiteral("<bs>")});
    // The same texts are filled in for the add and for the change, so the second save writes equal
    // values over the row. The control lookups happen in here too, outside the clock.
    timeSaveAndDelete(*drugs, control<QPushButton>(*drugs, "BtnSave"), [drugs] {
        control<QLineEdit>(*drugs, "YPmc")->setText(QStringLiteral("测试药品"));
        control<QLineEdit>(*drugs, "Yppy")->setText(QStringLiteral("csyp"));
        control<QLineEdit>(*drugs, "Ypgh")->setText(QStringLiteral("0.25x24"));
    });
    QElapsedTimer t;
    t.start();
    drugs->renewInitials();
    std::printf("  batch pinyin through the window: %.2f ms\n", ms(t));
    t.restart();
    // The same batch without the editor, to set against the figure above; it returns the number of
    // drugs printed below.
    const qint64 renewed = renewDrugInitials(db, {});
    std::printf("  batch pinyin of %lld drugs, rules alone: %.2f ms\n", renewed, ms(t));
    // Each editor is deleted before the next one opens, so no two are open together.
    delete drugs;

    std::printf("formula editor:\n");
    FormulaEditor *formulas = nullptr;
    const double formulasOpened = openTime(formulas, session);
    std::printf("  open with both lists drawn: %.2f ms (%d formulas, %d drugs)\n", formulasOpened,
                formulas->list()->count(), formulas->drugList()->count());
    typeInto("Edt2", control<QLineEdit>(*formulas, "Edt2"), formulas->listGrid(),
             {QStringLiteral("h"), QStringLiteral("q"), QStringLiteral("<bs>"), QStringLiteral("<bs>"),
              QStringLiteral("感"), QStringLiteral("<bs>")});
    // Keys in this box are timed against the grid Ypb1 rather than the formula list, so that is
    // the grid drawn before each time is read.
    typeInto("Edt1", control<QLineEdit>(*formulas, "Edt1"), control<DataGrid>(*formulas, "Ypb1"),
             {QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("<bs>"), QStringLiteral("<bs>")});
    t.restart();
    // Opened before the keys below are typed into EdtList, since they search the list shown here.
    formulas->openPickList();
    drawn(control<DataGrid>(*formulas, "DbGList"));
    std::printf("  diagnosis pick list opened: %.2f ms (%d rows)\n", ms(t), formulas->pickList()->count());
    typeInto("EdtList", control<QLineEdit>(*formulas, "EdtList"), control<DataGrid>(*formulas, "DbGList"),
             {QStringLiteral("g"), QStringLiteral("m"), QStringLiteral("<bs>"), QStringLiteral("<bs>")});
    timeSaveAndDelete(*formulas, control<QPushButton>(*formulas, "BtnSave"), [formulas] {
        control<QLineEdit>(*formulas, "Yfmc")->setText(QStringLiteral("测试验方"));
        control<QLineEdit>(*formulas, "Yfpy")->setText(QStringLiteral("csyf"));
        control<QLineEdit>(*formulas, "Zd")->setText(QStringLiteral("感冒"));
        control<QTextEdit>(*formulas, "Memo1")->setPlainText(QStringLiteral("金银花 10g"));
    });
    delete formulas;

    // One editor class serves every kind of term, so each pass opens, times and deletes its own
    // editor.
    for (const TermKind &kind : termKinds()) {
        std::printf("%s:\n", qPrintable(kind.caption));
        TermEditor *terms = nullptr;
        const double opened = openTime(terms, session, kind);
        std::printf("  open with the list drawn: %.2f ms (%d phrases)\n", opened, terms->list()->count());
        typeInto("Edt1", control<QLineEdit>(*terms, "Edt1"), terms->listGrid(),
                 {QStringLiteral("g"), QStringLiteral("m"), QStringLiteral("<bs>"), QStringLiteral("<bs>")});
        timeSaveAndDelete(*terms, control<QPushButton>(*terms, "BtnSave"), [terms] {
            control<QLineEdit>(*terms, "Mc")->setText(QStringLiteral("测试"));
            control<QLineEdit>(*terms, "Py")->setText(QStringLiteral("cs"));
        });
        delete terms;
    }
    return 0;
}
