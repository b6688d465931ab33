#pragma once

#include "takings/takings.h"

#include <QStringList>

#include <vector>

namespace qm {

class ExportGrid;
class Report;

// "日期", "月份", "医生", "机号".
QString takingsGroupTitle(TakingsGrouping by);
// The title of exports, prints and the chart:
// "业务统计（按日，2024-01-01 至 2024-01-31，姓名：张）".
QString takingsTitle(const TakingsQuery &query);
// The key as shown; a group without one is "（空）".
QString takingsKeyText(const std::optional<QString> &key);

// The table as shown, exported and printed: a heading row, one row a group
// and the total row "合计"; the year-before columns only by day or month.
QStringList takingsHeadings(const TakingsTable &table);
std::vector<QStringList> takingsCells(const TakingsTable &table);
// One row of them: a group's, or the total's after the last group.
QStringList takingsRowCells(const TakingsTable &table, std::size_t row);

// Writes the table with the list windows' layout (title, heading, borders):
// counts and sums as numbers of yuan, keys as text. Returns the rows written
// (groups and total).
int exportTakings(ExportGrid &grid, const TakingsTable &table, const QString &title);

// A print job of the table below the clinic's name, the title (which names
// the range) and, when given, the chart's picture; columns run on to further
// pages as long as they need.
void fillTakingsReport(Report &report, const TakingsTable &table, const QString &clinic, const QString &title,
                       const QString &chartImage);

// The chart's picture on the printed page: its width in millimetres, and the
// pixel size its labels are drawn at in a picture `pixelsWide` wide so that
// they print at `points` (8 at the least, as a reader needs).
inline constexpr double kTakingsChartMillimetres = 186;
int takingsChartLabelPixels(int pixelsWide, double points);

} // namespace qm
