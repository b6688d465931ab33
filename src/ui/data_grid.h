#pragma once

#include <QTableView>

namespace qm {

class LazyRowModel;

// A read-only grid over a LazyRowModel that selects whole rows, with centred
// bold titles and the column widths its model names.
class DataGrid : public QTableView {
    Q_OBJECT
  public:
    DataGrid(LazyRowModel *model, const char *name, QWidget *parent = nullptr);

    LazyRowModel *rows() const { return rows_; }
    // The row a click acts on: the current one, else the first.
    int currentRow() const;
    // Makes the first row current, or clears the current row of an empty list.
    void selectFirstRow();

  signals:
    // A click on a row, or anywhere on the grid while it lists nothing.
    void cellClicked();
    void currentRowChanged(int row);

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    LazyRowModel *rows_;
};

} // namespace qm
