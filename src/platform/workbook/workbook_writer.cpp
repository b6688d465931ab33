/*
 * Writes rows from an ExportRows source into an .xlsx file, a block at a time, and puts the file
 * in place only when it is complete. The setters keep title and data positions consistent; write()
 * then refuses what cannot be done, creates a locked temporary file beside the target, fills sheet
 * after sheet through writeCell(), closes the workbook and hands the file to placeFile(). A
 * failure after the start removes the temporary file and comes back as text in WorkbookWritten.
 * Errors from the system travel in errno, so it is saved before any clean-up call that could
 * change it.
 */
#include "platform/workbook/workbook_writer.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/native_file.h"
#include "platform/workbook/workbook_libraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>

namespace qm {

namespace {

const QString kTooManyFields = QStringLiteral("字段太多或者字段开始行太大");
const QString kNotWritable = QStringLiteral("路径不存在或者文件不可写！");
const QString kDefaultName = programTitle() + QStringLiteral("导出记录");
constexpr int kMaxColumns = 255;
constexpr int kMaxCellChars = WorkbookWriter::kMaxCellChars;
constexpr int kEventsEvery = 64; // rows between two looks at pending window events

void applyFont(lxw_format *format, const ExportFont &font) {
    format_set_font_name(format, font.name.toUtf8().constData());
    format_set_font_size(format, font.points);
    if (font.bold)
        format_set_bold(format);
    if (font.italic)
        format_set_italic(format);
    if (font.underline)
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (font.strikeOut)
        format_set_font_strikeout(format);
    // Zero is a real colour, black; only a negative value leaves the font's colour unset.
    if (font.colour >= 0)
        format_set_font_color(format, lxw_color_t(font.colour));
}

// The formats of one workbook, made once.
struct Formats {
    lxw_format *title = nullptr;
    lxw_format *head = nullptr;
    lxw_format *dataText = nullptr;
    lxw_format *dataNumber = nullptr;
    lxw_format *dataMoney = nullptr;
    // Default for the whole of a text column, so cells below the data take typed codes as text
    // too; it carries no font or border.
    lxw_format *textColumn = nullptr;
};

// The workbook owns the formats and frees them in workbook_close(), so the pointers must not be
// used after it. The title gets no border even when the grid is on.
Formats makeFormats(lxw_workbook *book, const WorkbookWriter &grid) {
    Formats f;
    f.title = workbook_add_format(book);
    applyFont(f.title, grid.titleFont);
    format_set_align(f.title, LXW_ALIGN_CENTER);
    f.head = workbook_add_format(book);
    applyFont(f.head, grid.headFont);
    f.dataText = workbook_add_format(book);
    applyFont(f.dataText, grid.dataFont);
    format_set_num_format(f.dataText, "@");
    f.dataNumber = workbook_add_format(book);
    applyFont(f.dataNumber, grid.dataFont);
    f.dataMoney = workbook_add_format(book);
    applyFont(f.dataMoney, grid.dataFont);
    format_set_num_format(f.dataMoney, "0.00");
    if (grid.grid()) {
        for (lxw_format *format : {f.head, f.dataText, f.dataNumber, f.dataMoney})
            format_set_border(format, LXW_BORDER_THIN);
    }
    f.textColumn = workbook_add_format(book);
    format_set_num_format(f.textColumn, "@");
    return f;
}

// 255 is the widest column a spreadsheet allows: "12.5" gives 12.5, "300" gives 255, and "wide"
// falls back to displayWidth.
double columnWidth(const ExportColumn &column) {
    bool ok = false;
    const double width = column.width.trimmed().toDouble(&ok);
    return std::min(ok ? width : double(column.displayWidth), 255.0);
}

// *cut: the text was longer than a cell holds and only its beginning went in.
bool writeCell(lxw_worksheet *sheet, int row, int col, const QVariant &value, const ExportColumn &column,
               const Formats &formats, bool *cut) {
    // Text columns never try a conversion, so "0012" stays as it is. In other columns a value that
    // does not convert to a number falls through and is written as a string. *cut is set only on
    // that string path, so the caller must start it as false.
    const bool text = column.text;
    lxw_format *format = text ? formats.dataText : column.money ? formats.dataMoney : formats.dataNumber;
    if (value.isNull())
        return worksheet_write_blank(sheet, lxw_row_t(row), lxw_col_t(col), format) == LXW_NO_ERROR;
    if (!text) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            return worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), number, format) ==
                   LXW_NO_ERROR;
    }
    // The text as stored, line breaks included (a CR travels as _x000D_), so
    // that a re-import of the workbook finds the same texts.
    const QString string = value.toString();
    *cut = string.size() > kMaxCellChars;
    // Cut by characters before the conversion, since a Chinese character takes three bytes in
    // UTF-8 and the limit does not count bytes.
    const QByteArray utf8 = string.left(kMaxCellChars).toUtf8();
    return worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), format) ==
           LXW_NO_ERROR;
}

// An export in progress holds a lock on its hidden .part file; one that
// nobody holds was left by an export that was killed, and holds patients'
// rows: it goes.
void removeLeftoverParts(const QString &folder) {
    const QDir dir(folder);
    // The pattern has to match the temporary names made in write(), such as .list.xlsx.1a2b3c.part
    // for the target list.xlsx.
    for (const QString &name :
         dir.entryList({QStringLiteral(".*.xlsx.*.part")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        NativeFile part = NativeFile::openForReading(path);
        // A running export holds the lock, so tryLock() fails and its file stays.
        const bool leftover = part.isOpen() && part.tryLock();
        part.close();
        if (leftover)
            QFile::remove(path);
    }
}

// Why a file could not be written, in the words of the messages.
QString writeFailureReason(int error) {
    if (error == quotaExceededError())
        return QStringLiteral("磁盘空间不足");
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘只读");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EEXIST:
    case EISDIR:
        return QStringLiteral("已有同名的文件夹或文件");
    default:
        return QStringLiteral("无法写入文件");
    }
}

// The failure message with the full path tried and the reason.
QString notWritable(const QString &path, int error) {
    return kNotWritable + QLatin1Char('\n') + QDir::toNativeSeparators(path) + QStringLiteral("：") +
           writeFailureReason(error);
}

// Moves the finished file to its name. Without replace, an existing file is
// never touched and false is returned.
bool placeFile(const QString &from, const QString &to, bool replace) {
    if (replace)
        return renameDurably(from, to, nullptr);
    // Making a hard link fails when the name is taken, so the test and the creation are one step
    // and no other program can slip a file in between. Removing the temporary name afterwards
    // leaves the content under the new one.
    if (!hardLink(from, to))
        return false;
    QFile::remove(from);
    return true;
}

} // namespace

ExportFont ExportFont::fromPixels(const QString &name, int pixels, bool bold) {
    ExportFont font;
    font.name = name;
    // Fonts come in whole points: 13 pixels is a 10-point font, not 9.75.
    font.points = std::round(pixels * 72.0 / 96.0);
    font.bold = bold;
    return font;
}

KeyedExportRows::KeyedExportRows(Database &db, QString selectByKey, QStringList fields,
                                 std::vector<qint64> ids, Cell cell)
    : db_(db), selectByKey_(std::move(selectByKey)), fields_(std::move(fields)), ids_(std::move(ids)),
      cell_(std::move(cell)) {}

// Appends to rows without clearing it, and first + count must stay within the key list; write()
// sees to both. The missing rows add up in gone_ over all calls, so fetching a block twice would
// count them twice.
void KeyedExportRows::fetch(qint64 first, int count, std::vector<QVariantList> &rows) {
    ReadTransaction read(db_);
    Statement st = db_.prepare(selectByKey_);
    QList<int> positions; // of each named column in the row read
    for (qint64 i = first; i < first + count; ++i) {
        st.reset();
        st.bind(QStringLiteral(":key"), ids_[std::size_t(i)]);
        QVariantList values;
        values.reserve(fields_.size());
        if (st.next()) {
            // Column positions are looked up once per block, on the first row found, and reused
            // for the others.
            if (positions.isEmpty()) {
                for (const QString &field : fields_)
                    positions << st.columnIndex(field);
            }
            for (int k = 0; k < fields_.size(); ++k) {
                const QVariant stored = st.value(positions[k]);
                values << (cell_ ? cell_(k, stored) : stored);
            }
        } else {
            ++gone_;
            continue;
        }
        rows.push_back(std::move(values));
    }
}

WorkbookWriter::WorkbookWriter(QObject *parent) : QObject(parent) {}

// A title row or column of 0 means there is no title. The title is stored first because
// setTitleRow() looks at it; an empty title also sends the data back to row 1.
void WorkbookWriter::setTitle(const QString &title) {
    title_ = title;
    if (title_.isEmpty()) {
        titleRow_ = 0;
        titleCol_ = 0;
        dataBeginRow_ = 1;
        return;
    }
    if (titleRow_ == 0)
        setTitleRow(1);
    if (titleCol_ == 0)
        titleCol_ = 1;
}

void WorkbookWriter::setTitleRow(quint16 row) {
    if (title_.isEmpty()) {
        titleRow_ = 0;
        if (dataBeginRow_ == 0)
            dataBeginRow_ = 1;
        return;
    }
    // The limit of 65533 keeps titleRow_ + 2 within a quint16. Data is moved only when the title
    // would reach it, leaving one empty row between: title row 4 with data at row 3 moves the data
    // to row 6.
    titleRow_ = std::max<quint16>(1, std::min<quint16>(row, 65533));
    if (titleRow_ >= dataBeginRow_)
        dataBeginRow_ = quint16(titleRow_ + 2);
}

void WorkbookWriter::setTitleCol(quint16 col) {
    if (title_.isEmpty())
        titleCol_ = 0;
    else
        titleCol_ = (col == 0 || col > 255) ? 1 : col;
}

// Keeps the heading row below the title: a row at or above it becomes the title row plus two.
void WorkbookWriter::setDataBeginRow(quint16 row) {
    if (titleRow_ == 0)
        dataBeginRow_ = row == 0 ? 1 : row;
    else
        dataBeginRow_ = row <= titleRow_ ? quint16(titleRow_ + 2) : row;
}

void WorkbookWriter::setDataBeginCol(quint16 col) {
    dataBeginCol_ = std::clamp<quint16>(col, 1, 255);
}

void WorkbookWriter::setMaxVarOnce(int rows) {
    // A value outside 100 to 5000 goes back to the default of 1000 and is not pulled to the
    // nearest limit.
    maxVarOnce_ = (rows > 5000 || rows < 100) ? 1000 : rows;
}

// Gives a title in row 1, an empty row 2, headings in row 3 and records from row 4.
// HeadedSheet::readHead() recognises an export by this layout, so changing these rows here means
// changing it there.
void WorkbookWriter::useListSettings() {
    setDataBeginCol(1);
    setMergeTitle(true);
    setDataBeginRow(3);
    setGrid(true);
    setTitle(kDefaultName);
    titleFont = ExportFont::fromPixels(QStringLiteral("黑体"), 16);
    setTitleRow(1);
    setTitleCol(1);
    dataFont = ExportFont::fromPixels(QStringLiteral("宋体"), 13);
    headFont = ExportFont::fromPixels(QStringLiteral("宋体"), 13, true);
}

QString WorkbookWriter::columnName(int column) {
    if (column < 1 || column > 256)
        return {};
    QString name;
    // The first letter counts full runs of 26 before this column. Column 52 gives 51 / 26 - 1 = 0
    // and 51 % 26 = 25, so AZ; column 256 gives 8 and 21, so IV.
    if (column > 26)
        name += QChar(u'A' + (column - 1) / 26 - 1);
    name += QChar(u'A' + (column - 1) % 26);
    return name;
}

QString WorkbookWriter::cellName(int row, int column) {
    return columnName(column) + QString::number(row);
}

QString WorkbookWriter::refusal(int columns) const {
    // Empty columns left of the data count too: 250 fields starting at column 6 end at 255 and
    // fit, starting at column 7 they do not.
    if (columns + dataBeginCol_ - 1 > kMaxColumns)
        return kTooManyFields;
    if (!xlsxWriterLibrary().problem().isEmpty())
        return QStringLiteral("无法导出：") + xlsxWriterLibrary().missingText("libxlsxwriter4");
    return {};
}

WorkbookWritten WorkbookWriter::write(ExportRows &rows, const QList<ExportColumn> &columns,
                                      const QString &target, Placement placement) {
    WorkbookWritten out;
    const qint64 total = rows.rowCount();
    // Nothing to write is not a failure: ok() holds, but file stays empty and no signal is sent.
    if (total <= 0 || columns.isEmpty())
        return out;
    const int fields = int(columns.size());
    out.failure = refusal(fields);
    if (!out.ok())
        return out;
    // From here on each way out must emit workEnd.
    emit workBegin(int(total));
    // Lies in the target's own folder because a hard link cannot cross file systems. The random
    // part keeps exports to the same target apart.
    const QString temp =
        QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() + u'.' +
        QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".part");
    const QByteArray tempName = pathForCLibrary(temp);
    // Made here first, so a folder that takes no file is told with its reason
    // before the writer library tries it; and private, since patients' rows
    // are for the clinic's account alone whatever the umask (the writer
    // opening it keeps the mode).
    removeLeftoverParts(QFileInfo(target).absolutePath());
    // Locked while this export runs, so that the next one tells it from a
    // leftover (the lock marks the file, it bars nobody from writing it).
    NativeFile probe = NativeFile::createOwnerOnly(temp);
    lxw_workbook *book = nullptr;
    if (probe.isOpen()) {
        probe.tryLock();
        lxw_workbook_options options{};
        // Keeps only the current row in memory, so cells must be written from the top row down:
        // title, headings, then records.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        book = workbook_new_opt(tempName.constData(), &options);
    }
    // Reached both when the temporary file could not be created and when the library could not
    // open it.
    if (!book) {
        const int failed = errno;
        QFile::remove(temp);
        emit workEnd();
        out.failure = notWritable(target, failed);
        return out;
    }
    const Formats formats = makeFormats(book, *this);
    const int col0 = dataBeginCol_ - 1; // 0-based, as the writer counts

    auto writeHead = [&](lxw_worksheet *sheet) {
        if (!title_.isEmpty() && titleRow_ != 0 && titleCol_ != 0) {
            const QByteArray text = title_.toUtf8();
            // The library refuses to merge a single cell, and the merged range starts at the
            // data's first column, so a title placed elsewhere stays in its own cell.
            const bool merge = mergeTitle_ && fields > 1 && titleCol_ == dataBeginCol_;
            if (merge)
                worksheet_merge_range(sheet, titleRow_ - 1, lxw_col_t(col0), titleRow_ - 1,
                                      lxw_col_t(col0 + fields - 1), text.constData(), formats.title);
            else
                worksheet_write_string(sheet, titleRow_ - 1, titleCol_ - 1, text.constData(), formats.title);
        }
        for (int k = 0; k < fields; ++k) {
            const ExportColumn &c = columns[k];
            worksheet_set_column(sheet, lxw_col_t(col0 + k), lxw_col_t(col0 + k), columnWidth(c),
                                 c.text ? formats.textColumn : nullptr);
            worksheet_write_string(sheet, dataBeginRow_ - 1, lxw_col_t(col0 + k),
                                   c.caption.toUtf8().constData(), formats.head);
        }
    };

    bool ok = true;
    QString failure = kNotWritable;
    int written = 0;
    // Caught here so that a throwing fetch() still reaches workbook_close() and workEnd below.
    try {
        const int blockSize = int(std::min<qint64>(maxVarOnce_, total));
        std::vector<QVariantList> block;
        lxw_worksheet *sheet = nullptr;
        int row = 0;       // 1-based sheet row of the next record
        qint64 listed = 0; // listed rows fetched so far
        while (ok && listed < total) {
            // Row 0 stands for no sheet yet. With headings in row 3 a sheet takes records in rows
            // 4 to 65536, that is 65533, and the next one opens a new sheet with its own head.
            if (row == 0 || row > kSheetRows) {
                sheet = workbook_add_worksheet(book, nullptr);
                if (!sheet) {
                    ok = false;
                    break;
                }
                row = dataBeginRow_;
                writeHead(sheet);
                ++row;
            }
            // A block never crosses a sheet's end: at row 65500 at most 37 rows are fetched, even
            // with a block size of 1000.
            const int take =
                int(std::min<qint64>({qint64(blockSize), total - listed, qint64(kSheetRows - row + 1)}));
            block.clear();
            rows.fetch(listed, take, block);
            // Moves on by the rows asked for, not those received; rows that are gone leave no gap
            // on the sheet, as row grows only with records written.
            listed += take;
            const int got = int(std::min<std::size_t>(block.size(), std::size_t(take)));
            for (int i = 0; i < got && ok; ++i, ++row) {
                const QVariantList &values = block[std::size_t(i)];
                for (int k = 0; k < fields; ++k) {
                    bool cut = false;
                    // After the first failed cell the rest are skipped. A record with fewer values
                    // than columns gives null values here, which become blank cells.
                    ok =
                        ok && writeCell(sheet, row - 1, col0 + k, values.value(k), columns[k], formats, &cut);
                    if (cut)
                        out.cutCells
                            << QStringLiteral("第%1条记录的“%2”").arg(written + 1).arg(columns[k].caption);
                }
                // Counted after the cells, hence written + 1 in the note above; the number counts
                // records in the workbook, without those that are gone.
                ++written;
                emit work(written);
                // Handlers run inside this loop, so they must not change this writer or its row
                // source.
                if (written % kEventsEvery == 0 && QCoreApplication::instance())
                    QCoreApplication::processEvents();
            }
        }
    } catch (const std::exception &e) {
        ok = false;
        failure = QString::fromUtf8(e.what());
    }
    out.gone = rows.goneCount();
    // Closing writes the file; it also frees the workbook when something failed.
    errno = 0;
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    if (ok && !closed)
        failure = notWritable(target, errno);
    ok = ok && closed;

    bool placed = false;
    QString finalPath = target;
    if (ok) {
        if (placement == Placement::Replace) {
            placed = placeFile(temp, target, true);
        } else {
            // A fresh name, never one that exists.
            const QString stem = target.chopped(5);
            for (int n = 1; !placed && n < 1000; ++n) {
                finalPath = n == 1 ? target : stem + u'-' + QString::number(n) + u".xlsx";
                placed = placeFile(temp, finalPath, false);
                if (!placed && errno != EEXIST)
                    break;
            }
        }
    }
    if (!placed) {
        // Matters only when the file was complete but could not be placed; otherwise the earlier
        // failure text is given.
        const int failed = errno;
        QFile::remove(temp);
        emit workEnd();
        out.failure = ok ? notWritable(finalPath, failed) : failure;
        out.cutCells.clear();
        return out;
    }
    out.rows = written;
    out.file = finalPath;
    emit workEnd();
    return out;
}

} // namespace qm
