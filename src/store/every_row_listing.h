#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

namespace qm {

class PrescriptionIndex;

// A list that shows every row of an index, kept up to date without reading
// the whole list again. After the index was brought up to date, rows stored
// after its last one join the list's end in place; rows that left the index,
// rows put between others, or an index read afresh mean the list must be
// shown afresh. At a million rows the difference is a copy of every key and
// a grid that forgets where it was, against a few rows added.
class EveryRowListing {
  public:
    // The list now shows keys.all().
    void shown(const PrescriptionIndex &keys);
    // The list now shows something else: a search, or nothing.
    void left() { shown_ = false; }
    bool isShown() const { return shown_; }

    // For a list to show every row again, once keys were brought up to date:
    // the rows to add at its end (none when nothing was stored), or nothing
    // when the list must be shown afresh.
    std::optional<std::vector<qint64>> rowsToAppend(const PrescriptionIndex &keys) const;

  private:
    bool shown_ = false;
    quint64 order_ = 0;    // the index's order when shown
    std::size_t rows_ = 0; // rows shown
};

} // namespace qm
