#include "store/every_row_listing.h"

#include "store/prescription_index.h"

namespace qm {

void EveryRowListing::shown(const PrescriptionIndex &keys) {
    shown_ = true;
    order_ = keys.orderGeneration();
    rows_ = keys.ids().size();
}

std::optional<std::vector<qint64>> EveryRowListing::rowsToAppend(const PrescriptionIndex &keys) const {
    const std::vector<qint64> &ids = keys.ids();
    // Same order: the rows shown are still the index's first ones, in place.
    if (!shown_ || keys.orderGeneration() != order_ || ids.size() < rows_)
        return std::nullopt;
    return std::vector<qint64>(ids.begin() + qsizetype(rows_), ids.end());
}

} // namespace qm
