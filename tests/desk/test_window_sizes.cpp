// Every window and dialog of the program fits a 1366 × 768 screen with a
// panel, every control inside it, at the platform's font and at the larger
// one a Chinese desktop gives. The desk fits the screen it is shown on: the
// run's screen is QM_TEST_SCREEN, "1366x728@1" unless set (ctest runs it
// again at 150 % of 1920 × 1040).
#include "admin/ui/lock_window.h"
#include "admin/ui/settings_dialog.h"
#include "admin/ui/users_dialog.h"
#include "admin/user_rules.h"
#include "app/session.h"
#include "app/ui/login_dialog.h"
#include "desk/ui/about_dialog.h"
#include "desk/ui/desk_window.h"
#include "desk/ui/editing_aids.h"
#include "desk/ui/slip_panel.h"
#include "maintenance/ui/compaction_window.h"
#include "maintenance/ui/import_window.h"
#include "records/ui/records_browser.h"
#include "report/report_viewer.h"
#include "store/reference_rows.h"
#include "support/controls.h"
#include "support/offscreen_screen.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "tables/term_kinds.h"
#include "tables/ui/drug_editor.h"
#include "tables/ui/formula_editor.h"
#include "tables/ui/term_editor.h"
#include "widgets/screen_room.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace qm;
using namespace qm::test;

namespace {

// Stands in for the report viewer that RecordsBrowser takes: show() does nothing, so no report
// window opens during a run.
class NoViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &) override {}
};

using Make = std::function<std::unique_ptr<QWidget>(Session &)>;

// Everything a window needs, built afresh for each data row. Members are destroyed in reverse
// order, so the session goes before the viewer, services and database declared above it. A window
// built on the session must be gone before the Clinic is.
struct Clinic {
    TestDatabase t;
    TestServices s;
    NoViewer viewer;
    std::unique_ptr<Session> session;
    Clinic() {
        // The folder is set before services() is called, so the session is built with it already
        // in place.
        s.folder = t.folder();
        session = std::make_unique<Session>(t.db(), s.services());
        session->setUser({QStringLiteral("admin"), kAdminNumber});
    }
};

// Both limits are inclusive: a size equal to kScreenRoom still fits, and one pixel more in either
// direction does not.
bool fits(QSize size) {
    return size.width() <= kScreenRoom.width() && size.height() <= kScreenRoom.height();
}

// The program's font for one case: the platform's (0) or one of so many
// pixels, as a Chinese desktop may give; the platform's again afterwards.
class ProgramFont {
  public:
    // The font is changed on a copy, so family and weight stay the platform's. Construct this
    // before any window, so that the window is built and laid out with the font under test.
    explicit ProgramFont(int pixels) : platform_(QApplication::font()) {
        if (pixels > 0) {
            QFont larger = platform_;
            larger.setPixelSize(pixels);
            QApplication::setFont(larger);
        }
    }
    // Runs on an early return from a failed check too, so a larger font cannot leak into the next
    // row.
    ~ProgramFont() { QApplication::setFont(platform_); }

  private:
    QFont platform_;
};

QString describe(QSize s) {
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

} // namespace

class WindowSizesTest : public QObject {
    Q_OBJECT

  private slots:
    void everyWindowFits_data();
    void everyWindowFits();
    void deskFitsTheScreen_data();
    void deskFitsTheScreen();
    // Takes its rows from deskFitsTheScreen_data, so a font added there is tried on the drug list
    // as well.
    void drugListShowsEveryHeading_data() { deskFitsTheScreen_data(); }
    void drugListShowsEveryHeading();
};

// Ten windows at two fonts make twenty rows, named like "records at 16".
void WindowSizesTest::everyWindowFits_data() {
    QTest::addColumn<int>("fontPixels"); // 0: the platform's own
    QTest::addColumn<QString>("window");
    // Each name must also be a key of the makers map in everyWindowFits, whose at() throws on an
    // unknown one.
    const QStringList windows = {QStringLiteral("records"),    QStringLiteral("drugs"),
                                 QStringLiteral("formulas"),   QStringLiteral("terms"),
                                 QStringLiteral("settings"),   QStringLiteral("users"),
                                 QStringLiteral("login"),      QStringLiteral("import"),
                                 QStringLiteral("compaction"), QStringLiteral("about")};
    for (int pixels : {0, 16})
        for (const QString &w : windows)
            QTest::newRow(qPrintable(w + QStringLiteral(" at ") + QString::number(pixels))) << pixels << w;
}

void WindowSizesTest::everyWindowFits() {
    QFETCH(int, fontPixels);
    QFETCH(QString, window);
    const ProgramFont font(fontPixels);
    Clinic c;
    Session &s = *c.session;
    // The map holds functions, not windows, so only the window the row names is built.
    const std::map<QString, Make> makers = {
        {QStringLiteral("records"),
         [&c](Session &s) { return std::make_unique<RecordsBrowser>(s, c.viewer); }},
        {QStringLiteral("drugs"), [](Session &s) { return std::make_unique<DrugEditor>(s); }},
        {QStringLiteral("formulas"), [](Session &s) { return std::make_unique<FormulaEditor>(s); }},
        {QStringLiteral("terms"),
         [](Session &s) { return std::make_unique<TermEditor>(s, *termKindOf(term_kind::Symptom)); }},
        {QStringLiteral("settings"), [](Session &s) { return std::make_unique<SettingsDialog>(s); }},
        {QStringLiteral("users"), [](Session &s) { return std::make_unique<UsersDialog>(s); }},
        {QStringLiteral("login"),
         [](Session &s) { return std::make_unique<LoginDialog>(s.db(), s.prompter()); }},
        {QStringLiteral("import"),
         [](Session &s) { return std::make_unique<ImportWindow>(s, ImportMode::Prescriptions); }},
        {QStringLiteral("compaction"), [](Session &s) { return std::make_unique<CompactionWindow>(s); }},
        {QStringLiteral("about"), [](Session &s) { return std::make_unique<AboutDialog>(s.folder().dir()); }},
    };
    std::unique_ptr<QWidget> w = makers.at(window)(s);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // A window the user may resize is judged at its smallest.
    const bool fixed = w->minimumSize() == w->maximumSize();
    // The larger of hint and minimum is taken in each direction: a hint of 700 x 300 with a
    // minimum of 640 x 400 gives 700 x 400.
    if (!fixed)
        w->resize(w->minimumSizeHint().expandedTo(w->minimumSize()));
    // Delivers pending resize and layout events, so the sizes read below are settled ones.
    QApplication::processEvents();
    // Pictures of the windows for a look by eye, when asked for.
    const QString shots = qEnvironmentVariable("QM_WINDOW_SHOTS");
    if (!shots.isEmpty())
        w->grab().save(QStringLiteral("%1/%2-%3.png").arg(shots, window).arg(fontPixels));
    QVERIFY2(fits(w->size()), qPrintable(describe(w->size())));
    // The layout's own need must fit the window too, or controls would be squeezed. A need of 600
    // x 450 in a window of 640 x 400 is cut to 600 x 400 by boundedTo, differs from itself and
    // fails.
    if (w->layout())
        QVERIFY2(fits(w->layout()->totalMinimumSize()) &&
                     w->layout()->totalMinimumSize().boundedTo(w->size()) == w->layout()->totalMinimumSize(),
                 qPrintable(describe(w->layout()->totalMinimumSize()) + QStringLiteral(" in ") +
                            describe(w->size())));
    // Every control shown lies inside the window.
    for (QWidget *child : w->findChildren<QWidget *>()) {
        // Skips what takes no room in this window: controls hidden within it, children that are
        // windows of their own, and those without width.
        if (!child->isVisibleTo(w.get()) || child->isWindow() || child->width() == 0)
            continue;
        // A child's position is relative to its parent, so it is mapped up to the window: 10,20
        // inside a box at 300,400 becomes 310,420.
        const QRect at(child->mapTo(w.get(), QPoint(0, 0)), child->size());
        QVERIFY2(w->rect().contains(at),
                 qPrintable(child->objectName() + QLatin1Char(' ') +
                            QString::fromLatin1(child->metaObject()->className()) +
                            QStringLiteral(" at %1,%2 %3").arg(at.x()).arg(at.y()).arg(describe(at.size()))));
    }
    w.reset();
}

void WindowSizesTest::deskFitsTheScreen_data() {
    QTest::addColumn<int>("fontPixels");
    QTest::newRow("platform font") << 0;
    QTest::newRow("16 px") << 16;
}

void WindowSizesTest::deskFitsTheScreen() {
    QFETCH(int, fontPixels);
    const ProgramFont font(fontPixels);
    Clinic c;
    DeskWindow desk(*c.session);
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    // An open slip is needed before measuring, since its controls are looked at below.
    desk.newSlip();
    QVERIFY(desk.slip()->isOpen());
    desk.resize(desk.minimumSize());
    // The window system may apply a resize late, so the size is polled until it matches.
    QTRY_COMPARE(desk.size(), desk.minimumSize());
    const QRect room = desk.screen()->availableGeometry();
    const QSize frame = desk.frameGeometry().size() - desk.size();
    // The desk's minimum gives way to a small screen, each direction for itself. Were
    // kSmallestSize 1280 x 720, a room of 1366 x 728 and a frame of 4 x 30 would leave 1362 x 698,
    // and the minimum would be 1280 x 698.
    QCOMPARE(desk.minimumSize(), DeskWindow::kSmallestSize.boundedTo(room.size() - frame));
    QVERIFY2(
        desk.frameGeometry().width() <= room.width() && desk.frameGeometry().height() <= room.height(),
        qPrintable(describe(desk.frameGeometry().size()) + QStringLiteral(" on ") + describe(room.size())));

    // The status bar, and every control outside the scrolling slip side, in the window.
    QVERIFY(desk.rect().contains(QRect(desk.statusBar()->mapTo(&desk, QPoint()), desk.statusBar()->size())));
    // The bar lying inside the window does not prove that its panels do, so each is checked by
    // itself.
    for (int i = 0; i < 3; ++i) {
        const QLabel *panel = desk.statusPanel(i);
        QVERIFY(desk.rect().contains(QRect(panel->mapTo(&desk, QPoint()), panel->size())));
    }
    auto *scroller = desk.findChild<QScrollArea *>(QStringLiteral("SlipScroller"));
    QVERIFY(scroller);
    for (QWidget *child : desk.findChildren<QWidget *>()) {
        // Controls in the scroller's content may rightly lie beyond the window's edge, so they are
        // left to the scrolling check below.
        if (!child->isVisibleTo(&desk) || child->isWindow() || child->width() == 0 ||
            scroller->widget()->isAncestorOf(child))
            continue;
        const QRect at(child->mapTo(&desk, QPoint()), child->size());
        QVERIFY2(desk.rect().contains(at), qPrintable(child->objectName() + QLatin1Char(' ') +
                                                      QString::fromLatin1(child->metaObject()->className())));
    }
    // What the slip side cannot show at once, it scrolls to: its last line
    // and the shadow below it.
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    for (QWidget *far :
         {static_cast<QWidget *>(control<QLineEdit>(*desk.slip(), "Doctor")), desk.slipShadow()}) {
        // Mapped to the viewport rather than the content, so the position reflects how far the
        // side has scrolled.
        const QRect at(far->mapTo(scroller->viewport(), QPoint()), far->size());
        // Only the bottom edge counts. QRect's bottom() is the last row inside: in a viewport 500
        // high it is 499, so a control 30 high at 470 passes and one 31 high fails.
        QVERIFY2(scroller->viewport()->rect().bottom() >= at.bottom(), qPrintable(far->objectName()));
    }
}

// The drug list's six headings, 拼音 last, all in sight without scrolling.
void WindowSizesTest::drugListShowsEveryHeading() {
    QFETCH(int, fontPixels);
    const ProgramFont font(fontPixels);
    Clinic c;
    DrugEditor editor(*c.session);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *grid = editor.findChild<QTableView *>(QStringLiteral("Ypb"));
    QVERIFY(grid);
    QApplication::processEvents();
    const QHeaderView *head = grid->horizontalHeader();
    // Turns the rightmost place on screen into the model's column number; the two differ once
    // columns are moved.
    const int last = head->logicalIndex(head->count() - 1);
    QCOMPARE(grid->model()->headerData(last, Qt::Horizontal).toString(), QStringLiteral("拼音"));
    // The right edge of the last heading in viewport coordinates: a left edge of 620 and a width
    // of 80 give 700, which fits a viewport 700 wide but not one of 699.
    const int lastRight = head->sectionViewportPosition(last) + head->sectionSize(last);
    QVERIFY2(lastRight <= grid->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(lastRight).arg(grid->viewport()->width())));
    // A maximum of 0 means the scroll bar has no range, so the columns need no sideways scrolling.
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
}

int main(int argc, char **argv) {
    // Must come before QApplication, which picks its platform and screens when constructed; this
    // is why main is written out instead of using QTEST_MAIN. The default applies only when the
    // variable is unset, and a value that is refused ends the run.
    if (!qm::test::useOffscreenScreen(qEnvironmentVariable("QM_TEST_SCREEN", QStringLiteral("1366x728@1"))))
        qFatal("QM_TEST_SCREEN is not WIDTHxHEIGHT@SCALE");
    QApplication app(argc, argv);
    WindowSizesTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_window_sizes.moc"
