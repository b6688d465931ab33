#pragma once

#include "platform/program_title.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace qm {

class Database;

// A font as the workbook stores it. Colour -1 is the reader's ordinary text
// colour (what the system's window-text colour stands for); otherwise 0xRRGGBB.
struct ExportFont {
    QString name = QStringLiteral("宋体");
    double points = 10.5;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int colour = -1;

    // A font given by its character height in pixels at 96 dots per inch, in
    // the whole points that height stands for.
    static ExportFont fromPixels(const QString &name, int pixels, bool bold = false);
};

// One column of an export: its heading and width. A text column is formatted
// as text in the workbook, so codes such as 0012 keep their zeros; the other
// columns hold numbers where the value is one, money columns shown with two
// decimals as the program shows fees (the value itself stays exact).
struct ExportColumn {
    QString caption;
    QString width;         // in characters; when not a number, displayWidth is used
    int displayWidth = 10; // the field's own display width in characters
    bool text = true;
    bool money = false;
};

// A column as a grid shows it, with its width in pixels.
struct GridExportColumn {
    QString caption;
    int pixels = 64;
    bool text = true;
    bool money = false;
};

// Where the rows come from: read a block at a time, so an export of a long
// list never holds it all in memory.
class ExportRows {
  public:
    virtual ~ExportRows() = default;
    virtual qint64 rowCount() = 0;
    // Rows first .. first + count - 1, one value per column (null for an empty
    // cell); a row that is gone since the list was made is left out, so fewer
    // may come back. May throw; the export then ends with the error's text.
    virtual void fetch(qint64 first, int count, std::vector<QVariantList> &rows) = 0;
    // How many rows fetch() left out so far.
    virtual qint64 goneCount() const { return 0; }
};

// The rows of a list, read by key a block at a time (the statement binds
// ":key"), each block inside one read of the file. A row gives the named
// columns in order, each passed through `cell` when it is set; a row deleted
// since the listing (by another computer) is left out and counted.
// Rows already in memory (a summary, a short list).
class ListedExportRows : public ExportRows {
  public:
    explicit ListedExportRows(std::vector<QVariantList> rows) : rows_(std::move(rows)) {}
    qint64 rowCount() override { return qint64(rows_.size()); }
    void fetch(qint64 first, int count, std::vector<QVariantList> &rows) override {
        rows.clear();
        for (qint64 i = first; i < first + count && i < qint64(rows_.size()); ++i)
            rows.push_back(rows_[std::size_t(i)]);
    }

  private:
    std::vector<QVariantList> rows_;
};

class KeyedExportRows : public ExportRows {
  public:
    using Cell = std::function<QVariant(int column, const QVariant &stored)>;
    KeyedExportRows(Database &db, QString selectByKey, QStringList fields, std::vector<qint64> ids,
                    Cell cell = {});
    qint64 rowCount() override { return qint64(ids_.size()); }
    void fetch(qint64 first, int count, std::vector<QVariantList> &rows) override;
    qint64 goneCount() const override { return gone_; }

  private:
    qint64 gone_ = 0;
    Database &db_;
    QString selectByKey_;
    QStringList fields_;
    std::vector<qint64> ids_;
    Cell cell_;
};

// What one writing of a workbook came to: the rows written, the listed rows
// left out because they were gone, the cells whose text was cut to fit
// ("第N条记录的“列”"), the file it was placed in, and when it failed, why.
struct WorkbookWritten {
    int rows = 0;
    qint64 gone = 0;
    QStringList cutCells;
    QString file;    // empty when nothing was placed
    QString failure; // in Chinese; empty when the workbook was written

    bool ok() const { return failure.isEmpty(); }
};

// Writes rows to a new .xlsx workbook: an optional title (merged over the data
// columns), a heading row and the data rows with their fonts, borders, widths
// and text formats; at most 65,536 rows a sheet, each further sheet with its
// own head. The file is written beside its target under a private temporary
// name and put in place whole. The properties keep the rules of their
// setters. It asks nothing and tells nobody: the caller says where, and what
// came of it.
class WorkbookWriter : public QObject {
    Q_OBJECT
  public:
    static constexpr int kSheetRows = 65536;
    static constexpr int kMaxCellChars = 32767; // the longest text a cell holds

    explicit WorkbookWriter(QObject *parent = nullptr);

    const QString &title() const { return title_; }
    void setTitle(const QString &title);
    quint16 titleRow() const { return titleRow_; }
    void setTitleRow(quint16 row);
    quint16 titleCol() const { return titleCol_; }
    void setTitleCol(quint16 col);
    quint16 dataBeginRow() const { return dataBeginRow_; }
    void setDataBeginRow(quint16 row);
    quint16 dataBeginCol() const { return dataBeginCol_; }
    void setDataBeginCol(quint16 col);
    int maxVarOnce() const { return maxVarOnce_; }
    void setMaxVarOnce(int rows);
    bool mergeTitle() const { return mergeTitle_; }
    void setMergeTitle(bool on) { mergeTitle_ = on; }
    bool grid() const { return grid_; }
    void setGrid(bool on) { grid_ = on; }
    ExportFont titleFont, headFont, dataFont;

    // The settings every list window of the program exports with.
    void useListSettings();

    // Why a workbook of that many columns cannot be written at all (too many
    // for a sheet, the writer library missing); empty when it can.
    QString refusal(int columns) const;

    // How the workbook is put in place: under the target's very name,
    // replacing a file there; or under a fresh name made from it (name-2.xlsx,
    // …), never over a file that exists.
    enum class Placement { Replace, FreshName };
    // Writes every row to `target`. Emits workBegin, work and workEnd (the
    // end also when it fails, so a progress shown goes before any message).
    WorkbookWritten write(ExportRows &rows, const QList<ExportColumn> &columns, const QString &target,
                          Placement placement);

    // "A" .. "IV" for 1 .. 256; empty outside.
    static QString columnName(int column);
    static QString cellName(int row, int column);

  signals:
    void workBegin(int total);
    void work(int written);
    void workEnd();

  private:
    QString title_;
    quint16 titleRow_ = 0;
    quint16 titleCol_ = 0;
    quint16 dataBeginRow_ = 1;
    quint16 dataBeginCol_ = 1;
    int maxVarOnce_ = 1000;
    bool mergeTitle_ = false;
    bool grid_ = false;
};

} // namespace qm
