/*
 * Turns the choices held in public fields into a TakingsQuery, has Takings total it, and derives
 * chart points, day spans and prescription rows from the result. run() stores the table together
 * with the query that made it, and the later lookups by group index read that pair, not the
 * fields, so choices changed since the run don't affect them. query() doesn't call problem(), so a
 * caller has to ask that first.
 */
#include "takings/takings_form.h"

#include "takings/takings_sheet.h"

#include <algorithm>

namespace qm {

QStringList TakingsForm::rangeCaptions() {
    return {QStringLiteral("今天"), QStringLiteral("本周"), QStringLiteral("本月"),    QStringLiteral("本年"),
            QStringLiteral("上月"), QStringLiteral("去年"), QStringLiteral("自定日期")};
}

QStringList TakingsForm::groupingCaptions() {
    return {QStringLiteral("按日"), QStringLiteral("按月"), QStringLiteral("按医生"),
            QStringLiteral("按机号")};
}

// Filter::None has no caption, so caption 0 stands for Filter::Name and the positions are one
// behind the enum's values.
QStringList TakingsForm::filterCaptions() {
    return {QStringLiteral("姓名"), QStringLiteral("医生")};
}

QString TakingsForm::problem() const {
    if (range != TakingsRange::Dates)
        return {};
    if (!first.isValid() || !last.isValid())
        return QStringLiteral("请输入起止日期！");
    if (first > last)
        return QStringLiteral("开始日期不能晚于结束日期！");
    return {};
}

TakingsQuery TakingsForm::query(const QDate &today) const {
    TakingsQuery q;
    q.by = by;
    q.span = takingsSpan(range, today, first, last);
    // An empty text switches the filter off whatever kind is chosen.
    q.filter = filterText.isEmpty() ? TakingsQuery::Filter::None : filter;
    q.filterText = filterText;
    return q;
}

const TakingsTable &TakingsForm::run(const QDate &today) {
    const TakingsQuery q = query(today);
    table_ = takings_.compute(q);
    // Set only after compute() has returned: if it throws, table_ and ran_ still belong together,
    // which rowsOfGroup() and daysOfGroup() depend on.
    ran_ = q;
    hasRun_ = true;
    return table_;
}

QString TakingsForm::title() const {
    if (!hasRun_)
        return takingsTitle(query(QDate()));
    return takingsTitle(ran_);
}

std::vector<TakingsForm::ChartPoint> TakingsForm::chartPoints() const {
    std::vector<ChartPoint> points;
    points.reserve(table_.groups.size());
    for (const TakingsGroup &g : table_.groups)
        points.push_back(
            {takingsKeyText(g.key), double(g.figures.sum) / double(kMoneyScale), g.figures.count});
    return points;
}

std::vector<QPointF> TakingsForm::thinLine(const std::vector<double> &values, int columns) {
    const std::size_t n = values.size();
    std::vector<QPointF> line;
    auto take = [&](std::size_t i) { line.emplace_back(double(i), values[i]); };
    // Testing columns first keeps a negative number from becoming a huge size_t in the cast.
    if (columns < 1 || n <= 2 * std::size_t(columns)) {
        line.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            take(i);
        return line;
    }
    line.reserve(2 * std::size_t(columns) + 2);
    take(0);
    for (std::size_t c = 0; c < std::size_t(columns); ++c) {
        // Integer bounds split the groups without gaps or overlap: 10 values on 3 columns give
        // 0-2, 3-5 and 6-9.
        const std::size_t first = c * n / std::size_t(columns);
        const std::size_t last = (c + 1) * n / std::size_t(columns);
        std::size_t low = first, high = first;
        for (std::size_t i = first; i < last; ++i) {
            if (values[i] < values[low])
                low = i;
            if (values[i] > values[high])
                high = i;
        }
        for (std::size_t i : {std::min(low, high), std::max(low, high)}) {
            // Skips an index already taken, as when group 0 is an extreme of the first column or
            // low and high coincide, so x strictly rises.
            if (i > std::size_t(line.back().x()))
                take(i);
        }
    }
    if (std::size_t(line.back().x()) != n - 1)
        take(n - 1);
    return line;
}

std::optional<DaySpan> TakingsForm::daysRun() const {
    if (!hasRun_ || !ran_.span || !ran_.span->isValid())
        return std::nullopt;
    return ran_.span;
}

std::optional<DaySpan> TakingsForm::daysOfGroup(int index) const {
    const std::optional<DaySpan> run = daysRun();
    if (!hasRun_ || index < 0 || index >= int(table_.groups.size()))
        return std::nullopt;
    const std::optional<QString> &key = table_.groups[std::size_t(index)].key;
    DaySpan days;
    if (ran_.by == TakingsGrouping::Day && key) {
        days.first = days.last = QDate::fromString(*key, Qt::ISODate);
    } else if (ran_.by == TakingsGrouping::Month && key) {
        days.first = QDate::fromString(*key + QStringLiteral("-01"), Qt::ISODate);
        // Gives the month's last day whatever its length: "2024-02" ends on 2024-02-29.
        days.last = days.first.addMonths(1).addDays(-1);
    } else {
        return run;
    }
    // A key that doesn't parse as a date falls back to the days run.
    if (!days.isValid())
        return run;
    if (run) {
        // A run from 2024-02-10 to 2024-03-05 cuts February's group to 10-29 February.
        days.first = std::max(days.first, run->first);
        days.last = std::min(days.last, run->last);
    }
    return days;
}

std::vector<qint64> TakingsForm::rowsOfGroup(int index) {
    if (!hasRun_ || index < 0 || index >= int(table_.groups.size()))
        return {};
    return takings_.rowsOf(ran_, table_.groups[std::size_t(index)].key);
}

} // namespace qm
