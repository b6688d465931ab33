/*
 * Lists audit entries in two stages. search reads the keys that match a filter, and entry turns a
 * row number into a record, reading a block around it when the row is not in the one held. The
 * export walks the same rows through entry, so it shares that block with whoever paints the list.
 * search does not check dates, so callers run filterProblem first.
 */
#include "admin/audit_log_rules.h"

#include "exporting/export_grid.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/workbook/workbook_writer.h"

#include <QDate>

#include <algorithm>

namespace qm {

namespace {

// Both the text of the box and the value search recognises, so the two must stay one string.
const QString kEveryAction = QStringLiteral("全部");

// Empty passes, since a day may be left out; a day the calendar lacks, such as 2024-02-30, does
// not.
bool validDay(const QString &text) {
    return text.isEmpty() || QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

class ListedEntries : public ExportRows {
  public:
    explicit ListedEntries(AuditLogView &view) : view_(view) {}
    qint64 rowCount() override { return view_.count(); }
    void fetch(qint64 first, int count, std::vector<QVariantList> &rows) override {
        rows.clear();
        // A request may run past the end: with 450 entries, first 400 and count 100 give rows 400
        // to 449.
        for (qint64 i = first; i < first + count && i < view_.count(); ++i) {
            QVariantList row;
            for (const QString &cell : AuditLogView::cells(view_.entry(int(i))))
                row << cell;
            rows.push_back(row);
        }
    }

  private:
    AuditLogView &view_;
};

} // namespace

QString AuditLogView::filterProblem(const AuditFilter &filter) {
    if (!validDay(filter.from) || !validDay(filter.to))
        return QStringLiteral("日期请按“年-月-日”输入，例如 2024-03-15，或者留空。");
    // Both texts have passed the yyyy-MM-dd check by now, so comparing them as text gives date
    // order.
    if (!filter.from.isEmpty() && !filter.to.isEmpty() && filter.from > filter.to)
        return QStringLiteral("起始日期晚于截止日期，请重新输入。");
    return {};
}

QStringList AuditLogView::actionChoices() {
    return QStringList{kEveryAction} + auditActions();
}

QStringList AuditLogView::userChoices() {
    QStringList names{QString()};
    Statement st = db_.prepare(QStringLiteral("select 用户名 from manager order by 编号"));
    while (st.next()) {
        // Trimmed before the duplicate check, so names differing only in outer blanks are offered
        // once.
        const QString name = st.value(0).toString().trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

void AuditLogView::search(AuditFilter filter) {
    if (filter.action == kEveryAction)
        filter.action.clear();
    // If the query throws, keys_ and the block still hold the previous search. After success the
    // block must go, as its rows belong to the old keys.
    keys_ = auditEntryKeys(db_, filter);
    block_.clear();
    blockStart_ = -1;
}

// The reference points into block_, so it holds only until a row of another block is read or
// search runs.
const AuditEntry &AuditLogView::entry(int row) {
    if (blockStart_ < 0 || row < blockStart_ || row >= blockStart_ + int(block_.size())) {
        // Blocks start at multiples of kBlock: row 437 of 450 sets the start to 400, reads keys
        // 400 to 449 and returns block_[37].
        blockStart_ = row - row % kBlock;
        const auto first = keys_.begin() + blockStart_;
        const auto last =
            keys_.begin() + std::min<std::size_t>(keys_.size(), std::size_t(blockStart_ + kBlock));
        block_ = readAuditEntriesByKeys(db_, std::vector<qint64>(first, last));
    }
    return block_[std::size_t(row - blockStart_)];
}

QString AuditLogView::countText() const {
    return QStringLiteral("共 %1 条").arg(keys_.size());
}

QStringList AuditLogView::headings() {
    return {QStringLiteral("时间"),   QStringLiteral("用户编号"), QStringLiteral("用户名"),
            QStringLiteral("机号"),   QStringLiteral("计算机"),   QStringLiteral("操作"),
            QStringLiteral("数据表"), QStringLiteral("键"),       QStringLiteral("摘要")};
}

QStringList AuditLogView::cells(const AuditEntry &e) {
    return {e.time, e.userNumber, e.userName, e.machine, e.host, e.action, e.table, e.key, e.summary};
}

int AuditLogView::exportTo(ExportGrid &grid) {
    // One width per heading, in the order of headings and cells; a new column needs all three
    // changed, or the loop reads past the array.
    static const int widths[] = {130, 64, 80, 48, 100, 80, 64, 48, 400};
    QList<GridExportColumn> columns;
    const QStringList titles = headings();
    for (int c = 0; c < titles.size(); ++c)
        columns.append({titles[c], widths[c], true});
    grid.setTitle(QStringLiteral("操作日志（%1）").arg(countText()));
    grid.fileStem = QStringLiteral("Quenmori操作日志");
    ListedEntries rows(*this);
    return grid.exportGrid(rows, columns);
}

} // namespace qm
