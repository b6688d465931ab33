#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace qm {

// A workbook stream that this reader cannot take: not the Excel 97-2003
// format, or damaged.
class BiffUnreadable : public std::runtime_error {
  public:
    BiffUnreadable() : std::runtime_error("unreadable workbook stream") {}
};

// The Excel 97-2003 (.xls) format read from its own records, for the files
// FreeXL gets wrong: it refuses a workbook whose table of texts holds an
// empty text or a long text split over several records, and hands texts on
// as C strings, cut at a NUL. Texts come here as the file holds them, NULs
// and unpaired UTF-16 halves included; cells read as Workbook describes.
// Every length and offset in the file is checked against what is there.
class BiffWorkbook {
  public:
    // file: the whole .xls file. Throws BiffUnreadable.
    explicit BiffWorkbook(const QByteArray &file);

    // The file is encrypted: its records cannot be read.
    bool encrypted() const { return encrypted_; }

    struct Sheet {
        QString name;
        quint32 rows = 0; // as the sheet declares them
        qsizetype offset = 0;
    };
    const QList<Sheet> &sheets() const { return sheets_; }

    // The sheet's rows that hold cells, up to row lastRow, left of column
    // `columns`, as in Workbook::readRows. Throws BiffUnreadable.
    using RowVisitor = std::function<bool(qint64 row, const QStringList &cells)>;
    void readRows(int sheet, int columns, qint64 lastRow, const RowVisitor &visit) const;

    // The text cells of a sheet that hold a NUL, by cellKey(row, column)
    // (0-based): the cells a reader of C strings cuts short.
    QHash<quint32, QString> textsWithNul(int sheet) const;
    static quint32 cellKey(quint32 row, quint32 column) { return row << 16 | (column & 0xffff); }

  private:
    struct Cell {
        quint16 row;
        quint16 column;
        QString text;
    };
    void readGlobals();
    quint32 declaredRows(qsizetype offset) const;
    // Every cell of the sheet, or (textsOnly) every cell that may hold a text.
    void readCells(int sheet, bool textsOnly, const std::function<void(Cell &&)> &take) const;
    QString numberText(quint16 xf, double value) const;

    QByteArray stream_;
    bool encrypted_ = false;
    bool date1904_ = false;
    QList<Sheet> sheets_;
    std::vector<QString> strings_;    // the shared texts
    std::vector<quint8> xfDateKinds_; // DateKind of each cell format
};

} // namespace qm
