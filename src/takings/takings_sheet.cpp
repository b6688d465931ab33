/*
 * Turns a finished takings table into display texts, workbook rows and a print job. Headings and
 * cells are built apart and matched by position alone: the key, six figures, then two year-before
 * cells when hasYearBefore is set. Screen and print texts come from rowCells by way of
 * takingsRowCells, while the export builds its own values in exportRow, so a column added or moved
 * must change in both and in takingsHeadings. The total follows the last group in either path.
 */
#include "takings/takings_sheet.h"

#include "exporting/export_grid.h"
#include "platform/workbook/workbook_writer.h"
#include "report/report.h"

#include <cmath>

namespace qm {

namespace {

QStringList figureCells(const TakingsFigures &f) {
    return {QString::number(f.count),   formatTakings(f.sum),     QString::number(f.refunds),
            formatTakings(f.refundSum), QString::number(f.noFee), formatTakings(f.average())};
}

QStringList rowCells(const QString &key, const TakingsFigures &f, const TakingsFigures *before) {
    QStringList cells{key};
    cells << figureCells(f);
    if (before)
        cells << QString::number(before->count) << formatTakings(before->sum);
    return cells;
}

// The figures as the workbook takes them: numbers, not "￥" texts, and the
// sums to the fen the window shows, so the sheet adds up to what was seen.
QVariantList exportRow(const QString &key, const TakingsFigures &f, const TakingsFigures *before) {
    auto yuan = [](Money m) { return moneyToPlainText(roundedToFen(m)); };
    // Same column order as figureCells, since exportTakings puts takingsHeadings above these
    // values.
    QVariantList row{key, f.count, yuan(f.sum), f.refunds, yuan(f.refundSum), f.noFee, yuan(f.average())};
    if (before)
        row << before->count << yuan(before->sum);
    return row;
}

} // namespace

QString takingsGroupTitle(TakingsGrouping by) {
    switch (by) {
    case TakingsGrouping::Day:
        return QStringLiteral("日期");
    case TakingsGrouping::Month:
        return QStringLiteral("月份");
    case TakingsGrouping::Doctor:
        return QStringLiteral("医生");
    case TakingsGrouping::Machine:
        return QStringLiteral("机号");
    }
    // Reached only by a value that none of the cases names; the title is then a null string.
    return {};
}

QString takingsTitle(const TakingsQuery &query) {
    // Indexed by the enumerator's numeric value, so the entries must stand in the order of
    // TakingsGrouping, and a new grouping needs its entry here.
    static const QString by[] = {QStringLiteral("按日"), QStringLiteral("按月"), QStringLiteral("按医生"),
                                 QStringLiteral("按机号")};
    QString t = QStringLiteral("业务统计（") + by[int(query.by)];
    // Without a valid span the title simply leaves the dates out.
    if (query.span && query.span->isValid()) {
        const QString format = QStringLiteral("yyyy-MM-dd");
        t += QStringLiteral("，") + query.span->first.toString(format) + QStringLiteral(" 至 ") +
             query.span->last.toString(format);
    }
    // Any filter other than None and Name is labelled as a doctor; a filter with no text adds
    // nothing.
    if (query.filter != TakingsQuery::Filter::None && !query.filterText.isEmpty())
        t += (query.filter == TakingsQuery::Filter::Name ? QStringLiteral("，姓名：")
                                                         : QStringLiteral("，医生：")) +
             query.filterText;
    return t + QStringLiteral("）");
}

QString takingsKeyText(const std::optional<QString> &key) {
    // Only a missing key gets the placeholder; a key that is present but empty is returned as it
    // is.
    return key ? *key : QStringLiteral("（空）");
}

QStringList takingsHeadings(const TakingsTable &table) {
    QStringList h{takingsGroupTitle(table.by), QStringLiteral("处方数"),   QStringLiteral("金额"),
                  QStringLiteral("退费数"),    QStringLiteral("退费金额"), QStringLiteral("无收费"),
                  QStringLiteral("平均金额")};
    // Appended last so that columns 0 to 6 keep their places whether or not the year before is
    // shown; moneyColumns in exportTakings counts on that.
    if (table.hasYearBefore)
        h << QStringLiteral("去年同期处方数") << QStringLiteral("去年同期金额");
    return h;
}

QStringList takingsRowCells(const TakingsTable &table, std::size_t row) {
    // Any row from groups.size() upwards gives the total, so a table without groups still has row
    // 0.
    if (row < table.groups.size()) {
        const TakingsGroup &g = table.groups[row];
        return rowCells(takingsKeyText(g.key), g.figures, table.hasYearBefore ? &g.yearBefore : nullptr);
    }
    return rowCells(QStringLiteral("合计"), table.total,
                    table.hasYearBefore ? &table.totalYearBefore : nullptr);
}

std::vector<QStringList> takingsCells(const TakingsTable &table) {
    std::vector<QStringList> rows;
    rows.reserve(table.groups.size() + 1);
    // The bound is inclusive: the step at groups.size() yields the total row.
    for (std::size_t row = 0; row <= table.groups.size(); ++row)
        rows.push_back(takingsRowCells(table, row));
    return rows;
}

int exportTakings(ExportGrid &grid, const TakingsTable &table, const QString &title) {
    std::vector<QVariantList> rows;
    rows.reserve(table.groups.size() + 1);
    for (const TakingsGroup &g : table.groups)
        rows.push_back(
            exportRow(takingsKeyText(g.key), g.figures, table.hasYearBefore ? &g.yearBefore : nullptr));
    rows.push_back(exportRow(QStringLiteral("合计"), table.total,
                             table.hasYearBefore ? &table.totalYearBefore : nullptr));
    QList<GridExportColumn> columns;
    const QStringList headings = takingsHeadings(table);
    // Sums and averages are money; keys are text; counts are plain numbers.
    const QList<int> moneyColumns = {2, 4, 6, 8};
    for (int c = 0; c < headings.size(); ++c)
        columns.append({headings[c], c == 0 ? 90 : 84, c == 0, moneyColumns.contains(c)});
    grid.setTitle(title);
    grid.fileStem = QStringLiteral("Quenmori业务统计");
    ListedExportRows source(std::move(rows));
    return grid.exportGrid(source, columns);
}

int takingsChartLabelPixels(int pixelsWide, double points) {
    // For a picture 1860 pixels wide this is 1860 / 186 = 10 pixels a millimetre; 9 points are
    // 3.175 mm, or 31.75 pixels, rounded up to 32 so that labels never come out smaller than
    // asked.
    const double pixelsPerMillimetre = pixelsWide / kTakingsChartMillimetres;
    return int(std::ceil(points * 25.4 / 72 * pixelsPerMillimetre));
}

void fillTakingsReport(Report &report, const TakingsTable &table, const QString &clinic, const QString &title,
                       const QString &chartImage) {
    ReportTemplate t;
    t.fileName = QStringLiteral("takings");
    t.page.size = QPageSize(QPageSize::A4);
    t.page.orientation = QPageLayout::Portrait;
    t.page.margins = QMarginsF(12, 12, 12, 12);
    // A4 is 210 mm wide and the side margins take 12 each, leaving 186; a change to the margins
    // must change the constant too.
    const qreal width = kTakingsChartMillimetres; // inside the margins
    const QStringList families = fallbackFontFamilies();
    auto text = [&](QRectF box, const QString &variable, qreal points, Qt::Alignment align) {
        TextElement e;
        e.box = box;
        e.style.families = families;
        e.style.pointSize = points;
        e.style.alignment = align | Qt::AlignTop;
        // Each table row must stay one line in its column: a wrapped cell would push the rest of
        // that column out of step with its neighbours.
        e.style.wrap = false;
        e.parts = {TextPart{TextPart::Variable, variable}};
        return e;
    };
    TextElement clinicLine = text({0, 0, width, 7}, QStringLiteral("clinic"), 12, Qt::AlignHCenter);
    t.elements.push_back({0, PageRule::All, clinicLine});
    report.setVariable(QStringLiteral("clinic"), clinic);
    TextElement head = text({0, 7, width, 9}, QStringLiteral("title"), 15, Qt::AlignHCenter);
    head.style.weight = 700;
    t.elements.push_back({0, PageRule::All, head});
    report.setVariable(QStringLiteral("title"), title);

    // The title box ends at 16. The table starts at 19, or at 113 below a chart 90 high with a gap
    // of 4.
    qreal top = 19;
    if (!chartImage.isEmpty()) {
        t.elements.push_back({0, PageRule::First, ImageElement{{0, top, width, 90}, chartImage, true}});
        top += 94;
    }
    // One text a column, all of one font, so their lines stay side by side
    // on every page they run on to.
    const QStringList headings = takingsHeadings(table);
    const std::vector<QStringList> cells = takingsCells(table);
    const int columns = int(headings.size());
    const qreal keyWidth = 28;
    // With 7 columns each figure gets (186 - 28) / 6, about 26.3 mm; with 9 it gets 19.75, hence
    // the smaller font below. There are never fewer than 7, so the divisor is not zero.
    const qreal other = (width - keyWidth) / (columns - 1);
    qreal x = 0;
    for (int c = 0; c < columns; ++c) {
        const qreal w = c == 0 ? keyWidth : other;
        QStringList lines{headings[c]};
        for (const QStringList &row : cells)
            lines << row[c];
        // The element and its value meet only through this name: c0 for the keys, c1 onwards for
        // the figures.
        const QString name = QStringLiteral("c%1").arg(c);
        TextElement e = text({x, top, w, 270 - top}, name, headings.size() > 7 ? 8 : 8.5,
                             c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        // Further pages carry no chart, so the column starts at 19 there; both boxes end at 270.
        e.nextBox = QRectF(x, 19, w, 251);
        t.elements.push_back({0, PageRule::All, e});
        report.setVariable(name, lines.join(QLatin1Char('\n')));
        x += w;
    }
    report.setTemplate(std::move(t));
}

} // namespace qm
