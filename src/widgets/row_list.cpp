/*
 * Puts a listing's keys into a lazy row model and keeps the grid's current row sensible
 * afterwards. A listing runs to its end before the model is touched. Both ways of failing, a
 * listing that throws and a row that cannot be read later, can end in fail(), which empties the
 * list. The model's resets, insertions and removals and the grid's current row all feed one
 * changed() signal, so a window listens in one place. Keys, not row numbers, identify rows across
 * listings.
 */
#include "widgets/row_list.h"

#include "platform/db/database.h"
#include "platform/prompter.h"
#include "widgets/data_grid.h"

#include <algorithm>

namespace qm {

// rows_ is declared before grid_, so the model exists when the grid is built on it. Both belong to
// the parent widget, not to this object.
RowList::RowList(Database &db, Prompter &prompter, const QString &rowSql, QList<GridColumn> columns,
                 const char *gridName, QWidget *parent)
    : QObject(parent), prompter_(prompter), rows_(new LazyRowModel(db, rowSql, std::move(columns), parent)),
      grid_(new DataGrid(rows_, gridName, parent)) {
    connect(rows_, &LazyRowModel::loadFailed, this, &RowList::readFailed);
    connect(rows_, &QAbstractItemModel::modelReset, this, &RowList::changed);
    connect(rows_, &QAbstractItemModel::rowsInserted, this, &RowList::changed);
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, &RowList::changed);
    connect(grid_, &DataGrid::currentRowChanged, this, &RowList::changed);
}

bool RowList::show(const Listing &listing) {
    std::vector<qint64> ids;
    try {
        ids = listing();
    } catch (const DbError &e) {
        fail(e.explained());
        return false;
    }
    showRows(std::move(ids));
    return true;
}

void RowList::showRows(std::vector<qint64> ids) {
    rows_->setRows(std::move(ids));
    grid_->selectFirstRow();
}

// The current index is dropped first. If row 0 was current already, selecting it again would
// otherwise be no change, and nothing would be announced.
void RowList::showAppended(const std::vector<qint64> &ids) {
    rows_->appendRows(ids);
    grid_->setCurrentIndex({});
    grid_->selectFirstRow();
}

bool RowList::showKeeping(const Listing &listing, std::optional<qint64> key, int fallbackRow) {
    if (!show(listing))
        return false;
    // Row numbers from before the listing mean nothing now, so the row is looked up again by its
    // key.
    const int keyRow = key ? rows_->rowOf(*key) : -1;
    moveTo(keyRow >= 0 ? keyRow : fallbackRow);
    return true;
}

void RowList::clear() {
    rows_->clear();
    grid_->selectFirstRow();
}

int RowList::currentRow() const {
    const QModelIndex current = grid_->currentIndex();
    return current.isValid() && current.row() < rows_->rowCount() ? current.row() : -1;
}

void RowList::moveTo(int row) {
    if (rows_->rowCount() == 0)
        return;
    // The clamp needs at least one row, hence the return above. With 5 rows, row 9 becomes 4 and
    // row -1 becomes 0.
    grid_->setCurrentIndex(rows_->index(std::clamp(row, 0, rows_->rowCount() - 1), 0));
}

void RowList::moveBy(int rows) {
    moveTo(currentRow() + rows);
}

std::vector<qint64> RowList::listedKeys() const {
    std::vector<qint64> keys;
    keys.reserve(std::size_t(rows_->rowCount()));
    for (int row = 0; row < rows_->rowCount(); ++row)
        keys.push_back(rows_->keyAt(row));
    return keys;
}

int RowList::actionRow() const {
    if (rows_->rowCount() == 0)
        return -1;
    const int row = grid_->currentRow();
    // The row is read again before a command uses it, since it may have been deleted after the
    // listing.
    return rows_->reload(row) ? row : -1;
}

void RowList::append(qint64 key) {
    rows_->appendRow(key);
    const QModelIndex added = rows_->index(rows_->rowCount() - 1, 0);
    grid_->setCurrentIndex(added);
    grid_->scrollTo(added);
}

void RowList::reload(qint64 key) {
    rows_->reloadRow(rows_->rowOf(key));
}

void RowList::remove(qint64 key) {
    const int row = rows_->rowOf(key);
    if (row < 0)
        return;
    rows_->removeListedRow(row);
    const int count = rows_->rowCount();
    // The row after the removed one has moved up into its number. Removing row 4 of 5 leaves 4
    // rows, and min(4, 3) picks the new last one.
    if (count == 0)
        grid_->selectFirstRow();
    else
        grid_->setCurrentIndex(rows_->index(std::min(row, count - 1), 0));
}

void RowList::fail(const QString &message) {
    // The list is emptied before the signal, so whoever handles failed() finds no rows, and the
    // message comes last.
    clear();
    emit failed();
    showError(message);
}

void RowList::readFailed(const QString &message) {
    if (keepRowsOnReadError_)
        showError(message);
    else
        fail(message);
}

void RowList::showError(const QString &message) {
    prompter_.databaseError(grid_->window(), message);
}

} // namespace qm
