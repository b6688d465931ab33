#pragma once

#include "maintenance/export_grid.h"

#include <vector>

namespace qm {

class Database;

// The rows of the drug list as the export writes them: the six columns of the
// list, read a block at a time by their 序号; a drug deleted since the listing
// comes out empty.
class DrugExportRows : public ExportRows {
  public:
    DrugExportRows(Database &db, std::vector<qint64> ids);
    qint64 rowCount() override { return qint64(ids_.size()); }
    void fetch(qint64 first, int count, std::vector<QVariantList> &rows) override;

  private:
    Database &db_;
    std::vector<qint64> ids_;
};

// The list's columns with their titles and widths in pixels, all text.
QList<GridExportColumn> drugExportColumns();

// Writes the listed drugs with the list settings; gives the rows written.
int exportDrugs(ExportGrid &grid, Database &db, std::vector<qint64> ids);

} // namespace qm
