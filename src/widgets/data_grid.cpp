/*
 * Sets up a table view over a lazy row model and turns its events into signals, with row -1 for no
 * current row. Column widths pass through oldLayoutScale(), which compares this font with the old
 * layout's. Clicks are reported on button release, after the view's own handling.
 */
#include "widgets/data_grid.h"

#include "widgets/lazy_row_model.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace qm {

DataGrid::DataGrid(LazyRowModel *model, const char *name, QWidget *parent)
    : QTableView(parent), rows_(model) {
    setObjectName(QString::fromLatin1(name));
    setModel(model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);

    QHeaderView *titles = horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignCenter);
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    titles->setHighlightSections(false);
    for (int c = 0; c < model->columns().size(); ++c)
        setColumnWidth(c, scaledWidth(model->columns()[c].width));

    // Uniform row heights keep a list of hundreds of thousands of rows cheap:
    // the view never measures rows it does not draw.
    QHeaderView *rowsHeader = verticalHeader();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(fontMetrics().height() + 6);
    rowsHeader->hide();

    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowDoubleClicked(index.row());
    });
    // setModel() above installed this selection model; a later setModel() would replace it and
    // leave this connection behind.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                emit currentRowChanged(current.isValid() ? current.row() : -1);
            });
}

// The widest ratio wins: a digit 9 pixels wide gives 1.5 and a Chinese character of 16 gives 1.33,
// so the scale is 1.5 and a width of 64 becomes 96.
double oldLayoutScale(const QFontMetrics &metrics) {
    const double latin = metrics.horizontalAdvance(QLatin1Char('0')) / 6.0;
    const double chinese = metrics.horizontalAdvance(QChar(0x4E2D)) / 12.0;
    return std::max({1.0, latin, chinese});
}

int DataGrid::scaledWidth(int oldPixels) const {
    return int(oldPixels * oldLayoutScale(fontMetrics()) + 0.5);
}

// Gives 0 for an empty list too, so a caller must check the row count first.
int DataGrid::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : 0;
}

void DataGrid::selectFirstRow() {
    if (rows_->rowCount() > 0) {
        setCurrentIndex(rows_->index(0, 0));
    } else {
        setCurrentIndex(QModelIndex());
        // After a model reset the current index is already invalid and setting it again signals
        // nothing, so listeners are told here.
        emit currentRowChanged(-1);
    }
}

void DataGrid::mouseReleaseEvent(QMouseEvent *event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton &&
        (indexAt(event->position().toPoint()).isValid() || rows_->rowCount() == 0))
        emit cellClicked();
}

} // namespace qm
