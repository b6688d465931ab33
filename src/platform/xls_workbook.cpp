#include "platform/workbook_formats.h"
#include "platform/workbook_libraries.h"
#include "platform/xls_reader_process.h"

#include <QFile>

#include <freexl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qm {

namespace {

// The parent asks for the rows of a sheet, and the reader sends them back as
// text while it reads them, so the import starts on the first rows at once.
// A reader that crashes or runs out of memory or time is a damaged file, not
// a crash of the program.
constexpr size_t kBufferBytes = 1 << 16;
constexpr quint32 kDoubleFollows = 0xFFFFFFFFu; // in place of a text's length
constexpr quint32 kEndOfRows = 0;               // in place of a row number

enum Status : char { Ok = 0, Encrypted = 1, Missing = 2, NoMemory = 3, Damaged = 4, Unparsed = 5 };

// What the parent asks: the rows of one sheet, up to a row, left of a column.
struct Request {
    quint32 sheet;
    quint32 columns;
    quint32 lastRow;
};

// The reader's side of the pipe: writes through a buffer, so that a cell
// costs a copy rather than a system call.
class Sender {
  public:
    explicit Sender(ReaderPipe &pipe) : pipe_(pipe) {}
    void bytes(const char *data, size_t size) {
        if (used_ + size > sizeof buffer_)
            flush();
        if (size > sizeof buffer_) {
            writeAll(data, size);
            return;
        }
        std::memcpy(buffer_ + used_, data, size);
        used_ += size;
    }
    template <typename T> void value(T v) { bytes(reinterpret_cast<const char *>(&v), sizeof v); }
    void text(const char *s) {
        const quint32 n = s ? static_cast<quint32>(std::strlen(s)) : 0;
        value(n);
        bytes(s, n);
    }
    void flush() {
        writeAll(buffer_, used_);
        used_ = 0;
    }

  private:
    // A parent that went away ends the reader.
    void writeAll(const char *data, size_t size) {
        if (!pipe_.writeAll(data, qint64(size)))
            std::_Exit(1);
    }
    ReaderPipe &pipe_;
    char buffer_[kBufferBytes];
    size_t used_ = 0;
};

void sendCell(Sender &out, const FreeXL_CellValue &v) {
    char number[64];
    switch (v.type) {
    case FREEXL_CELL_INT:
        std::snprintf(number, sizeof number, "%d", v.value.int_value);
        out.text(number);
        return;
    case FREEXL_CELL_DOUBLE:
        out.value(kDoubleFollows); // turned into text by the parent
        out.value(v.value.double_value);
        return;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        out.text(v.value.text_value);
        return;
    default:
        out.text("");
    }
}

bool isEmpty(const FreeXL_CellValue &v) {
    switch (v.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE:
        return false;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return !v.value.text_value || !*v.value.text_value;
    default:
        return true;
    }
}

bool readRequest(ReaderPipe &pipe, Request &request) {
    char *at = reinterpret_cast<char *>(&request);
    qint64 left = sizeof request;
    while (left > 0) {
        const qint64 n = pipe.readSome(at, left);
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

// Sends a sheet's rows that hold a cell, each as its number, its cell count
// (trailing empty cells left off) and its cells; then the end mark.
void sendRows(Sender &out, const void *handle, const Request &request) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(request.sheet)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        rows = columns = 0;
    const unsigned int lastRow = std::min<unsigned int>(rows, request.lastRow);
    const unsigned short width = static_cast<unsigned short>(std::min<quint32>(columns, request.columns));
    std::vector<FreeXL_CellValue> cells(width);
    for (unsigned int r = 0; r < lastRow; ++r) {
        int filled = 0;
        for (unsigned short c = 0; c < width; ++c) {
            if (freexl_get_cell_value(handle, r, c, &cells[c]) != FREEXL_OK)
                cells[c].type = FREEXL_CELL_NULL;
            if (!isEmpty(cells[c]))
                filled = c + 1;
        }
        if (filled == 0)
            continue;
        out.value<quint32>(r + 1);
        out.value<quint16>(static_cast<quint16>(filled));
        for (int c = 0; c < filled; ++c)
            sendCell(out, cells[c]);
    }
    out.value(kEndOfRows);
    out.flush();
}

} // namespace

void serveXlsWorkbook(const QByteArray &path, ReaderPipe &pipe) {
    Sender out(pipe);
    const void *handle = nullptr;
    const int rc = freexl_open(path.constData(), &handle);
    // FreeXL 1.0 reports success without a workbook when its table of
    // texts holds what it cannot parse: an empty text (a formula's "" pasted
    // as a value), a text of thousands of characters followed by others, a
    // character it cannot convert.
    if (rc == FREEXL_OK && !handle) {
        out.value(Unparsed);
        out.flush();
        std::_Exit(0);
    }
    if (rc != FREEXL_OK) {
        out.value(rc == FREEXL_FILE_NOT_FOUND        ? Missing
                  : rc == FREEXL_INSUFFICIENT_MEMORY ? NoMemory
                                                     : Damaged);
        out.flush();
        std::_Exit(0);
    }
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        out.value(Encrypted);
        out.flush();
        std::_Exit(0);
    }
    out.value(Ok);
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    sheets = std::min(sheets, 0xffffu);
    out.value<quint32>(sheets);
    for (unsigned int s = 0; s < sheets; ++s) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK)
            name = "";
        out.text(name);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            rows = 0;
        out.value<quint32>(rows);
    }
    out.flush();
    Request request;
    while (readRequest(pipe, request)) {
        if (request.sheet < sheets)
            sendRows(out, handle, request);
        else
            std::_Exit(1);
    }
    std::_Exit(0);
}

namespace {

const QString kDamaged = QStringLiteral("工作簿已损坏，或不是电子表格程序的 .xls 工作簿。");

// The parent's side: one reader process reading one file, its replies read
// through a buffer. A reply cut short (the reader crashed, or ran out of
// memory or time) is a damaged file.
class FreeXlChild {
  public:
    explicit FreeXlChild(const QString &path) : process_(path) {}

    void ask(const Request &request) {
        if (!process_.writeAll(reinterpret_cast<const char *>(&request), sizeof request))
            throw WorkbookError(kDamaged);
    }

    template <typename T> T value() {
        T v{};
        bytes(reinterpret_cast<char *>(&v), sizeof v);
        return v;
    }
    QString text() {
        const quint32 n = value<quint32>();
        if (n == kDoubleFollows)
            return shortestDecimal(value<double>());
        if (n == 0)
            return QString();
        if (end_ - at_ >= qsizetype(n)) { // the usual case: decoded where it lies
            const QString s = QString::fromUtf8(buffer_ + at_, n);
            at_ += n;
            return s;
        }
        QByteArray bytes_(qsizetype(n), Qt::Uninitialized);
        bytes(bytes_.data(), n);
        return QString::fromUtf8(bytes_);
    }

  private:
    void bytes(char *to, size_t size) {
        while (size > 0) {
            if (at_ == end_)
                fill();
            const size_t n = std::min<size_t>(size, size_t(end_ - at_));
            std::memcpy(to, buffer_ + at_, n);
            at_ += qsizetype(n);
            to += n;
            size -= n;
        }
    }
    void fill() {
        const qint64 n = process_.readSome(buffer_, sizeof buffer_);
        if (n <= 0)
            throw WorkbookError(kDamaged);
        at_ = 0;
        end_ = qsizetype(n);
    }

    XlsReaderProcess process_;
    char buffer_[kBufferBytes];
    qsizetype at_ = 0;
    qsizetype end_ = 0;
};

class XlsWorkbook : public Workbook {
  public:
    explicit XlsWorkbook(const QString &path) : path_(path) {
        child_ = std::make_unique<FreeXlChild>(path_);
        readHeader(*child_, true);
    }

    QStringList sheetNames() const override {
        QStringList names;
        for (const Sheet &s : sheets_)
            names << s.name;
        return names;
    }

    qint64 rowCount(int sheet) override { return sheets_.value(sheet).rows; }

    void readRows(int sheet, int columns, qint64 lastRow, const RowVisitor &visit) override {
        if (sheet < 0 || sheet >= sheets_.size())
            throw WorkbookError(kDamaged);
        if (!child_) { // the last read was left midway
            child_ = std::make_unique<FreeXlChild>(path_);
            readHeader(*child_, false);
        }
        FreeXlChild &in = *child_;
        bool whole = false;
        try {
            in.ask({quint32(sheet), quint32(std::clamp(columns, 0, kMaxSheetColumns)),
                    quint32(std::clamp<qint64>(lastRow, 0, kMaxSheetRows))});
            QStringList cells;
            for (;;) {
                const quint32 row = in.value<quint32>();
                if (row == kEndOfRows) {
                    whole = true;
                    break;
                }
                const quint16 count = in.value<quint16>();
                cells.clear();
                for (int c = 0; c < count; ++c)
                    cells << in.text();
                if (!visit(row, cells))
                    break;
            }
        } catch (...) {
            child_.reset();
            throw;
        }
        // Stopped midway, the child is still sending: start afresh next time.
        if (!whole)
            child_.reset();
    }

  private:
    struct Sheet {
        QString name;
        quint32 rows = 0;
    };

    void readHeader(FreeXlChild &in, bool first) {
        char status = Damaged;
        try {
            status = in.value<char>();
        } catch (const WorkbookError &) {
        }
        switch (status) {
        case Ok:
            break;
        case Encrypted:
            throw WorkbookError(
                QStringLiteral("工作簿设有打开密码（已加密），请在电子表格程序中取消密码后再导入。"));
        case Missing:
            throw WorkbookError(QStringLiteral("文件无法打开（不存在，或被其他程序占用）。"));
        case NoMemory:
            throw WorkbookError(QStringLiteral("工作簿过大，内存不足以读取。"));
        case Unparsed:
            throw WorkbookError(QStringLiteral(
                "这个 .xls 工作簿的文字表读不出来：其中有空文本的单元格（例如把公式的 \"\" 粘贴成了值），"
                "有几千字以上的长文本，或有无法转换的字符。请在电子表格程序中把它另存为 .xlsx "
                "工作簿后再导入。"));
        default:
            throw WorkbookError(kDamaged);
        }
        QList<Sheet> sheets;
        const quint32 count = in.value<quint32>();
        for (quint32 s = 0; s < count; ++s) {
            Sheet sheet;
            sheet.name = in.text();
            sheet.rows = in.value<quint32>();
            sheets << sheet;
        }
        if (first)
            sheets_ = sheets;
        else if (sheets.size() != sheets_.size())
            throw WorkbookError(kDamaged); // the file changed under us
    }

    QString path_;
    std::unique_ptr<FreeXlChild> child_;
    QList<Sheet> sheets_;
};

} // namespace

std::unique_ptr<Workbook> openXlsWorkbook(const QString &path) {
    return std::make_unique<XlsWorkbook>(path);
}

} // namespace qm
