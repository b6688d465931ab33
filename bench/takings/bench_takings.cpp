// The takings window on a large database (make_desk_db makes one): each
// grouping over ten years from the click on 统计 to the table and chart
// drawn, and the memory the window adds to a desk whose index is loaded.
//
//   bench_takings <data.mdb> [key]
#include "app/session.h"
#include "bench_support.h"
#include "platform/database.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "store/search_keys.h"
#include "takings/ui/takings_window.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qm;
using namespace qm::bench;

namespace {

class NoViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &) override {}
};

class NoDialogs : public DialogRunner {
  public:
    int exec(QDialog &) override { return 0; }
};

// The resident memory of the process in megabytes.
double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void drawnNow(TakingsWindow &w) {
    QApplication::processEvents();
    w.Grid->viewport()->repaint();
    w.Chart->viewport()->repaint();
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_takings <data.mdb> [key]\n");
        return 2;
    }
    Database db(QString::fromLocal8Bit(argv[1]),
                argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("qmt_ezc"));
    PrintingPrompter prompter;
    BenchClock clock;
    NoDialogs dialogs;
    Services services{&prompter, &clock, nullptr, &dialogs, nullptr, nullptr};
    Session session(db, services);
    NoViewer viewer;

    QElapsedTimer t;
    t.start();
    session.prescriptionIndex().refresh(db);
    const qint64 rows = qint64(session.prescriptionIndex().ids().size());
    std::printf("prescriptions: %lld\ndesk's index read: %.0f ms\n", static_cast<long long>(rows), ms(t));
    const double deskMb = residentMb();

    t.restart();
    TakingsWindow w(session, viewer, {});
    w.resize(1300, 700);
    w.show();
    drawnNow(w);
    std::printf("window opened (this month by day): %.1f ms\n", ms(t));

    const char *names[] = {"day", "month", "doctor", "machine"};
    w.CbRange->setCurrentIndex(int(TakingsRange::Dates));
    w.date1->setDate(QDate(2015, 1, 1));
    w.date2->setDate(QDate(2024, 12, 31));
    for (int round = 0; round < 2; ++round) {
        std::printf("%s\n", round == 0 ? "first click of each grouping, ten years:" : "again:");
        for (int by = 0; by < 4; ++by) {
            w.CbGroup->setCurrentIndex(by);
            std::vector<double> times;
            for (int i = 0; i < (round == 0 ? 1 : 5); ++i) {
                t.restart();
                QTest::mouseClick(w.BtnTj, Qt::LeftButton);
                drawnNow(w);
                times.push_back(ms(t));
            }
            std::sort(times.begin(), times.end());
            std::printf("  %-8s %4zu groups, %lld prescriptions: %.1f ms%s\n", names[by],
                        w.form().table().groups.size(), static_cast<long long>(w.form().table().total.count),
                        times[times.size() / 2], round == 0 ? "" : " (median of 5)");
        }
    }
    // The table alone, without widgets.
    Takings takings(db, session.prescriptionIndex(), session.sharedIndex(takingsLabelSql()));
    TakingsQuery q;
    q.span = DaySpan{QDate(2015, 1, 1), QDate(2024, 12, 31)};
    for (int by = 0; by < 4; ++by) {
        q.by = TakingsGrouping(by);
        t.restart();
        for (int i = 0; i < 5; ++i)
            takings.compute(q);
        std::printf("  table alone, %-8s %.1f ms\n", names[by], ms(t) / 5);
    }
    q.filter = TakingsQuery::Filter::Name;
    q.filterText = QStringLiteral("王");
    q.by = TakingsGrouping::Month;
    t.restart();
    takings.compute(q);
    std::printf("  table alone, month, name filter 王: %.1f ms\n", ms(t));
    std::printf("memory: desk with its index %.1f MB, with the takings window used %.1f MB: %.1f MB added\n",
                deskMb, residentMb(), residentMb() - deskMb);
    return 0;
}
