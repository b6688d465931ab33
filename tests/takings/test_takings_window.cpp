// The takings window's wiring: its choices, the table and chart they give,
// a bar opening the records browser on its group, export and print; and the
// way in from the desk and from the records browser.
#include "app/session.h"
#include "platform/db/database.h"
#include "printing/print_settings.h"
#include "program/program.h"
#include "program/window_commands.h"
#include "records/ui/records_browser.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "support/controls.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "takings/ui/takings_window.h"
#include "takings_fixture.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include <algorithm>

using namespace qm;
using namespace qm::test;

// Drives a takings window built on a throwaway database, fixture rows and a fixed clock, and
// checks what comes out of it. Most tests make a Window, set its combo boxes and date boxes, run
// the tally, and then read the grid, the chart or the form's groups. Groups that are opened land
// in vectors through the window's callback, and prints land in RecordingViewer, so neither needs a
// further window. The last two tests go in through the records browser and the desk instead, where
// queued dialog steps act on each window as it opens.
Q_DECLARE_METATYPE(qm::DaySpan)

namespace {

QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Stands in for the report viewer: instead of showing a window it keeps the last report's
// variables, calibration and picture, and counts the calls so a test can tell one print from none
// or two.
class RecordingViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &report) override {
        ++shown;
        values = report.variables();
        calibration = report.calibration();
        // Elements of other kinds give a null pointer from get_if and are passed over. The picture
        // is loaded here, so the test holds the pixels and not just a path; with several images
        // the last one would stay.
        for (const ReportElement &e : report.reportTemplate().elements)
            if (const auto *image = std::get_if<ImageElement>(&e.item))
                picture = QImage(image->path);
    }
    int shown = 0;
    QHash<QString, QString> values;
    QImage picture;
    PrintCalibration calibration;
};

// The height of the tallest run of rows holding dark (text) pixels in the
// lower part of a chart's picture: the day labels under the bars and the legend.
int tallestTextBelowThePlot(const QImage &picture) {
    // One known pixel format, so that pixel() gives plain red, green and blue whatever format the
    // picture came in.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int run = 0, tallest = 0;
    // Only the lower third is scanned: a picture 900 high is read from row 600 to row 899, which
    // leaves out the title and most of the plot.
    for (int y = image.height() * 2 / 3; y < image.height(); ++y) {
        bool dark = false;
        for (int x = 0; x < image.width() && !dark; ++x) {
            const QRgb p = image.pixel(x, y);
            // All three channels must be low. A strongly coloured bar has at least one bright
            // channel and so does not count as text.
            dark = qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110;
        }
        // One row without a dark pixel ends the run, so separate lines of text are measured apart.
        // Dark rows 10 to 18 followed by a light row 19 give 9.
        run = dark ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    return tallest;
}

// A whole takings window with what it stands on. Members are destroyed in reverse order, so the
// window goes before its session, and the session before the services and database. The callback
// holds this, so a Window has to stay where it was built.
struct Window {
    TestDatabase t;
    TestServices s;
    RecordingViewer viewer;
    QTemporaryDir exports;
    std::unique_ptr<Session> session;
    std::unique_ptr<TakingsWindow> w;
    std::vector<std::vector<qint64>> opened;
    std::vector<std::optional<DaySpan>> openedDays;

    // The default user may open takings (4) and export (20); a test that wants the export refused
    // passes 4 alone.
    explicit Window(const QList<int> &permissions = {4, 20}) {
        s.folder = t.folder();
        // The clock is fixed before the window is built, because the opening range is worked out
        // from it: 10 January 2024 makes this month January 2024 and last year 2023.
        s.clock.at = QDateTime(QDate(2024, 1, 10), QTime(18, 0));
        addTakingsFixture(t.db());
        // The number comes first here, while setUser below takes the name first.
        t.addUser(u("009"), u("测试"), u("x"), permissions);
        session = std::make_unique<Session>(t.db(), s.services());
        session->setUser({u("测试"), u("009")});
        w = std::make_unique<TakingsWindow>(
            *session, viewer, [this](QWidget *, std::vector<qint64> ids, const std::optional<DaySpan> &days) {
                // Both vectors grow by one for each opening, so the same index in opened and
                // openedDays speaks of the same click.
                opened.push_back(std::move(ids));
                openedDays.push_back(days);
            });
        // Exports go to a temporary folder of this Window's own, so a test can count the files
        // there and find only its own.
        w->setExportFolder(exports.path());
        w->show();
    }
    // The display text of one grid column from top to bottom. The total is a row of the model like
    // the others, so expected lists end with it.
    QStringList column(int c) const {
        QStringList out;
        const QAbstractItemModel *m = control<QTableView>(*w, "Grid")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, c).data().toString();
        return out;
    }
    // The series is found by its name, since with many days the sums are a line series as well and
    // the type alone would not tell them apart. Null when there is no such line.
    QLineSeries *countLine() const {
        for (QAbstractSeries *series : control<QChartView>(*w, "Chart")->chart()->series())
            if (series->name() == QStringLiteral("处方数"))
                return qobject_cast<QLineSeries *>(series);
        return nullptr;
    }
    // Null when the chart holds no bar series, which is how manyDaysAreALine sees that the sums
    // have become a line.
    QBarSet *bars() const {
        for (QAbstractSeries *series : control<QChartView>(*w, "Chart")->chart()->series())
            if (auto *b = qobject_cast<QBarSeries *>(series))
                return b->barSets().value(0);
        return nullptr;
    }
};

} // namespace

// Each test builds its own database and window, so none depends on what another chose or wrote,
// and they can be run singly.
class TestTakingsWindow : public QObject {
    Q_OBJECT

  private slots:
    // This month by day at first; the dates wait for 自定日期.
    void opensOnThisMonth() {
        Window b;
        QCOMPARE(b.w->objectName(), u("TFrmTj"));
        QCOMPARE(b.w->windowTitle(), u("统计"));
        QCOMPARE(control<QComboBox>(*b.w, "CbRange")->currentText(), u("本月"));
        QCOMPARE(control<QComboBox>(*b.w, "CbGroup")->currentText(), u("按日"));
        // The boxes can be edited only under the range of chosen dates; under this month they
        // merely show its days.
        QVERIFY(!control<QDateEdit>(*b.w, "date1")->isEnabled() &&
                !control<QDateEdit>(*b.w, "date2")->isEnabled());
        // Only days with prescriptions make a group, so January gives three rows and the total,
        // not 31 rows.
        QCOMPARE(b.column(0), QStringList({u("2024-01-01"), u("2024-01-02"), u("2024-01-31"), u("合计")}));
        QCOMPARE(b.column(7), QStringList({u("0"), u("1"), u("0"), u("1")}));
        QCOMPARE(control<QLabel>(*b.w, "countPanel")->text(),
                 u(" 共 3 组，4 条处方记录，业务金额：￥123,466.77"));
        QVERIFY(b.w->width() <= 1366 && b.w->height() <= 768);
        // Three bars against four grid rows: the total gets no bar.
        QCOMPARE(b.bars()->count(), 3);
        // The range runs to the end of the month and not to the clock's day, the 10th; the group
        // of the 31st depends on that.
        QCOMPARE(control<QChartView>(*b.w, "Chart")->chart()->title(),
                 u("业务统计（按日，2024-01-01 至 2024-01-31）"));
    }

    // The date boxes show the days of the range in use, whichever chose them;
    // a group opened from the chart carries its own days.
    void dateBoxesShowTheRangeInUse_data() {
        // Range and grouping travel as plain numbers and are used as combo box indexes, so the
        // order of the items in each box has to match the order of its enum.
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("by");
        QTest::addColumn<DaySpan>("shown");
        QTest::addColumn<DaySpan>("firstGroup");
        const DaySpan january{QDate(2024, 1, 1), QDate(2024, 1, 31)};
        const DaySpan lastYear{QDate(2023, 1, 1), QDate(2023, 12, 31)};
        // By day the first group covers 1 January alone although the range is the whole month. The
        // rows below group by month, doctor or machine, where a group carries all the days of the
        // range.
        QTest::newRow("this month by day") << int(TakingsRange::ThisMonth) << int(TakingsGrouping::Day)
                                           << january << DaySpan{QDate(2024, 1, 1), QDate(2024, 1, 1)};
        QTest::newRow("this month by month")
            << int(TakingsRange::ThisMonth) << int(TakingsGrouping::Month) << january << january;
        QTest::newRow("last year by doctor")
            << int(TakingsRange::LastYear) << int(TakingsGrouping::Doctor) << lastYear << lastYear;
        // 10 January 2024 is a Wednesday, so its week runs from Monday the 8th to Sunday the 14th.
        // The fixture's January days are the 1st, 2nd and 31st, so this row has no group and ends
        // after the date boxes are compared.
        QTest::newRow("this week by machine") << int(TakingsRange::ThisWeek) << int(TakingsGrouping::Machine)
                                              << DaySpan{QDate(2024, 1, 8), QDate(2024, 1, 14)}
                                              << DaySpan{QDate(2024, 1, 8), QDate(2024, 1, 14)};
    }

    void dateBoxesShowTheRangeInUse() {
        QFETCH(int, range);
        QFETCH(int, by);
        QFETCH(DaySpan, shown);
        QFETCH(DaySpan, firstGroup);
        Window b;
        control<QComboBox>(*b.w, "CbRange")->setCurrentIndex(range);
        control<QComboBox>(*b.w, "CbGroup")->setCurrentIndex(by);
        // Choosing the items is followed by an explicit tally, and the boxes are read after it,
        // once the range in use is settled.
        QVERIFY(b.w->tally());
        QCOMPARE(control<QDateEdit>(*b.w, "date1")->date(), shown.first);
        QCOMPARE(control<QDateEdit>(*b.w, "date2")->date(), shown.last);
        if (b.w->form().table().groups.empty())
            return;
        b.w->openGroup(0);
        QCOMPARE(b.openedDays.size(), std::size_t(1));
        // The days are optional in the callback, so their presence is checked before they are
        // read.
        QVERIFY(b.openedDays[0].has_value());
        QCOMPARE(b.openedDays[0]->first, firstGroup.first);
        QCOMPARE(b.openedDays[0]->last, firstGroup.last);
    }

    // A month's group of a range that starts or ends inside it keeps to the range.
    void monthGroupKeepsToTheDates() {
        Window b;
        control<QComboBox>(*b.w, "CbRange")->setCurrentIndex(int(TakingsRange::Dates));
        control<QComboBox>(*b.w, "CbGroup")->setCurrentIndex(int(TakingsGrouping::Month));
        // The range starts in mid December and ends in mid January, so both month groups are cut:
        // December to the 15th through the 31st, January to the 1st through the 20th.
        control<QDateEdit>(*b.w, "date1")->setDate(QDate(2023, 12, 15));
        control<QDateEdit>(*b.w, "date2")->setDate(QDate(2024, 1, 20));
        QVERIFY(b.w->tally());
        const std::vector<TakingsGroup> &groups = b.w->form().table().groups;
        // Without a group the loop below would check nothing and the test would pass for no
        // reason.
        QVERIFY(!groups.empty());
        for (int i = 0; i < int(groups.size()); ++i) {
            const std::optional<DaySpan> days = b.w->form().daysOfGroup(i);
            QVERIFY(days && days->isValid());
            const QString month = days->first.toString(u("yyyy-MM"));
            // A month's key has the form 2023-12. A group without a key becomes an empty string
            // here and fails the comparison.
            QCOMPARE(month, groups[std::size_t(i)].key.value_or(QString()));
            QCOMPARE(days->first, month == u("2023-12") ? QDate(2023, 12, 15) : QDate(2024, 1, 1));
            QCOMPARE(days->last, month == u("2023-12") ? QDate(2023, 12, 31) : QDate(2024, 1, 20));
        }
    }

    // A doctor's filter, by machine over last year; a bar clicked opens
    // the browser on just that group's prescriptions.
    void barOpensItsGroup() {
        Window b;
        control<QComboBox>(*b.w, "CbRange")->setCurrentIndex(int(TakingsRange::LastYear));
        control<QComboBox>(*b.w, "CbGroup")->setCurrentIndex(int(TakingsGrouping::Machine));
        control<QComboBox>(*b.w, "CbFilter")->setCurrentIndex(1);
        control<QLineEdit>(*b.w, "EdtFilter")->setText(u("李"));
        // Return in the filter box runs the tally by itself; this test never calls tally().
        QTest::keyClick(control<QLineEdit>(*b.w, "EdtFilter"), Qt::Key_Return);
        QCOMPARE(b.column(0), QStringList({u("01"), u("合计")}));
        QCOMPARE(b.column(1), QStringList({u("3"), u("3")}));
        QCOMPARE(control<QTableView>(*b.w, "Grid")->model()->headerData(0, Qt::Horizontal).toString(),
                 u("机号"));
        // The columns depend on the grouping: by day there is a column with index 7, while by
        // machine there are seven in all, the last with index 6.
        QCOMPARE(control<QTableView>(*b.w, "Grid")->model()->columnCount(), 7);
        // The signal is sent directly with the bar's index, so no mouse position has to be worked
        // out. Bar 0 is machine 01, whose count of 3 must equal the number of ids handed over.
        emit b.bars()->clicked(0);
        QCOMPARE(b.opened.size(), std::size_t(1));
        QCOMPARE(b.opened[0].size(), std::size_t(3));
        // A double click on a row does the same.
        const QModelIndex first = control<QTableView>(*b.w, "Grid")->model()->index(0, 0);
        emit control<QTableView>(*b.w, "Grid")->doubleClicked(first);
        QCOMPARE(b.opened.size(), std::size_t(2));
        emit control<QTableView>(*b.w, "Grid")
            ->doubleClicked(
                control<QTableView>(*b.w, "Grid")->model()->index(1, 0)); // the total opens nothing
        QCOMPARE(b.opened.size(), std::size_t(2));
    }

    // Beyond a couple of months of days the sums are a line; its points
    // open their groups as bars do.
    void manyDaysAreALine() {
        Window b;
        // 70 days in a row with one prescription each, from 1 May to 9 July 2024.
        for (int i = 0; i < 70; ++i)
            addTakingsRow(b.t.db(), {"多日", "dr", QDate(2024, 5, 1).addDays(i).toString(u("yyyy-MM-dd")),
                                     text("李医生"), text("01"), yuan(i)});
        control<QComboBox>(*b.w, "CbRange")->setCurrentIndex(int(TakingsRange::Dates));
        control<QDateEdit>(*b.w, "date1")->setDate(QDate(2024, 5, 1));
        control<QDateEdit>(*b.w, "date2")->setDate(QDate(2024, 7, 31));
        QVERIFY(b.w->tally());
        // The range goes on to 31 July, but days without a prescription add no row: 70 groups and
        // the total make 71.
        QCOMPARE(control<QTableView>(*b.w, "Grid")->model()->rowCount(), 71);
        QVERIFY(!b.bars());
        QLineSeries *sums = nullptr;
        for (QAbstractSeries *series : control<QChartView>(*b.w, "Chart")->chart()->series())
            if (series->name() == u("金额（元）"))
                sums = qobject_cast<QLineSeries *>(series);
        QVERIFY(sums);
        QCOMPARE(sums->count(), 70);
        // A click on a line reports a position in chart values, which need not be whole. At 2.2,
        // between two points, it must still open a single group, and each day here has one
        // prescription.
        emit sums->clicked(QPointF(2.2, 0));
        QCOMPARE(b.opened.size(), std::size_t(1));
        QCOMPARE(b.opened[0].size(), std::size_t(1));
    }

    // Without permission 20 a click gives one message that names the number and leaves no file;
    // with it, one file appears and no message.
    void exportNeedsItsPermission() {
        Window refused({4});
        QTest::mouseClick(control<QPushButton>(*refused.w, "BtnExport"), Qt::LeftButton);
        QCOMPARE(refused.s.prompter.shown.size(), 1);
        QVERIFY(refused.s.prompter.shown[0].text.contains(u("20")));
        QVERIFY(QDir(refused.exports.path()).entryList(QDir::Files).isEmpty());

        Window allowed;
        QTest::mouseClick(control<QPushButton>(*allowed.w, "BtnExport"), Qt::LeftButton);
        QVERIFY2(allowed.s.prompter.shown.isEmpty(), qPrintable(allowed.s.prompter.texts().join(u'\n')));
        const QStringList files = QDir(allowed.exports.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // Only the start of the file's name is fixed here; what follows it is left open.
        QVERIFY(files[0].startsWith(u("Quenmori业务统计")));
    }

    // The takings print goes through this computer's printer correction too.
    void printUsesThisComputersCalibration() {
        Window b;
        PrintSettings settings;
        settings.calibration = {2, -1.5, 0.95};
        QString error;
        // The settings are written after the window was built, so the print has to take them up
        // when it is asked for and not when the window opens.
        QVERIFY2(writePrintSettings(b.t.folder(), settings, &error), qPrintable(error));
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnPrint"), Qt::LeftButton);
        QCOMPARE(b.viewer.shown, 1);
        QCOMPARE(b.viewer.calibration, settings.calibration);
    }

    // A range of one group still draws its count, as a mark.
    void oneGroupDrawsItsCount() {
        Window b;
        // A fixed size gives the plot enough room for its pixels to be counted below.
        b.w->resize(1000, 700);
        control<QComboBox>(*b.w, "CbRange")->setCurrentIndex(int(TakingsRange::Dates));
        control<QDateEdit>(*b.w, "date1")->setDate(QDate(2024, 1, 2));
        control<QDateEdit>(*b.w, "date2")->setDate(QDate(2024, 1, 2));
        QVERIFY(b.w->tally());
        QCOMPARE(b.w->form().table().groups.size(), std::size_t(1));
        // The chart is measured and grabbed only once the window is on screen, when its layout has
        // real sizes.
        QVERIFY(QTest::qWaitForWindowExposed(b.w.get()));
        QLineSeries *counts = b.countLine();
        QVERIFY(counts);
        // The mark stands below the top of its axis, not cut in half there.
        const QList<QAbstractAxis *> countAxes = counts->attachedAxes();
        // The count line hangs on a horizontal and a vertical axis; the vertical one is picked
        // out, because its maximum bounds the count.
        const auto vertical = std::find_if(countAxes.begin(), countAxes.end(),
                                           [](QAbstractAxis *a) { return a->orientation() == Qt::Vertical; });
        QVERIFY(vertical != countAxes.end());
        QVERIFY(counts->at(0).y() < qobject_cast<QValueAxis *>(*vertical)->max());
        const QImage shown =
            control<QChartView>(*b.w, "Chart")->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect plot = control<QChartView>(*b.w, "Chart")->chart()->plotArea().toRect();
        const QColor line = counts->color();
        int marked = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // A pixel counts when its three channel differences add up to less than 30, which
                // lets softened edges in: 10, 10 and 9 count, 10, 10 and 10 do not.
                marked += std::abs(c.red() - line.red()) + std::abs(c.green() - line.green()) +
                              std::abs(c.blue() - line.blue()) <
                          30;
            }
        // A line through a single point has no length to draw, so these pixels have to come from
        // the point's mark.
        QVERIFY2(marked >= 8, qPrintable(QString::number(marked)));
    }

    // With nothing in the range the amount axis still counts up, each label
    // of its own.
    void emptyRangeLabelsTheAxisApart() {
        Window b;
        control<QComboBox>(*b.w, "CbRange")->setCurrentIndex(int(TakingsRange::Dates));
        control<QDateEdit>(*b.w, "date1")->setDate(QDate(2030, 1, 1));
        control<QDateEdit>(*b.w, "date2")->setDate(QDate(2030, 1, 31));
        QVERIFY(b.w->tally());
        QVERIFY(b.w->form().table().groups.empty());
        const auto axes = control<QChartView>(*b.w, "Chart")->chart()->axes(Qt::Vertical);
        QVERIFY(!axes.isEmpty());
        for (QAbstractAxis *axis : axes) {
            const auto *values = qobject_cast<QValueAxis *>(axis);
            QVERIFY(values);
            if (values->tickType() == QValueAxis::TicksDynamic)
                continue; // the counts' axis: whole numbers a whole step apart
            QStringList labels;
            for (int i = 0; i < values->tickCount(); ++i) {
                // The value at tick i, with the ticks spread evenly from min to max: from 0 to 4
                // with five ticks they are 0, 1, 2, 3 and 4.
                const double at =
                    values->min() + i * (values->max() - values->min()) / (values->tickCount() - 1);
                labels << QString::asprintf(values->labelFormat().toLatin1().constData(), at);
            }
            // Equal labels fall together in the set. An axis from 0 to 1 with five ticks and no
            // decimals would read 0, 0, 0, 1, 1, which is two different labels instead of five.
            QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        }
    }

    void printsTableAndChart() {
        Window b;
        b.t.db().exec(u("update Tboption set 名称='仁心诊所'"));
        // The name was changed directly in the table, so the session reads its options again
        // before the print uses them.
        b.session->reloadOptions();
        QTest::mouseClick(control<QPushButton>(*b.w, "BtnPrint"), Qt::LeftButton);
        QCOMPARE(b.viewer.shown, 1);
        QCOMPARE(b.viewer.values.value(u("clinic")), u("仁心诊所"));
        QCOMPARE(b.viewer.values.value(u("title")), u("业务统计（按日，2024-01-01 至 2024-01-31）"));
        // A printed column is one variable holding all its rows, so the total closes the first
        // column's text.
        QVERIFY(b.viewer.values.value(u("c0")).endsWith(u("合计")));
        // The chart went in as a picture with something drawn on it.
        QVERIFY(!b.viewer.picture.isNull());
        const QImage chart = b.viewer.picture.convertToFormat(QImage::Format_RGB32);
        int drawn = 0;
        // Every seventh pixel each way is enough to tell a drawn chart from a blank white one.
        for (int y = 0; y < chart.height(); y += 7)
            for (int x = 0; x < chart.width(); x += 7)
                drawn += chart.pixel(x, y) != qRgb(255, 255, 255);
        QVERIFY(drawn > 100);
        // Its labels print at 8 points or more: on the page the picture is
        // 186 mm wide, and a line of digits stands about 0.7 of its font size.
        const double pixelsPerPoint = chart.width() / 186.0 * 25.4 / 72;
        // For a picture 1860 pixels wide, 186 mm gives 10 pixels a millimetre, 254 an inch and
        // about 3.53 a point. The limit is then 0.6 * 8 * 3.53, about 16.9, so the tallest run
        // must reach 17 rows; 0.6 leaves some room under the usual 0.7.
        QVERIFY2(tallestTextBelowThePlot(chart) >= 0.6 * 8 * pixelsPerPoint,
                 qPrintable(QString::number(tallestTextBelowThePlot(chart))));
    }

    // From the records browser to takings and back to a browser of one group.
    void fromTheRecordsBrowser() {
        TestDatabase t;
        TestServices s;
        RecordingViewer viewer;
        s.folder = t.folder();
        s.clock.at = QDateTime(QDate(2024, 1, 10), QTime(18, 0));
        addTakingsFixture(t.db());
        t.addUser(u("009"), u("测试"), u("x"), {4});
        Session session(t.db(), s.services());
        session.setUser({u("测试"), u("009")});
        RecordsBrowser browser(session, viewer);
        QCOMPARE(control<QPushButton>(browser, "BtnTj")->text(), u("统计(&T)"));
        int listed = -1;
        // The steps are queued before the click, since the dialogs open and close within it. The
        // first step gets the takings window; its openGroup opens the browser that the second step
        // gets, so the order of the queue decides which cast is right.
        s.dialogs.steps.enqueue([](QDialog &d) {
            auto &w = static_cast<TakingsWindow &>(d);
            control<QComboBox>(w, "CbGroup")->setCurrentIndex(int(TakingsGrouping::Doctor));
            QTest::mouseClick(control<QPushButton>(w, "BtnTj"), Qt::LeftButton);
            w.openGroup(0);
        });
        QDate from, to;
        // This step writes to locals of the test by reference; they are still alive because it
        // runs before the click below returns.
        s.dialogs.steps.enqueue([&](QDialog &d) {
            auto &opened = static_cast<RecordsBrowser &>(d);
            listed = control<DataGrid>(opened, "Ycf")->rows()->rowCount();
            from = control<QDateEdit>(opened, "date1")->date();
            to = control<QDateEdit>(opened, "date2")->date();
        });
        QTest::mouseClick(control<QPushButton>(browser, "BtnTj"), Qt::LeftButton);
        QCOMPARE(s.dialogs.seen, QStringList({u("TFrmTj"), u("TFrmCf")}));
        // This month's doctors: none (赵五), Dr 'O' Neil, li, 王大夫.
        QCOMPARE(listed, 1);
        // The browser's dates are the group's, not its own default.
        QCOMPARE(from, QDate(2024, 1, 1));
        QCOMPARE(to, QDate(2024, 1, 31));
    }

    // The desk's 文件 menu carries it, guarded by 处方管理 (qx4).
    void fromTheDesk() {
        TestDatabase t;
        TestServices s;
        Session session(t.db(), s.services());
        Program program(session);
        QCOMPARE(program.command("NTj")->text(), u("统计(&T)"));
        const auto &rows = windowCommands();
        // The names are compared as text; comparing bare character pointers would depend on where
        // the two strings are stored.
        const auto row = std::find_if(rows.begin(), rows.end(), [](const WindowCommand &c) {
            return std::string_view(c.name) == "NTj";
        });
        QVERIFY(row != rows.end());
        // A command with no permission set would fail here too, since an empty optional equals no
        // value.
        QCOMPARE(row->permission, std::optional<Permission>(Permission::Records));
    }
};

// The tests create widgets, so they need the main function that sets up a full application.
QTEST_MAIN(TestTakingsWindow)
#include "test_takings_window.moc"
