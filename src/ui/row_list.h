#pragma once

#include "ui/lazy_row_model.h"

#include <QObject>

#include <functional>
#include <vector>

namespace qm {

class DataGrid;
class Database;
class Prompter;

// A list of a window: a grid over lazily read rows, filled by listings that
// name the rows to show. A failing listing or row read leaves the list empty
// and shows the engine's message.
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
    void clear();

    // The row a command acts on: the current one, or -1 while the list is
    // empty or the row has been deleted since the listing.
    int actionRow() const;

    // A row stored since the listing joins the end and becomes current.
    void append(qint64 key);
    // A changed row is read again.
    void reload(qint64 key);
    // A deleted row leaves; the one after it (or the last) becomes current.
    void remove(qint64 key);

  signals:
    // The list's rows or its current row changed.
    void changed();

  private:
    void showError(const QString &message);

    Prompter &prompter_;
    LazyRowModel *rows_;
    DataGrid *grid_;
};

} // namespace qm
