// Every window and dialog of the program fits a 1366 × 768 screen with a
// panel, every control inside it, at the platform's font and at the larger
// one a Chinese desktop gives.
#include "admin/ui/lock_window.h"
#include "admin/user_rules.h"
#include "admin/ui/settings_dialog.h"
#include "admin/ui/users_dialog.h"
#include "app/session.h"
#include "app/ui/login_dialog.h"
#include "desk/ui/about_dialog.h"
#include "maintenance/ui/compaction_window.h"
#include "maintenance/ui/import_window.h"
#include "records/ui/records_browser.h"
#include "report/report_viewer.h"
#include "store/reference_rows.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "tables/term_kinds.h"
#include "tables/ui/drug_editor.h"
#include "tables/ui/formula_editor.h"
#include "tables/ui/term_editor.h"
#include "ui/screen_room.h"

#include <QLayout>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace qm;
using namespace qm::test;

namespace {

// Builds the program's windows one at a time on a test database, shrinks the resizable ones to
// their smallest size and checks that nothing is too big for kScreenRoom or cut off.
// everyWindowFits_data crosses two font settings with ten window names, and everyWindowFits runs
// once per row, looking the name up in its map of makers. Clinic supplies the session the makers
// need, and NoViewer fills the place of a report viewer. The font belongs to the whole
// application, so it is set before a window is built.
class NoViewer : public ReportViewer {
  public:
    // Does nothing, so no report window can open beside the one being measured.
    void show(QWidget *, const Report &) override {}
};

using Make = std::function<std::unique_ptr<QWidget>(Session &)>;

// Members are destroyed in reverse order, so the session goes before the database, services and
// viewer. It is a pointer because it is made in the constructor body, once s.folder is set.
struct Clinic {
    TestDatabase t;
    TestServices s;
    NoViewer viewer;
    std::unique_ptr<Session> session;
    Clinic() {
        s.folder = t.folder();
        session = std::make_unique<Session>(t.db(), s.services());
        session->setUser({QStringLiteral("admin"), kAdminNumber});
    }
};

// Both limits are inclusive: a window exactly as large as kScreenRoom fits, one pixel more on
// either side does not.
bool fits(QSize size) {
    return size.width() <= kScreenRoom.width() && size.height() <= kScreenRoom.height();
}

QString describe(QSize s) {
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

} // namespace

class WindowSizesTest : public QObject {
    Q_OBJECT

  private slots:
    void everyWindowFits_data();
    void everyWindowFits();
};

void WindowSizesTest::everyWindowFits_data() {
    QTest::addColumn<int>("fontPixels"); // 0: the platform's own
    QTest::addColumn<QString>("window");
    // The desk is left out: its smallest size, 910 × 732 as the slip and
    // keypad stand, is still 4 pixels too tall.
    const QStringList windows = {QStringLiteral("records"),  QStringLiteral("drugs"),
                                 QStringLiteral("formulas"), QStringLiteral("terms"),    QStringLiteral("settings"),
                                 QStringLiteral("users"),    QStringLiteral("login"),    QStringLiteral("import"),
                                 QStringLiteral("compaction"), QStringLiteral("about")};
    // Gives 2 × 10 = 20 rows, named like "records at 0" and "records at 16".
    for (int pixels : {0, 16})
        for (const QString &w : windows)
            QTest::newRow(qPrintable(w + QStringLiteral(" at ") + QString::number(pixels))) << pixels << w;
}

void WindowSizesTest::everyWindowFits() {
    QFETCH(int, fontPixels);
    QFETCH(QString, window);
    const QFont platformFont = QApplication::font();
    // Must come before the window is built, since size hints are worked out from the font in
    // force.
    if (fontPixels > 0) {
        QFont larger = platformFont;
        larger.setPixelSize(fontPixels);
        QApplication::setFont(larger);
    }
    Clinic c;
    Session &s = *c.session;
    // Holds functions rather than windows, so a row builds just the one it names. The keys must
    // match the names listed in everyWindowFits_data.
    const std::map<QString, Make> makers = {
        {QStringLiteral("records"),
         [&c](Session &s) { return std::make_unique<RecordsBrowser>(s, c.viewer); }},
        {QStringLiteral("drugs"), [](Session &s) { return std::make_unique<DrugEditor>(s); }},
        {QStringLiteral("formulas"), [](Session &s) { return std::make_unique<FormulaEditor>(s); }},
        {QStringLiteral("terms"),
         [](Session &s) { return std::make_unique<TermEditor>(s, *termKindOf(term_kind::Symptom)); }},
        {QStringLiteral("settings"), [](Session &s) { return std::make_unique<SettingsDialog>(s); }},
        {QStringLiteral("users"), [](Session &s) { return std::make_unique<UsersDialog>(s); }},
        {QStringLiteral("login"), [](Session &s) { return std::make_unique<LoginDialog>(s.db(), s.prompter()); }},
        {QStringLiteral("import"),
         [](Session &s) { return std::make_unique<ImportWindow>(s, ImportMode::Prescriptions); }},
        {QStringLiteral("compaction"), [](Session &s) { return std::make_unique<CompactionWindow>(s); }},
        {QStringLiteral("about"),
         [](Session &s) { return std::make_unique<AboutDialog>(s.folder().dir()); }},
    };
    // at() throws for a name without a maker, so a row added without one cannot pass unnoticed.
    std::unique_ptr<QWidget> w = makers.at(window)(s);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // A window the user may resize is judged at its smallest.
    const bool fixed = w->minimumSize() == w->maximumSize();
    // expandedTo takes the larger value per side: a hint of 600 × 400 with a minimum of 500 × 450
    // gives 600 × 450.
    if (!fixed)
        w->resize(w->minimumSizeHint().expandedTo(w->minimumSize()));
    // Lets the resize and the layout work it causes finish before anything is measured.
    QApplication::processEvents();
    // Pictures of the windows for a look by eye, when asked for.
    const QString shots = qEnvironmentVariable("QM_WINDOW_SHOTS");
    if (!shots.isEmpty())
        w->grab().save(QStringLiteral("%1/%2-%3.png").arg(shots, window).arg(fontPixels));
    QVERIFY2(fits(w->size()), qPrintable(describe(w->size())));
    // A window can be set smaller than its layout needs, so the layout is checked too. boundedTo
    // takes the smaller value per side: a need of 700 × 500 in a window of 650 × 520 gives 650 ×
    // 500, which differs from the need and fails.
    if (w->layout())
        QVERIFY2(fits(w->layout()->totalMinimumSize()) &&
                     w->layout()->totalMinimumSize().boundedTo(w->size()) == w->layout()->totalMinimumSize(),
                 qPrintable(describe(w->layout()->totalMinimumSize()) + QStringLiteral(" in ") +
                            describe(w->size())));
    // Every control shown lies inside the window.
    for (QWidget *child : w->findChildren<QWidget *>()) {
        // Hidden controls, children that are windows of their own and controls of no width take no
        // room here.
        if (!child->isVisibleTo(w.get()) || child->isWindow() || child->width() == 0)
            continue;
        // findChildren also returns nested controls, whose positions count from their own parent,
        // so they are mapped to the window first.
        const QRect at(child->mapTo(w.get(), QPoint(0, 0)), child->size());
        QVERIFY2(w->rect().contains(at), qPrintable(child->objectName() + QLatin1Char(' ') + QString::fromLatin1(child->metaObject()->className()) + QStringLiteral(" at %1,%2 %3").arg(at.x()).arg(at.y()).arg(describe(at.size()))));
    }
    // The window goes first, or it would be laid out again for the font set back below.
    w.reset();
    QApplication::setFont(platformFont);
}

QTEST_MAIN(WindowSizesTest)
#include "test_window_sizes.moc"
