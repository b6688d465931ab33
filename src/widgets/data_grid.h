#pragma once

#include <QTableView>

namespace qm {

class LazyRowModel;

// How much wider this font draws than the small Windows font the clinic's
// screens were laid out in (a digit 6 pixels wide, a Chinese character 12);
// never below 1.
double oldLayoutScale(const QFontMetrics &metrics);

// The grid of every list window: read-only, over a LazyRowModel, selecting
// whole rows, with centred bold titles, no row numbers, and the column widths
// its model names. Widths are given in the pixels of the small Windows font
// the clinic's screens were laid out for and scaled to this grid's font, so
// the same number of characters fit.
class DataGrid : public QTableView {
    Q_OBJECT
  public:
    DataGrid(LazyRowModel *model, const char *name, QWidget *parent = nullptr);

    LazyRowModel *rows() const { return rows_; }
    // The row a click acts on: the current one, else the first.
    int currentRow() const;
    // Makes the first row current, or clears the current row of an empty list.
    void selectFirstRow();

    // A width in the old layout's pixels, in this grid's font.
    int scaledWidth(int oldPixels) const;

  signals:
    // A click on a row, or anywhere on the grid while it lists nothing.
    void cellClicked();
    void currentRowChanged(int row);
    void rowDoubleClicked(int row);

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    LazyRowModel *rows_;
};

} // namespace qm
