#pragma once

#include "platform/db/batch.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <stdexcept>

namespace qm {

class Database;

enum class ImportMode { Drugs, Prescriptions };

// A workbook row (or its head) that cannot be stored, and why; the text names
// the sheet, the row and the heading for the user.
class ImportRowError : public std::runtime_error {
  public:
    explicit ImportRowError(const QString &text);
    QString text() const { return text_; }

  private:
    QString text_;
};

struct ImportCounts {
    qint64 read = 0;     // data rows found in the workbook
    qint64 imported = 0; // rows appended
    qint64 skipped = 0;  // rows that repeat a stored row or an earlier row of the workbook
};

// The headings a mode reads, each with the column it fills.
struct ImportField {
    QString heading;
    QString column;
};
const QList<ImportField> &importFields(ImportMode mode);

// Appends the data rows of a workbook's Sheet1 to ypb or cfb, found by their
// headings. Every value is stored as the cell's text, except the fee, which
// is parsed exactly; an empty fee cell stores no fee.
class WorkbookImport {
  public:
    WorkbookImport(Database &db, ImportMode mode);

    // Reads the whole workbook without storing anything and counts its rows
    // and, as skipped, those that repeat a stored row or an earlier row of it.
    // Throws WorkbookError, ImportRowError, DbError.
    ImportCounts preview(const QString &path);

    // Appends all rows in one transaction, or none when anything fails; with
    // skipRepeats, rows that repeat a stored row (or one appended just before)
    // are left out. progress hears rows done of the rows the file declares.
    // Throws WorkbookError, ImportRowError, DbError, BatchCancelled.
    ImportCounts run(const QString &path, bool skipRepeats, const Batch::Progress &progress = {});

  private:
    Database &db_;
    ImportMode mode_;
};

// What the user reads about a failed import (the exception thrown above).
QString importFailureReason(std::exception_ptr failure);

} // namespace qm
