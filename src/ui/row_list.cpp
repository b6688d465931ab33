/*
 * Fills a grid from a listing of row keys and then keeps it up to date by key, without running the
 * listing again. The model reads the rows themselves later, so errors come by two ways: thrown by
 * the listing, or signalled by the model. Both end in showError(), which empties the list. Model
 * and grid signals merge into changed().
 */
#include "ui/row_list.h"

#include "platform/database.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "ui/data_grid.h"

namespace qm {

RowList::RowList(Database &db, Prompter &prompter, const QString &rowSql, QList<GridColumn> columns,
                 const char *gridName, QWidget *parent)
    : QObject(parent), prompter_(prompter), rows_(new LazyRowModel(db, rowSql, std::move(columns), parent)),
      grid_(new DataGrid(rows_, gridName, parent)) {
    connect(rows_, &LazyRowModel::loadFailed, this, &RowList::showError);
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
        showError(e.explained());
        return false;
    }
    rows_->setRows(std::move(ids));
    grid_->selectFirstRow();
    return true;
}

void RowList::clear() {
    rows_->clear();
    grid_->selectFirstRow();
}

int RowList::actionRow() const {
    // Checked first because the grid names row 0 when nothing is current, even in an empty list.
    if (rows_->rowCount() == 0)
        return -1;
    const int row = grid_->currentRow();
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
    // The next row has moved into the removed one's place; removing row 4, the last of five,
    // leaves four, and min(4, 3) picks the new last row.
    const int count = rows_->rowCount();
    if (count == 0)
        grid_->selectFirstRow();
    else
        grid_->setCurrentIndex(rows_->index(std::min(row, count - 1), 0));
}

void RowList::showError(const QString &message) {
    // Emptied before the prompt, so the grid has no rows to read while the message is up.
    clear();
    prompter_.show(grid_->window(), {programTitle(), Icon::Critical, message, Ok});
}

} // namespace qm
