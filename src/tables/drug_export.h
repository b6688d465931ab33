#pragma once

#include "exporting/export_grid.h"
#include "platform/workbook/workbook_writer.h"

#include <vector>

namespace qm {

class Database;

// The list's columns with their titles and widths in pixels, all text.
QList<GridExportColumn> drugExportColumns();

// A new workbook of drugs is named after what it holds.
inline const QString kDrugFileStem = programTitle() + QStringLiteral("药品");

// Writes the listed drugs with the list settings (a drug deleted since the
// listing is left out and counted); gives the rows written.
int exportDrugs(ExportGrid &grid, Database &db, std::vector<qint64> ids);

} // namespace qm
