#pragma once

#include "maintenance/export_grid.h"
#include "printing/prescription_report.h"

#include <vector>

namespace qm {

class Database;
struct PrescriptionRow;

// The rows of a listing as the export writes them: the 18 list columns, the
// fee as a plain number. Rows are read a block at a time by their 序号; a row
// deleted since the listing comes out empty.
class RecordExportRows : public ExportRows {
  public:
    RecordExportRows(Database &db, std::vector<qint64> ids);
    qint64 rowCount() override { return qint64(ids_.size()); }
    void fetch(qint64 first, int count, std::vector<QVariantList> &rows) override;

  private:
    Database &db_;
    std::vector<qint64> ids_;
};

// The 18 columns with their titles and widths, for the export.
QList<GridExportColumn> recordExportColumns();

// Writes the listed rows with the list settings; gives the rows written.
int exportRecords(ExportGrid &grid, Database &db, std::vector<qint64> ids);

// The slip title of the options row, or "XX诊所处方打印笺" when it is empty.
QString recordSlipTitle(const QString &optionsTitle);

// A stored record as the prescription variables print it.
PrescriptionValues recordPrintValues(const PrescriptionRow &row, const QString &slipTitle);

} // namespace qm
