/*
 * Serves a table view from a list of ids, reading the rows behind them in pages of 64 when a cell
 * is asked for. data() goes through value(), row() and page(), which returns a cached page or
 * reads one, keeping at most 16. pages_ and pageOrder_ must hold the same page numbers, and a
 * change to ids_ must drop the pages whose positions it touches. A failed read sets failed_, which
 * stops further reads until a new listing, appendRows() or reloadRow() clears it.
 */
#include "widgets/lazy_row_model.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/money.h"
#include "widgets/grid_titles.h"

#include <QFont>

#include <algorithm>

namespace qm {

LazyRowModel::LazyRowModel(Database &db, QString rowSql, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), db_(db), rowSql_(std::move(rowSql)), columns_(std::move(columns)) {}

void LazyRowModel::setRows(std::vector<qint64> ids) {
    beginResetModel();
    ids_ = std::move(ids);
    // Column positions are read again: compaction may have rebuilt the table.
    fieldIndex_.clear();
    pages_.clear();
    pageOrder_.clear();
    failed_ = false;
    endResetModel();
}

void LazyRowModel::appendRow(qint64 id) {
    const int row = int(ids_.size());
    beginInsertRows({}, row, row);
    ids_.push_back(id);
    // With 70 rows listed, page 1 may be cached with 6 entries; the new row 70 would look for
    // entry 6, past its end. The page is dropped before endInsertRows(), whose listeners may read
    // the row at once.
    dropPage(row / kPageRows); // held the old end of the list
    endInsertRows();
}

void LazyRowModel::appendRows(const std::vector<qint64> &ids) {
    const int listed = int(ids_.size());
    if (!ids.empty()) {
        beginInsertRows({}, listed, listed + int(ids.size()) - 1);
        ids_.insert(ids_.end(), ids.begin(), ids.end());
        endInsertRows();
    }
    pages_.clear();
    pageOrder_.clear();
    failed_ = false;
    if (listed > 0)
        emit dataChanged(index(0, 0), index(listed - 1, int(columns_.size()) - 1));
}

void LazyRowModel::removeListedRow(int row) {
    if (row < 0 || std::size_t(row) >= ids_.size())
        return;
    beginRemoveRows({}, row, row);
    ids_.erase(ids_.begin() + row);
    // Every later row moves up one place.
    pages_.clear();
    pageOrder_.clear();
    endRemoveRows();
}

void LazyRowModel::reloadRow(int row) {
    if (row < 0 || std::size_t(row) >= ids_.size())
        return;
    // The whole page goes, so its other rows are read again too.
    dropPage(row / kPageRows);
    failed_ = false;
    emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

void LazyRowModel::dropPage(int number) {
    // Only a cached page is in pageOrder_, so the find cannot come back with end(), which erase()
    // must not be given.
    if (pages_.remove(number) > 0)
        pageOrder_.erase(std::find(pageOrder_.begin(), pageOrder_.end(), number));
}

int LazyRowModel::rowOf(qint64 id) const {
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    return it == ids_.end() ? -1 : int(it - ids_.begin());
}

int LazyRowModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(ids_.size());
}

int LazyRowModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

// The pointer is good only until pages_ next changes. Row 130 of 150 is in page 2, which covers
// positions 128 to 149 and so holds 22 rows.
const std::vector<LazyRowModel::Row> *LazyRowModel::page(int number) const {
    if (auto it = pages_.constFind(number); it != pages_.constEnd())
        return &it.value();
    // Without this, each repaint of an unread row would query again and queue another message.
    if (failed_)
        return nullptr;
    std::vector<Row> rows;
    try {
        ReadTransaction read(db_);
        Statement st = db_.prepare(rowSql_);
        const std::size_t first = std::size_t(number) * kPageRows;
        const std::size_t last = std::min(ids_.size(), first + kPageRows);
        rows.reserve(last - first);
        int columns = -1;
        st.runEach(QStringLiteral(":id"), std::span<const qint64>(ids_.data() + first, last - first),
                   [&](bool found) {
                       if (columns < 0) {
                           columns = st.columnCount();
                           if (fieldIndex_.isEmpty()) {
                               for (int c = 0; c < columns; ++c)
                                   fieldIndex_.insert(st.columnName(c).toLower(), c);
                           }
                       }
                       Row r;
                       // A row deleted since the listing reads as empty rather than shifting the others.
                       if (found) {
                           r.reserve(columns);
                           for (int c = 0; c < columns; ++c)
                               r.append(st.value(c));
                       }
                       // One entry goes in for each id, found or not, since row() finds a row by
                       // its offset in the page.
                       rows.push_back(std::move(r));
                   });
    } catch (const DbError &e) {
        failed_ = true;
        auto *self = const_cast<LazyRowModel *>(this);
        // With the model as context, Qt drops the queued call if the model is destroyed first.
        QMetaObject::invokeMethod(
            self, [self, m = e.explained()] { emit self->loadFailed(m); }, Qt::QueuedConnection);
        return nullptr;
    }
    // The oldest by time of reading, not of last use, goes; evicting before inserting keeps the
    // count within the limit.
    if (pages_.size() >= qsizetype(kKeptPages)) {
        pages_.remove(pageOrder_.front());
        pageOrder_.pop_front();
    }
    pageOrder_.push_back(number);
    return &pages_.insert(number, std::move(rows)).value();
}

const LazyRowModel::Row *LazyRowModel::row(int row) const {
    if (row < 0 || std::size_t(row) >= ids_.size())
        return nullptr;
    const std::vector<Row> *p = page(row / kPageRows);
    return p ? &(*p)[std::size_t(row % kPageRows)] : nullptr;
}

bool LazyRowModel::reload(int rowNumber) {
    if (rowNumber < 0 || std::size_t(rowNumber) >= ids_.size())
        return false;
    reloadRow(rowNumber);
    const Row *r = row(rowNumber);
    // A failed read gives null, a deleted row an empty list.
    return r && !r->isEmpty();
}

QVariant LazyRowModel::value(int rowNumber, const QString &field) const {
    // Must precede the fieldIndex_ lookup, since reading a page is what fills it after a new
    // listing.
    const Row *r = row(rowNumber);
    if (!r)
        return {};
    const int c = fieldIndex_.value(field.toLower(), -1);
    return c >= 0 && c < r->size() ? r->at(c) : QVariant();
}

void LazyRowModel::setMarkedRows(QSet<qint64> keys, QVariant mark, QString tip) {
    marked_ = std::move(keys);
    mark_ = std::move(mark);
    markTip_ = std::move(tip);
    // Marks are kept by id, so they outlast a new listing; only column 0 shows them.
    if (!ids_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVariant LazyRowModel::data(const QModelIndex &index, int role) const {
    // Answered from the ids alone, so no page is read for a mark.
    if ((role == Qt::DecorationRole || role == Qt::ToolTipRole) && index.isValid() && index.column() == 0 &&
        !marked_.isEmpty() && isMarked(index.row()))
        return role == Qt::DecorationRole ? mark_ : QVariant(markTip_);
    if (role != Qt::DisplayRole || !index.isValid() || index.column() >= columns_.size())
        return {};
    const GridColumn &column = columns_[index.column()];
    const QVariant v = value(index.row(), column.field);
    if (v.isNull())
        return QString();
    switch (column.kind) {
    case CellKind::Money:
        return formatMoney(v.toLongLong());
    case CellKind::Memo: {
        QString text = v.toString();
        // The pair goes first, so a Windows line break becomes one blank, not two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text;
    }
    case CellKind::Text:
        break;
    }
    return v.toString();
}

QVariant LazyRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn &column = columns_[section];
    return gridTitleData(column.title.isEmpty() ? column.field : column.title, role);
}

} // namespace qm
