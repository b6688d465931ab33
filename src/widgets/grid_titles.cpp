/*
 * Answers a column title's text, centring and bold font by role; other roles get an empty
 * QVariant, which leaves the view's defaults.
 */
#include "widgets/grid_titles.h"

#include <QFont>

namespace qm {

QVariant gridTitleData(const QString &title, int role) {
    switch (role) {
    case Qt::DisplayRole:
        return title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::FontRole: {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    default:
        return {};
    }
}

} // namespace qm
