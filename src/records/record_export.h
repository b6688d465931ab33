#pragma once

#include "exporting/export_grid.h"
#include "platform/workbook/workbook_writer.h"

#include <vector>

namespace qm {

class Database;

// The 18 columns with their titles and widths, for the export.
QList<GridExportColumn> recordExportColumns();

// Writes the listed rows with the list settings (the 18 columns, the fee as a
// plain number; a row deleted since the listing is left out and counted);
// gives the rows written.
int exportRecords(ExportGrid &grid, Database &db, std::vector<qint64> ids);

// The slip title of the options row, or "XX诊所处方打印笺" when it is empty.
QString recordSlipTitle(const QString &optionsTitle);

} // namespace qm
