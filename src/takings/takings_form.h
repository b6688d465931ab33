#pragma once

#include "takings/takings.h"

#include <QDate>
#include <QPointF>
#include <QStringList>

#include <optional>
#include <vector>

namespace qm {

// The takings window's rules without widgets: the range, grouping and filter
// chosen, the table they give, the points of the chart and the prescriptions
// behind one group.
class TakingsForm {
  public:
    explicit TakingsForm(Takings &takings) : takings_(takings) {}

    // The captions of the choices, in the order of their enums.
    static QStringList rangeCaptions();    // 今天 … 自定日期
    static QStringList groupingCaptions(); // 按日 按月 按医生 按机号
    static QStringList filterCaptions();   // 姓名 医生

    TakingsRange range = TakingsRange::ThisMonth;
    QDate first, last; // for TakingsRange::Dates
    TakingsGrouping by = TakingsGrouping::Day;
    TakingsQuery::Filter filter = TakingsQuery::Filter::Name;
    QString filterText;

    // What is wrong with the choices, for a warning; empty when they will do.
    QString problem() const;
    // The query the choices make on the given day.
    TakingsQuery query(const QDate &today) const;
    // Totals the query; the table stays as it was when it throws DbError.
    const TakingsTable &run(const QDate &today);
    const TakingsTable &table() const { return table_; }
    // The title of exports and prints (see takingsTitle()) of the table last run.
    QString title() const;

    // The bars (sums in yuan) and the line (counts), one point a group.
    struct ChartPoint {
        QString label;
        double yuan = 0;
        qint64 count = 0;
    };
    std::vector<ChartPoint> chartPoints() const;
    // A line over more groups than a chart has columns to show them, as it
    // can show them: of the groups falling on each of `columns` columns the
    // lowest and the highest, in their order, so that peaks and refunds stay
    // in sight; the first and last groups always. x is the group's number.
    static std::vector<QPointF> thinLine(const std::vector<double> &values, int columns);
    // The prescriptions behind group `index` of the table last run.
    std::vector<qint64> rowsOfGroup(int index);
    // The days the table last run covers; none before a run or for a query
    // of every prescription.
    std::optional<DaySpan> daysRun() const;
    // The days behind group `index`: its day, or its month within the days
    // run; a doctor's or machine's group, the days run.
    std::optional<DaySpan> daysOfGroup(int index) const;

  private:
    Takings &takings_;
    TakingsTable table_;
    TakingsQuery ran_;
    bool hasRun_ = false;
};

} // namespace qm
