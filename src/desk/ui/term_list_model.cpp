/*
 * Serves a list of strings as a one-column table for a view, under a title that can change while
 * the view is attached.
 */
#include "desk/ui/term_list_model.h"

#include "widgets/grid_titles.h"

#include <QFont>

namespace qm {

void TermListModel::setNames(QStringList names) {
    // The reset makes views drop their indexes into the old names, so a view has no current row
    // afterwards.
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

void TermListModel::setTitle(const QString &title) {
    title_ = title;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int TermListModel::rowCount(const QModelIndex &parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(names_.size());
}

int TermListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant TermListModel::data(const QModelIndex &index, int role) const {
    // A stale index past the end of a shorter list yields an empty value.
    if (!index.isValid() || index.row() >= names_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return names_[index.row()];
    if (role == Qt::FontRole) {
        QFont font;
        font.setPixelSize(15);
        return font;
    }
    return {};
}

QVariant TermListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section != 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    return gridTitleData(title_, role);
}

} // namespace qm
