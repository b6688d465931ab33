// Opens the records browser on a large database and times what the user
// waits for: the window with its list, count and total; each keystroke in the
// three search boxes until the grid has drawn; the date range; the same
// keystrokes run as the old statements (like and sum on the file); a
// follow-up save; a write to another table followed by a keystroke; an export
// of 200,000 rows; and peak memory.
//
//   make_desk_db /tmp/big/data.mdb 1000000 && bench_records /tmp/big/data.mdb [saves]
#include "app/session.h"
#include "exporting/export_grid.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/workbook/workbook_writer.h"
#include "records/record_export.h"
#include "records/ui/records_browser.h"
#include "report/report_viewer.h"
#include "store/prescriptions.h"
#include "store/schema.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"

#include "bench_support.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qm;
using namespace qm::bench;

namespace {

// Reports each URL as opened without opening it, so nothing driven here starts another program
// through the launcher.
class NoLauncher : public Launcher {
  public:
    bool openUrl(const QUrl &) override { return true; }
};

// The browser can't be constructed without a viewer; this one drops the report.
class NoViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &) override {}
};

// From /proc: the current and the peak resident size, in MB.
double statusMb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The line holds the name, spaces, a number and "kB". With the name cut off and the rest
    // trimmed, the first word is the number: 524288 gives 512 MB. A field that isn't found gives
    // 0, as does an unreadable file.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Paints at once instead of leaving it to the event loop, then handles what is pending. Called
// before a time is read, it makes the figure include the drawing. The grid's viewport is named
// separately because the cells are painted on it, not on the frame around it.
void drawn(RecordsBrowser &w) {
    control<DataGrid>(w, "Ycf")->viewport()->repaint();
    w.repaint();
    QApplication::processEvents();
}

struct Stats {
    std::vector<double> v;
    // Sorts v in place, so the order of measuring is lost: take the median only when nothing needs
    // v.back() any more. With an even number of values it is the upper of the middle two, for 14
    // the eighth.
    double median() {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double worst() { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

} // namespace

int main(int argc, char **argv) {
    // Lets the benchmark run on a machine without a screen. It has to be set before QApplication
    // is constructed, which picks the platform then; a platform or display already chosen is left
    // alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_records <data.mdb> [saves]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    flushToDisk(path); // as after a copy of the file, which the first save would wait for
    PrintingPrompter prompter;
    BenchClock clock;
    NoLauncher launcher;
    ProgramFolder folder(QFileInfo(path).absolutePath());
    // Holds the addresses of the objects above. They are declared before the session and so
    // outlive it.
    Services services{&prompter, &clock, &launcher, nullptr, nullptr, &folder};
    FileDatabase db(path, QStringLiteral("qmt_ezc"));
    Session session(db, services);
    session.setUser({QStringLiteral("admin"), QStringLiteral("001")});
    session.reloadOptions();
    NoViewer viewer;
    {
        QElapsedTimer once;
        once.start();
        ensurePrescriptionKeyIndex(db); // as a login does; long only the first time on an older file
        std::printf("key index ready: %.0f ms\n", ms(once));
    }
    const qint64 rows = db.scalar(QStringLiteral("select count(*) from cfb")).toLongLong();
    std::printf("%lld prescriptions; before the window: peak %.0f MB\n", static_cast<long long>(rows),
                statusMb("VmHWM:"));

    QElapsedTimer t;
    {
        // Opened right after login, while the login's read of every row runs:
        // the window on screen, and then its first listing.
        session.prescriptionIndex().refreshInBackground(db);
        t.start();
        RecordsBrowser early(session, viewer);
        early.show();
        drawn(early);
        const double onScreen = ms(t);
        double longestEvents = 0;
        // The count panel's text begins this way once the listing is in, so the loop waits for
        // that and handles events meanwhile, as the application's own loop would.
        while (!control<QLabel>(early, "countPanel")->text().startsWith(QStringLiteral(" 列表中共有"))) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            // Takes events for about 10 ms at most, but can't interrupt a handler that is running.
            // A turn far longer than that is time in which the window couldn't respond.
            longestEvents = std::max(longestEvents, ms(turn));
        }
        drawn(early);
        std::printf("browser opened right after login: on screen %.0f ms, listed %.0f ms, longest event turn "
                    "%.0f ms\n",
                    onScreen, ms(t), longestEvents);
        // Drops what was read for this window, so that the next one is timed from a cold index.
        session.prescriptionIndex().forget();
    }
    t.restart();
    // This window stays open for all the measurements that follow; the others live only for their
    // own.
    RecordsBrowser w(session, viewer);
    w.show();
    drawn(w);
    const double onScreen = ms(t);
    while (!control<QLabel>(w, "countPanel")->text().startsWith(QStringLiteral(" 列表中共有")))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    drawn(w);
    std::printf(
        "browser open, index read cold on the way: on screen %.0f ms; list, count, sum, first rows drawn: "
        "%.0f ms  [%s |%s]\n",
        onScreen, ms(t), qPrintable(control<QLabel>(w, "countPanel")->text()),
        qPrintable(control<QLabel>(w, "amountPanel")->text()));
    {
        // As from the desk, whose login read the shared index in the background.
        t.restart();
        RecordsBrowser again(session, viewer);
        again.show();
        drawn(again);
        std::printf("browser open with the index read: %.0f ms\n", ms(t));
    }

    // One search to time: the box and the text put into it, and the pattern that asks the old
    // statement for the same. condition selects that statement's where clause and is printed as
    // the label.
    struct Key {
        QLineEdit *box;
        QString text;
        const char *condition;
        QString pattern;
    };
    // The name search runs over name, initials and sex joined into one string, which is why 女 is
    // among its texts.
    const QString name = QStringLiteral("姓名||拼音||性别 like :p"), tel = QStringLiteral("电话 like :p"),
                  doctor = QStringLiteral("医生 like :p");
    std::vector<Key> keys;
    // A name may match anywhere in the joined string, a telephone number or doctor only from the
    // start: "wx" becomes %wx%, while "138" becomes 138%.
    for (const char *s : {"w", "wx", "wxm", "王", "王伟", "女"})
        keys.push_back({control<QLineEdit>(w, "Hzpy"), QString::fromUtf8(s), "name",
                        QStringLiteral("%") + QString::fromUtf8(s) + u'%'});
    for (const char *s : {"1", "13", "138", "1381", "13812"})
        keys.push_back(
            {control<QLineEdit>(w, "EdtTel"), QString::fromUtf8(s), "tel", QString::fromUtf8(s) + u'%'});
    for (const char *s : {"李", "李医", "王大夫"})
        keys.push_back(
            {control<QLineEdit>(w, "Edt2"), QString::fromUtf8(s), "doctor", QString::fromUtf8(s) + u'%'});

    Stats ours, theirs;
    for (const Key &k : keys) {
        // Empties the other two boxes before the clock starts, so that one condition applies at a
        // time, as in the old statement. The box itself keeps its text, so "wx" follows "w" as it
        // does in typing.
        for (QLineEdit *b :
             {control<QLineEdit>(w, "Hzpy"), control<QLineEdit>(w, "EdtTel"), control<QLineEdit>(w, "Edt2")})
            if (b != k.box && !b->text().isEmpty())
                b->clear();
        t.restart();
        // The text is put in as a single change, so "wxm" is timed as one keystroke and not as
        // three.
        k.box->setText(k.text);
        drawn(w);
        ours.v.push_back(ms(t));

        const QString where = !qstrcmp(k.condition, "name")  ? name
                              : !qstrcmp(k.condition, "tel") ? tel
                                                             : doctor;
        t.restart();
        // The old way takes two statements, the rows and then the sum, timed together. Every
        // matching row is stepped through, because preparing the statement alone would not read
        // them.
        Statement list = db.prepare(QStringLiteral("select * from cfb where ") + where);
        list.bind(QStringLiteral(":p"), k.pattern);
        qint64 n = 0;
        while (list.next())
            ++n;
        Statement sum = db.prepare(QStringLiteral("select sum(收费) as 总金额 from cfb where ") + where);
        sum.bind(QStringLiteral(":p"), k.pattern);
        sum.next();
        theirs.v.push_back(ms(t));
        // Prints the old statement's row count beside the window's own count, so the two can be
        // compared by eye; the program doesn't check that they agree.
        std::printf("  %-6s %-8s %8lld rows  index %6.1f ms   like+sum %7.1f ms   %s\n", k.condition,
                    qPrintable(k.text), static_cast<long long>(n), ours.v.back(), theirs.v.back(),
                    qPrintable(control<QLabel>(w, "countPanel")->text()));
    }
    // Taken after the loop, because median() reorders the values whose last one the loop prints.
    const double ourMedian = ours.median(), theirMedian = theirs.median();
    // The floor of 0.01 ms in the ratio avoids a division by zero.
    std::printf(
        "keystrokes: median %.1f ms, worst %.1f ms; like+sum statements: median %.1f ms, worst %.1f ms; "
        "ratio of medians %.0fx\n",
        ourMedian, ours.worst(), theirMedian, theirs.worst(), theirMedian / std::max(ourMedian, 0.01));

    // The dates are text in the form yyyy-MM-dd, so the greatest text is the latest day. Counting
    // back from it rather than from today keeps records in the range however old the database is.
    const QString last = db.scalar(QStringLiteral("select max(日期) from cfb")).toString();
    const QDate end = QDate::fromString(last, QStringLiteral("yyyy-MM-dd"));
    for (int days : {30, 3650}) {
        // Both dates are set before the clock starts; only the button's search and the drawing are
        // timed.
        control<QDateEdit>(w, "date1")->setDate(end.addDays(-days));
        control<QDateEdit>(w, "date2")->setDate(end);
        t.restart();
        control<QPushButton>(w, "BtnTj3")->click();
        drawn(w);
        std::printf("date range of %d days: %.1f ms  [%s]\n", days, ms(t),
                    qPrintable(control<QLabel>(w, "countPanel")->text()));
    }

    // Follow-up notes saved on the first record, each to the list redrawn;
    // then the same two steps apart: the note stored (and flushed to disk),
    // and the list of all records taking it.
    control<QPushButton>(w, "btnListAllRec")->click();
    prompter.quiet = true;
    // A count of 0 or one that isn't a number becomes 1, so there is always a run to print and a
    // note to save.
    const int saves = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 9;
    Runs saved, stored, listed;
    for (int i = 0; i < saves; ++i) {
        // The text changes with every round, so no save repeats the note before it. It is typed
        // before the watch is made and isn't part of the time.
        control<QLineEdit>(w, "Hfqk1")->setText(QStringLiteral("已电话回访，好转%1").arg(i));
        Stopwatch s;
        control<QPushButton>(w, "BtnSave")->click();
        drawn(w);
        saved.add(s);
    }
    saved.print("follow-up save to all records redrawn");
    // Read once before the loop, so every note timed alone goes to the same record.
    const qint64 first = control<DataGrid>(w, "Ycf")->rows()->keyAt(0);
    for (int i = 0; i < saves; ++i) {
        Stopwatch s;
        saveFollowUp(db, first, QStringLiteral("计时%1").arg(i), clock.today());
        stored.add(s);
        // The same watch is started again, so the listing doesn't include the time of storing the
        // note.
        s.start();
        w.listAll();
        drawn(w);
        listed.add(s);
    }
    stored.print("  the note stored alone");
    listed.print("  all records listed again, drawn");

    // The same keystroke after a write to another table and without one:
    // another table's write must cost the keystroke nothing.
    const QString keystroke = QStringLiteral("zs");
    // The null entry is the round without a write, the figure the other two are compared with.
    for (const char *table : std::initializer_list<const char *>{"ypb", "Tbset", nullptr}) {
        // Each round starts from an empty, drawn search box. Without this the second round would
        // set the text already there, and Qt signals no change for that.
        control<QLineEdit>(w, "Hzpy")->clear();
        drawn(w);
        if (table)
            db.exec(QStringLiteral("insert into %1 (名称) values ('计时')").arg(QString::fromLatin1(table)));
        // Started after the insert, so only what the write costs the next keystroke shows, not the
        // write itself. The inserted rows and the saved notes are not taken out again at the end.
        t.restart();
        control<QLineEdit>(w, "Hzpy")->setText(keystroke);
        drawn(w);
        if (table)
            std::printf("write to %s, then a keystroke: %.1f ms\n", table, ms(t));
        else
            std::printf("the same keystroke without a write: %.1f ms\n", ms(t));
    }
    std::printf("peak memory with the browser open: %.0f MB (now %.0f MB)\n", statusMb("VmHWM:"),
                statusMb("VmRSS:"));

    control<QLineEdit>(w, "Hzpy")->clear();
    control<QPushButton>(w, "btnListAllRec")->click();
    std::vector<qint64> ids;
    // Collects the keys in the order the grid shows them, stopping at 200,000 on a larger
    // database.
    for (int i = 0; i < control<DataGrid>(w, "Ycf")->rows()->rowCount() && i < 200000; ++i)
        ids.push_back(control<DataGrid>(w, "Ycf")->rows()->keyAt(i));
    QTemporaryDir out;
    // The smaller export goes first because the peak never falls: after the large one, the memory
    // needed by the small one would no longer show.
    for (std::size_t n : {std::size_t(20000), ids.size()}) {
        ExportGrid grid({&prompter, &launcher, &clock, out.path(), nullptr});
        grid.useListSettings();
        // Each size gets a file of its own in the temporary folder, which is removed with its
        // contents at the end.
        grid.fileName = out.filePath(QStringLiteral("export-%1.xlsx").arg(n));
        const double before = statusMb("VmHWM:");
        t.restart();
        const int written =
            exportRecords(grid, db, std::vector<qint64>(ids.begin(), ids.begin() + qsizetype(n)));
        // An unchanged peak means that the export stayed below what the process had used before,
        // not that it took no memory.
        std::printf("export of %d rows: %.2f s, %.1f MB file; peak before %.0f MB, after %.0f MB\n", written,
                    ms(t) / 1000, QFileInfo(grid.fileName).size() / 1048576.0, before, statusMb("VmHWM:"));
    }
    return 0;
}
