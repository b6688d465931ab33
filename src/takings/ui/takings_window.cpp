#include "takings/ui/takings_window.h"

#include "app/session.h"
#include "exporting/export_grid.h"
#include "platform/db/database.h"
#include "platform/prompter.h"
#include "platform/ui/chinese_locale.h"
#include "platform/workbook/workbook_writer.h"
#include "printing/print_settings.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "takings/takings_sheet.h"

#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qm {

namespace {
// The most groups drawn as bars, each with its label.
constexpr std::size_t kMostBars = 62;

// Whole yuan where the ticks lie a yuan or more apart; else as many decimals
// as tell them apart (an empty range spans 0 to 1).
QString amountLabelFormat(double min, double max, int ticks) {
    const double step = ticks > 1 ? (max - min) / (ticks - 1) : 1;
    const int decimals = step >= 1 || step <= 0 ? 0 : std::min(4, int(std::ceil(-std::log10(step) - 1e-9)));
    return QStringLiteral("%.%1f").arg(decimals);
}

// A table and chart of thousands of groups, once replaced, leave free memory
// the allocator would keep for later: given back, the window adds to the
// desk only what it holds.
void giveBackFreedMemory() {
#ifdef __GLIBC__
    // glibc's own call, hence the guard: with another C library this function does nothing.
    malloc_trim(0);
#endif
}
} // namespace

// The table as the form gives it, the total row in bold. A row's texts are
// made when the view asks for them: a table of ten years of days has
// thousands of rows, of which a dozen are in sight.
class TakingsTableModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;
    // Copies the table, so the view never reads one the form is replacing. The change stands
    // between begin and end of a model reset because the number of rows and columns may both
    // differ.
    void set(const TakingsTable &table) {
        beginResetModel();
        table_ = table;
        headings_ = takingsHeadings(table);
        // The same row number means another group in the new table, so the kept texts must go.
        cachedRow_ = -1;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        // The extra row is the total. Before the first set() there are no headings, and the model
        // is empty instead of showing a lone total.
        return parent.isValid() || headings_.isEmpty() ? 0 : int(table_.groups.size()) + 1;
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(headings_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid())
            return {};
        const bool total = index.row() + 1 == rowCount();
        switch (role) {
        case Qt::DisplayRole:
            // The view asks for a row's cells one after another.
            if (cachedRow_ != index.row()) {
                // Kept for one row only: with 9 columns a row is formatted once instead of nine
                // times. The members are mutable because data() is const.
                cachedCells_ = takingsRowCells(table_, std::size_t(index.row()));
                cachedRow_ = index.row();
            }
            return cachedCells_.value(index.column());
        case Qt::TextAlignmentRole:
            return int((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        case Qt::FontRole:
            if (total) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return headings_.value(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

  private:
    TakingsTable table_;
    QStringList headings_; // none before the first run
    mutable int cachedRow_ = -1;
    mutable QStringList cachedCells_;
};

TakingsWindow::TakingsWindow(Session &session, ReportViewer &viewer, OpenRecords openRecords, QWidget *parent)
    : QDialog(parent), session_(session), viewer_(viewer), openRecords_(std::move(openRecords)),
      takings_(std::make_unique<Takings>(session.db(), session.prescriptionIndex())), form_(*takings_) {
    setObjectName(QStringLiteral("TFrmTj"));
    setWindowTitle(QStringLiteral("统计"));
    // Fits a 1366 × 768 screen with the desk's frame around it.
    resize(1200, 680);
    exportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (exportFolder_.isEmpty())
        exportFolder_ = QDir::homePath();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(choiceRow());
    auto *split = new QSplitter(Qt::Vertical, this);
    groupsTable_ = new QTableView(split);
    groupsTable_->setObjectName(QStringLiteral("Grid"));
    model_ = new TakingsTableModel(groupsTable_);
    groupsTable_->setModel(model_);
    groupsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    groupsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groupsTable_->verticalHeader()->hide();
    groupsTable_->verticalHeader()->setDefaultSectionSize(22);
    chart_ = new QChartView(split);
    chart_->setObjectName(QStringLiteral("Chart"));
    chart_->setRenderHint(QPainter::Antialiasing);
    split->addWidget(groupsTable_);
    split->addWidget(chart_);
    split->setSizes({260, 360});
    layout->addWidget(split, 1);
    countPanel_ = new QLabel(this);
    countPanel_->setObjectName(QStringLiteral("countPanel"));
    layout->addWidget(countPanel_);

    connect(countButton_, &QPushButton::clicked, this, &TakingsWindow::tally);
    connect(exportButton_, &QPushButton::clicked, this, &TakingsWindow::exportTable);
    connect(printButton_, &QPushButton::clicked, this, &TakingsWindow::printTable);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(filterText_, &QLineEdit::returnPressed, this, &TakingsWindow::tally);
    connect(range_, &QComboBox::currentIndexChanged, this, [this](int i) {
        const bool dates = TakingsRange(i) == TakingsRange::Dates;
        fromDay_->setEnabled(dates);
        toDay_->setEnabled(dates);
    });
    connect(groupsTable_, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { openGroup(index.row()); });
    tally();
}

TakingsWindow::~TakingsWindow() = default;

QWidget *TakingsWindow::choiceRow() {
    auto *w = new QWidget(this);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto combo = [&](const char *name, const QString &label, const QStringList &items) {
        row->addWidget(new QLabel(label, w));
        auto *box = new QComboBox(w);
        box->setObjectName(QLatin1String(name));
        box->addItems(items);
        row->addWidget(box);
        return box;
    };
    range_ = combo("CbRange", QStringLiteral("范围："), TakingsForm::rangeCaptions());
    range_->setCurrentIndex(int(form_.range));
    const QDate today = session_.clock().now().date();
    auto dateBox = [&](const char *name) {
        auto *box = new QDateEdit(today, w);
        box->setObjectName(QLatin1String(name));
        showIsoDates(box);
        box->setCalendarPopup(true);
        box->setEnabled(false);
        row->addWidget(box);
        return box;
    };
    fromDay_ = dateBox("date1");
    row->addWidget(new QLabel(QStringLiteral("至"), w));
    toDay_ = dateBox("date2");
    grouping_ = combo("CbGroup", QStringLiteral("分组："), TakingsForm::groupingCaptions());
    filterKind_ = combo("CbFilter", QStringLiteral("筛选："), TakingsForm::filterCaptions());
    filterText_ = new QLineEdit(w);
    filterText_->setObjectName(QStringLiteral("EdtFilter"));
    filterText_->setMaximumWidth(120);
    row->addWidget(filterText_);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, w);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    countButton_ = button("BtnTj", QStringLiteral("统计(&T)"));
    exportButton_ = button("BtnExport", QStringLiteral("导出(&O)"));
    printButton_ = button("BtnPrint", QStringLiteral("打印(&P)"));
    exitButton_ = button("BtnExit", QStringLiteral("返回(&X)"));
    row->addStretch(1);
    return w;
}

void TakingsWindow::readChoices() {
    form_.range = TakingsRange(range_->currentIndex());
    form_.first = fromDay_->date();
    form_.last = toDay_->date();
    form_.by = TakingsGrouping(grouping_->currentIndex());
    form_.filter = TakingsQuery::Filter(filterKind_->currentIndex() + 1);
    form_.filterText = filterText_->text();
}

bool TakingsWindow::tally() {
    readChoices();
    if (const QString problem = form_.problem(); !problem.isEmpty()) {
        session_.prompter().warn(this, QStringLiteral("提醒"), problem);
        return false;
    }
    try {
        form_.run(session_.clock().now().date());
    } catch (const DbError &e) {
        session_.prompter().show(this, {QStringLiteral("Quenmori"), Icon::Critical, e.explained(), Ok});
        return false;
    }
    // The date boxes show the days the table covers, whichever range chose them.
    if (const std::optional<DaySpan> days = form_.daysRun()) {
        fromDay_->setDate(days->first);
        toDay_->setDate(days->last);
    }
    showTable();
    drawChart();
    giveBackFreedMemory();
    return true;
}

void TakingsWindow::showTable() {
    const TakingsTable &t = form_.table();
    model_->set(t);
    groupsTable_->setColumnWidth(0, 110);
    for (int c = 1; c < model_->columnCount(); ++c)
        groupsTable_->setColumnWidth(c, 104);
    countPanel_->setText(QStringLiteral(" 共 %1 组，%2 条处方记录，业务金额：%3")
                             .arg(t.groups.size())
                             .arg(t.total.count)
                             .arg(formatTakings(t.total.sum)));
}

void TakingsWindow::drawChart() {
    auto *chart = new QChart();
    chart->setTitle(form_.title());
    chart->legend()->setAlignment(Qt::AlignBottom);
    const std::vector<TakingsForm::ChartPoint> points = form_.chartPoints();
    auto *counts = new QLineSeries();
    counts->setName(QStringLiteral("处方数"));
    const bool asBars = points.size() <= kMostBars;
    std::vector<double> yuan, count;
    yuan.reserve(points.size());
    count.reserve(points.size());
    double most = 0, least = 0;
    qint64 mostCount = 0;
    for (const TakingsForm::ChartPoint &p : points) {
        yuan.push_back(p.yuan);
        count.push_back(double(p.count));
        most = std::max(most, p.yuan);
        least = std::min(least, p.yuan); // refunds go below the axis
        mostCount = std::max(mostCount, p.count);
    }
    // A line of thousands of days is drawn as its columns can show it: the
    // drawing, not the totals, is what would keep the user waiting.
    const int columns = asBars ? 0 : std::max(100, chart_->width() / 2);
    auto toList = [](const std::vector<QPointF> &line) { return QList<QPointF>(line.begin(), line.end()); };
    counts->append(toList(TakingsForm::thinLine(count, columns)));
    // A bar is an item of its own in the chart's scene: beyond a few months
    // of days they cost more to draw than the figures to work out, and are
    // too thin to click. Many groups are drawn as a line of sums instead,
    // whose points open their groups in the same way.
    // Bars carry a mark for each count, so a single group's count shows too.
    counts->setPointsVisible(asBars);
    counts->setMarkerSize(9);
    QAbstractSeries *sumSeries = nullptr;
    QLineSeries *sumLine = nullptr;
    if (asBars) {
        auto *sums = new QBarSet(QStringLiteral("金额（元）"));
        sums->append(QList<qreal>(yuan.begin(), yuan.end()));
        auto *bars = new QBarSeries();
        bars->append(sums);
        sumSeries = bars;
        connect(sums, &QBarSet::clicked, this, &TakingsWindow::openGroup);
    } else {
        sumLine = new QLineSeries();
        sumLine->setName(QStringLiteral("金额（元）"));
        sumLine->append(toList(TakingsForm::thinLine(yuan, columns)));
        connect(sumLine, &QLineSeries::clicked, this, [this](const QPointF &p) { openGroup(qRound(p.x())); });
        sumSeries = sumLine;
    }
    chart->addSeries(sumSeries);
    chart->addSeries(counts);
    if (sumLine) {
        // Thin lines are drawn without the joins a wide pen needs.
        for (QLineSeries *line : {sumLine, counts}) {
            QPen pen = line->pen();
            pen.setWidth(1);
            line->setPen(pen);
        }
    }
    // Labels and grid lines of every group would run together: a line's
    // groups are left to the table, on an axis of a few plain ticks.
    QAbstractAxis *x = nullptr;
    if (asBars) {
        auto *categories = new QBarCategoryAxis();
        QStringList labels;
        for (const TakingsForm::ChartPoint &p : points)
            labels << p.label;
        categories->append(labels);
        categories->setLabelsAngle(points.size() > 12 ? -90 : 0); // days stand on their side
        x = categories;
    } else {
        auto *numbers = new QValueAxis();
        numbers->setRange(-0.5, double(points.size()) - 0.5);
        numbers->setTickCount(2);
        numbers->setLabelsVisible(false);
        x = numbers;
    }
    chart->addAxis(x, Qt::AlignBottom);
    sumSeries->attachAxis(x);
    counts->attachAxis(x);
    auto *y = new QValueAxis();
    y->setTitleText(QStringLiteral("金额（元）"));
    y->setRange(least, most > least ? most : least + 1);
    y->applyNiceNumbers();
    y->setLabelFormat(amountLabelFormat(y->min(), y->max(), y->tickCount()));
    chart->addAxis(y, Qt::AlignLeft);
    sumSeries->attachAxis(y);
    // Counts are whole: ticks a whole number apart, and a step above the
    // largest, whose mark would be cut in half at the top edge.
    auto *yCount = new QValueAxis();
    const qint64 step = std::max<qint64>(1, (mostCount + 4) / 5);
    yCount->setTickType(QValueAxis::TicksDynamic);
    yCount->setTickAnchor(0);
    yCount->setTickInterval(double(step));
    yCount->setRange(0, double((mostCount / step + 1) * step));
    yCount->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(yCount, Qt::AlignRight);
    counts->attachAxis(yCount);
    QChart *old = chart_->chart();
    chart_->setChart(chart);
    delete old;
}

void TakingsWindow::openGroup(int index) {
    if (index < 0 || index >= int(form_.table().groups.size()) || !openRecords_)
        return;
    std::vector<qint64> ids;
    try {
        ids = form_.rowsOfGroup(index);
    } catch (const DbError &e) {
        session_.prompter().show(this, {QStringLiteral("Quenmori"), Icon::Critical, e.explained(), Ok});
        return;
    }
    openRecords_(this, std::move(ids), form_.daysOfGroup(index));
}

void TakingsWindow::exportTable() {
    if (!session_.allows(this, Permission::ExportRecords))
        return;
    const Services &s = session_.services();
    // Writes the table last run with the title of that run; a new choice must be tallied before it
    // reaches the workbook.
    ExportGrid grid({s.prompter, s.launcher, s.clock, exportFolder_, this, s.files});
    grid.useListSettings();
    exportTakings(grid, form_.table(), form_.title());
}

QImage TakingsWindow::chartImage(const QSize &size, int labelPixels) const {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QChart *chart = chart_->chart();
    // A picture many times the screen's size shrinks its labels with it on
    // paper: they are drawn at the size given, the screen's fonts put back after.
    struct Fonts {
        QFont title, legend;
        std::vector<std::pair<QFont, QFont>> axes; // labels, title
    } was{chart->titleFont(), chart->legend()->font(), {}};
    const QList<QAbstractAxis *> axes = chart->axes();
    if (labelPixels > 0) {
        auto sized = [](QFont f, int pixels) {
            f.setPixelSize(pixels);
            return f;
        };
        chart->setTitleFont(sized(was.title, labelPixels * 5 / 4));
        chart->legend()->setFont(sized(was.legend, labelPixels));
        for (QAbstractAxis *axis : axes) {
            was.axes.emplace_back(axis->labelsFont(), axis->titleFont());
            axis->setLabelsFont(sized(axis->labelsFont(), labelPixels));
            axis->setTitleFont(sized(axis->titleFont(), labelPixels));
        }
    }
    const QSize shown = chart_->size();
    chart->resize(size);
    chart->scene()->render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    chart->resize(shown);
    if (labelPixels > 0) {
        chart->setTitleFont(was.title);
        chart->legend()->setFont(was.legend);
        for (qsizetype i = 0; i < axes.size(); ++i) {
            axes[i]->setLabelsFont(was.axes[std::size_t(i)].first);
            axes[i]->setTitleFont(was.axes[std::size_t(i)].second);
        }
    }
    return image;
}

void TakingsWindow::printTable() {
    // The chart goes into the print as a picture, drawn at the paper's
    // proportions; it lives only as long as the preview.
    QTemporaryDir dir;
    QString picture;
    if (dir.isValid() && !form_.table().groups.empty()) {
        picture = dir.filePath(QStringLiteral("chart.png"));
        const QSize size(1860, 900);
        if (!chartImage(size, takingsChartLabelPixels(size.width(), 9)).save(picture))
            picture.clear();
    }
    Report report;
    fillTakingsReport(report, form_.table(), session_.options().clinicName, form_.title(), picture);
    report.setCalibration(readPrintSettings(session_.folder()).calibration);
    viewer_.show(this, report);
}

void openTakingsWindow(Session &session, ReportViewer &viewer, TakingsWindow::OpenRecords openRecords,
                       QWidget *parent) {
    {
        // The inner block destroys the window, with its table and chart, before the freed memory
        // is given back; without it there would be little to return yet.
        TakingsWindow window(session, viewer, std::move(openRecords), parent);
        session.services().dialogs->exec(window);
    }
    giveBackFreedMemory();
}

} // namespace qm
