#pragma once

#include "maintenance/export_grid.h"

#include <vector>

namespace qm {

class Database;

// The list's columns with their titles and widths in pixels, all text.
QList<GridExportColumn> drugExportColumns();

// Writes the listed drugs with the list settings (a drug deleted since the
// listing comes out empty); gives the rows written.
int exportDrugs(ExportGrid &grid, Database &db, std::vector<qint64> ids);

} // namespace qm
