#pragma once

#include "widgets/lazy_row_model.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace qm {

class DataGrid;
class Database;
class Prompter;

// A list of a window: a grid over lazily read rows, filled by listings that
// name the rows to show, with the current row kept sensibly through appends,
// changes, deletes and re-listings. A failing listing or row read leaves the
// list empty and shows the engine's message.
class RowList : public QObject {
    Q_OBJECT
  public:
    using Listing = std::function<std::vector<qint64>()>;

    RowList(Database &db, Prompter &prompter, const QString &rowSql, QList<GridColumn> columns,
            const char *gridName, QWidget *parent);

    DataGrid *grid() const { return grid_; }
    LazyRowModel *rows() const { return rows_; }
    int count() const { return rows_->rowCount(); }

    // Shows the listed rows with the first one current. False when the
    // listing failed (DbError); the list is empty then.
    bool show(const Listing &listing);
    // Rows listed by the caller, the first one current.
    void showRows(std::vector<qint64> ids);
    // The listing shown again with rows joined at its end, the earlier ones
    // left in place; the first row becomes current afresh, as after any listing.
    void showAppended(const std::vector<qint64> &ids);
    // Lists afresh after a change and keeps the user's place: the row of key
    // becomes current, or else the row at fallbackRow (the last one when the
    // list has become shorter).
    bool showKeeping(const Listing &listing, std::optional<qint64> key, int fallbackRow);
    void clear();

    // The current row, or -1 when there is none.
    int currentRow() const;
    // The row a command acts on: the current one, or -1 while the list is
    // empty or the row has been deleted since the listing.
    int actionRow() const;
    // The navigator's moves: to a row, or by some rows from the current one,
    // never past either end; nothing while the list is empty.
    void moveTo(int row);
    void moveBy(int rows);
    // The keys of every listed row, in listed order.
    std::vector<qint64> listedKeys() const;

    // A row stored since the listing joins the end and becomes current.
    void append(qint64 key);
    // A changed row is read again.
    void reload(qint64 key);
    // A deleted row leaves; the one after it (or the last) becomes current.
    void remove(qint64 key);

    // Empties the list and shows a database error in the engine's words.
    void fail(const QString &message);
    // A row that cannot be read shows the error but leaves the listing as it
    // is, for a window whose totals describe the listing.
    void keepRowsWhenReadFails() { keepRowsOnReadError_ = true; }

  signals:
    // The list's rows or its current row changed.
    void changed();
    // A listing or a row read failed and the list was emptied; sent before
    // the message is shown.
    void failed();

  private:
    void readFailed(const QString &message);
    void showError(const QString &message);

    Prompter &prompter_;
    LazyRowModel *rows_;
    DataGrid *grid_;
    bool keepRowsOnReadError_ = false;
};

} // namespace qm
