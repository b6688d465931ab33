#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace qm {

// A workbook that cannot be read: not a workbook, damaged, encrypted, too
// large, or missing what the reader needs. The message is for the user.
class WorkbookError : public std::runtime_error {
  public:
    explicit WorkbookError(const QString &message);
    QString message() const { return message_; }

  private:
    QString message_;
};

// One workbook (.xls or .xlsx, told apart by content, not by name), read cell
// by cell as text: a text cell as it stands, a number as its shortest exact
// decimal ("12.5"), a date cell as "YYYY-MM-DD", a time as "HH:MM:SS", a date
// with a time as "YYYY-MM-DD HH:MM:SS", a formula by its last computed value,
// an empty cell as an empty text.
class Workbook {
  public:
    virtual ~Workbook() = default;

    // Throws WorkbookError.
    static std::unique_ptr<Workbook> open(const QString &path);

    virtual QStringList sheetNames() const = 0;
    // The sheet's last used row as the file declares it; 0 when unknown.
    virtual qint64 rowCount(int sheet) = 0;

    // Hands each row that holds cells to visit, in order, with its row number
    // (1-based) and its cells (index 0 is column A; trailing empty cells may be
    // left off), up to row lastRow. Cells at or right of column index
    // `columns` are passed over without reading them, so a sheet of far-off
    // cells costs little. visit answers false to stop. Throws WorkbookError.
    using RowVisitor = std::function<bool(qint64 row, const QStringList &cells)>;
    virtual void readRows(int sheet, int columns, qint64 lastRow, const RowVisitor &visit) = 0;
};

// Longest cell text accepted, as the spreadsheet programs themselves limit it.
inline constexpr int kMaxCellChars = 32767;
// Rows and columns (A to XFD) of a sheet, as the spreadsheet programs limit them.
inline constexpr qint64 kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetColumns = 16384;

// Shortest decimal text that reads back as the same double: 12.5, 0.1, 1007.
QString shortestDecimal(double value);
// A spreadsheet serial day number as date and/or time text.
QString serialDateText(double serial, bool date1904, bool withDate, bool withTime);

// The data rows of a workbook found by their headings. The data sheet is the
// one named "Sheet1". Its headings are in row 1, unless the sheet has our own
// export's layout (a lone title in row 1, row 2 empty, headings in row 3); such
// an export continues on the sheets after it that repeat the same head, and
// those rows are read too. Rows without any text are passed over.
class HeadedSheet {
  public:
    // Throws WorkbookError (also when there is no Sheet1 or no heading row).
    static HeadedSheet open(const QString &path);

    const QStringList &headings() const { return headings_; }
    // The column of a heading (surrounding blanks ignored), or -1.
    int column(const QString &heading) const;
    // Rows below the head as the file declares them; 0 when unknown.
    qint64 rowCountHint() const { return rowHint_; }

    struct Row {
        QString sheet;
        qint64 number = 0; // row number on its sheet, 1-based
        QStringList cells;
        QString cell(int column) const {
            return column >= 0 && column < cells.size() ? cells[column] : QString();
        }
    };
    // Throws WorkbookError; visit answers false to stop.
    void readRows(const std::function<bool(const Row &)> &visit);

  private:
    struct Head {
        int headingRow = 1;
        QStringList headings;
    };
    static Head readHead(Workbook &book, int sheet);

    std::unique_ptr<Workbook> book_;
    QStringList headings_;
    QList<int> sheets_; // the data sheet, then the export's continuation sheets
    int headingRow_ = 1;
    qint64 rowHint_ = 0;
};

} // namespace qm
