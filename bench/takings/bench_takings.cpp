// The takings window on a large database (make_desk_db makes one): each
// grouping over ten years from the click on 统计 to the table and chart
// drawn, and the memory the window adds to a desk whose index is loaded.
//
//   bench_takings <data.mdb> [key]
#include "app/session.h"
#include "bench_support.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "store/prescription_index.h"
#include "takings/ui/takings_window.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <vector>

using namespace qm;
using namespace qm::bench;

namespace {

// Satisfies the window's need for a report viewer while showing nothing.
class NoViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &) override {}
};

// Returns 0, the code of a rejected dialog, at once: any dialog run through it counts as cancelled
// instead of blocking the run.
class NoDialogs : public DialogRunner {
  public:
    int exec(QDialog &) override { return 0; }
};

// The memory the allocator hands out, in megabytes: resident memory also
// counts what it keeps free for later.
double allocatedMb() {
    // Adds the bytes in use in the heap to those in blocks mapped on their own, since large
    // allocations appear only in the second figure.
    return double(mallinfo2().uordblks + mallinfo2().hblkhd) / 1048576.0;
}

// A figure of /proc/self/status in megabytes.
double statusMb(const QByteArray &name) {
    QFile f(QStringLiteral("/proc/self/status"));
    // A file that cannot be opened gives 0, as does a name that is not listed.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The colon keeps a name from matching a longer one that begins with it. For VmRSS, a line
    // "VmRSS: 204800 kB" is cut to "204800 kB", then to 204800, and divided by 1024 to give 200
    // MB.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(name + ':')))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The resident memory of the process in megabytes.
double residentMb() {
    return statusMb("VmRSS");
}

// Handles the events already queued, then paints the table and the chart directly, so that both
// are drawn when this returns and the clock can be read.
void drawnNow(TakingsWindow &w) {
    QApplication::processEvents();
    control<QTableView>(w, "Grid")->viewport()->repaint();
    control<QChartView>(w, "Chart")->viewport()->repaint();
}

// The processor time of this thread: the machine is shared with builds, so
// wall time alone says little.
double threadCpuMs() {
    timespec ts{};
    // Counts the calling thread alone, unlike the process-wide clock of Stopwatch: work done on
    // other threads shows only in the wall time.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Both figures are in milliseconds.
struct Timing {
    double wall = 0, cpu = 0;
};

// The median of `times` runs of `work`, wall and processor time apart.
template <typename Work> Timing median(int times, Work &&work) {
    // The caller must ask for at least one run, because the middle element is read without a check
    // for an empty list.
    std::vector<double> walls, cpus;
    QElapsedTimer t;
    for (int i = 0; i < times; ++i) {
        const double cpu = threadCpuMs();
        t.restart();
        work();
        walls.push_back(ms(t));
        cpus.push_back(threadCpuMs() - cpu);
    }
    // The two lists are sorted separately, so the wall and processor medians may come from
    // different runs. With an even count each is the upper of the two middle values.
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_takings <data.mdb> [key]\n");
        return 2;
    }
    // For a profiler: the clicks of the second round this many times each.
    const int repeat = std::max(5, qEnvironmentVariableIntValue("QM_BENCH_REPEAT"));
    FileDatabase db(QString::fromLocal8Bit(argv[1]),
                    argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("qmt_ezc"));
    PrintingPrompter prompter;
    BenchClock clock;
    NoDialogs dialogs;
    Services services{&prompter, &clock, nullptr, &dialogs, nullptr, nullptr};
    Session session(db, services);
    NoViewer viewer;

    QElapsedTimer t;
    t.start();
    // Loaded before any memory baseline is taken, so the index counts as the desk's and not as the
    // takings'.
    session.prescriptionIndex().refresh(db);
    const qint64 rows = qint64(session.prescriptionIndex().ids().size());
    std::printf("prescriptions: %lld\ndesk's index read: %.0f ms\n", static_cast<long long>(rows), ms(t));
    // The desk has drawn its own window, table and Chinese texts before the
    // takings are opened: the fonts and widgets it loaded are not the
    // takings' to count.
    QTableView desk;
    // Thirty rows of eight cells are enough to load the fonts and the table code. The model owns
    // the items given to it.
    QStandardItemModel deskRows(30, 8);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 8; ++c)
            deskRows.setItem(r, c,
                             new QStandardItem(QStringLiteral("处方 王小明 李医生 ￥1,234.50 %1").arg(r)));
    deskRows.setHorizontalHeaderLabels(
        {QStringLiteral("姓名"), QStringLiteral("日期"), QStringLiteral("医生")});
    desk.setModel(&deskRows);
    desk.resize(1300, 700);
    desk.show();
    QApplication::processEvents();
    desk.viewport()->repaint();
    // Hidden but not destroyed, so what it holds stays in the baseline for the rest of the run.
    desk.hide();
    // The baselines that every later "+" figure is measured from, so they must be read after the
    // desk is drawn and before the window exists.
    const double deskMb = residentMb();
    const double deskAllocated = allocatedMb();
    std::printf("desk: anonymous %.1f MB, files %.1f MB\n", statusMb("RssAnon"), statusMb("RssFile"));

    // Indexed by the same number that selects the entry of CbGroup and is cast to TakingsGrouping,
    // so the three orders must agree.
    const char *names[] = {"day", "month", "doctor", "machine"};
    {
        double cpu = threadCpuMs();
        t.restart();
        // Lives only in this block: the closing brace destroys it, and the figures after that show
        // what memory remains.
        TakingsWindow w(session, viewer, {});
        w.resize(1300, 700);
        w.show();
        drawnNow(w);
        std::printf("window opened (this month by day, the days' figures made): %.1f ms wall, %.1f ms cpu\n",
                    ms(t), threadCpuMs() - cpu);
        const double openMb = residentMb();

        // The combo's entries follow the order of the enum. The range is switched to dates once,
        // outside the clock, so that span() below sets the period for all the clicks.
        control<QComboBox>(w, "CbRange")->setCurrentIndex(int(TakingsRange::Dates));
        // The unit of work timed in the rounds below: a simulated mouse click, whose handler has
        // run when mouseClick returns, then the drawing of the table and chart.
        auto click = [&] {
            QTest::mouseClick(control<QPushButton>(w, "BtnTj"), Qt::LeftButton);
            drawnNow(w);
        };
        auto span = [&](QDate first, QDate last) {
            control<QDateEdit>(w, "date1")->setDate(first);
            control<QDateEdit>(w, "date2")->setDate(last);
        };
        // Prints the given times beside the groups and the total of the table the window now
        // holds, so it must follow the click it reports. A negative by marks a single run and
        // leaves out "(median)".
        auto report = [&](const char *what, int by, Timing m) {
            std::printf(
                "  %-8s %5zu groups, %7lld prescriptions: %6.1f ms wall, %6.1f ms cpu%s; memory +%.1f MB\n",
                what, w.form().table().groups.size(), static_cast<long long>(w.form().table().total.count),
                m.wall, m.cpu, by < 0 ? "" : " (median)", residentMb() - deskMb);
        };
        span(QDate(2015, 1, 1), QDate(2024, 12, 31));
        std::printf("click on 统计 to table and chart drawn, ten years:\n first click of each grouping:\n");
        for (int by = 0; by < 4; ++by) {
            // The grouping is chosen before median() starts its clock, so only the click and the
            // drawing are timed.
            control<QComboBox>(w, "CbGroup")->setCurrentIndex(by);
            // A median of one run is that run itself. These first clicks are kept apart from the
            // repeated ones below, which may reuse what they made.
            report(names[by], -1, median(1, click));
        }
        std::printf(" again (median of %d):\n", repeat);
        for (int by = 0; by < 4; ++by) {
            control<QComboBox>(w, "CbGroup")->setCurrentIndex(by);
            report(names[by], by, median(repeat, click));
        }
        // A save between clicks: the kept figures take in the new row alone.
        std::printf(" after a save each time (median of %d):\n", repeat);
        for (int by = 0; by < 4; ++by) {
            control<QComboBox>(w, "CbGroup")->setCurrentIndex(by);
            std::vector<double> wall, cpu;
            // The runs are collected here and not by one median() call over the loop, because the
            // insert would then be timed along with the click.
            for (int i = 0; i < repeat; ++i) {
                // The date is the last day of the chosen span, so the next click has a new row to
                // take in. With 5 repeats the four groupings add 20 rows, which the later rounds
                // count wherever their period and filter admit them.
                db.exec(
                    QStringLiteral("insert into cfb (姓名, 拼音, 性别, 日期, 医生, 机号, 收费) "
                                   "values ('新病人', 'xbr', '男', '2024-12-31', '李医生', '01', 150000)"));
                const Timing one = median(1, click);
                wall.push_back(one.wall);
                cpu.push_back(one.cpu);
            }
            std::sort(wall.begin(), wall.end());
            std::sort(cpu.begin(), cpu.end());
            report(names[by], by, {wall[wall.size() / 2], cpu[cpu.size() / 2]});
        }
        std::printf(" every row (2015 to 2060):\n");
        span(QDate(2015, 1, 1), QDate(2060, 12, 31));
        for (int by = 0; by < 4; ++by) {
            control<QComboBox>(w, "CbGroup")->setCurrentIndex(by);
            report(names[by], by, median(repeat, click));
        }
        std::printf(" ten years, name filter 王:\n");
        span(QDate(2015, 1, 1), QDate(2024, 12, 31));
        // The combo's entries are numbered one below the enum's values, hence the subtraction.
        control<QComboBox>(w, "CbFilter")->setCurrentIndex(int(TakingsQuery::Filter::Name) - 1);
        control<QLineEdit>(w, "EdtFilter")->setText(QStringLiteral("王"));
        for (int by = 0; by < 4; ++by) {
            control<QComboBox>(w, "CbGroup")->setCurrentIndex(by);
            report(names[by], by, median(repeat, click));
        }
        control<QLineEdit>(w, "EdtFilter")->clear();
        std::printf("memory: desk with its index %.1f MB; window open %.1f MB (+%.1f); after every grouping "
                    "%.1f MB: %.1f MB added\n",
                    deskMb, openMb, openMb - deskMb, residentMb(), residentMb() - deskMb);
    }
    // The window is gone by now, but resident memory still includes freed blocks the allocator
    // keeps. The allocated figure printed next leaves those out.
    std::printf("memory after the window closed: %.1f MB (+%.1f)\n", residentMb(), residentMb() - deskMb);
    std::printf("allocated: desk %.1f MB, now %.1f MB (+%.1f)\n", deskAllocated, allocatedMb(),
                allocatedMb() - deskAllocated);
    // Hands free heap memory back to the system, so the resident figure printed afterwards is
    // closer to what is really in use.
    const Timing trim = median(1, [] { malloc_trim(0); });
    std::printf("malloc_trim: %.2f ms wall, %.2f ms cpu\n", trim.wall, trim.cpu);
    std::printf("after malloc_trim: %.1f MB (+%.1f); anonymous %.1f MB, files %.1f MB\n", residentMb(),
                residentMb() - deskMb, statusMb("RssAnon"), statusMb("RssFile"));

    // The table alone, without widgets: the first query makes the days'
    // figures, later ones read them.
    Takings takings(db, session.prescriptionIndex());
    // Goes to a Takings object of its own, apart from the closed window's, so the first compute
    // starts without figures already made.
    TakingsQuery q;
    q.span = DaySpan{QDate(2015, 1, 1), QDate(2024, 12, 31)};
    // Run once only, because a second run would no longer include making the days' figures.
    const Timing first = median(1, [&] { takings.compute(q); });
    std::printf("table alone: the days' figures made (one pass over every row): %.1f ms wall, %.1f ms cpu\n",
                first.wall, first.cpu);
    // The span stays the same and only the grouping changes, so these times compare with the
    // window's ten-year rounds; the difference is mostly the widgets' work.
    for (int by = 0; by < 4; ++by) {
        q.by = TakingsGrouping(by);
        const Timing m = median(repeat, [&] { takings.compute(q); });
        std::printf("  table alone, %-8s %.2f ms wall, %.2f ms cpu\n", names[by], m.wall, m.cpu);
    }
    // The filter is added to the same query, so the ten-year span still applies.
    q.filter = TakingsQuery::Filter::Name;
    q.filterText = QStringLiteral("王");
    q.by = TakingsGrouping::Month;
    const Timing filtered = median(repeat, [&] { takings.compute(q); });
    std::printf("  table alone, month, name filter 王: %.1f ms wall, %.1f ms cpu\n", filtered.wall,
                filtered.cpu);
    return 0;
}
