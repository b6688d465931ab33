#include "platform/workbook/biff_workbook.h"
#include "platform/workbook/workbook_formats.h"
#include "platform/workbook/workbook_libraries.h"
#include "platform/workbook/xls_reader_process.h"

#include <QFile>
#include <QHash>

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
constexpr quint32 kUtf16Follows = 0xFFFFFFFEu;  // a length of UTF-16 units follows
// Longer than the longest cell text in any encoding: a reply claiming more
// comes from a child gone astray.
constexpr quint32 kMaxTextBytes = 4 * kMaxCellChars + 1024;
constexpr quint32 kEndOfRows = 0; // in place of a row number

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
    // A text as the file holds it, NULs and unpaired halves included.
    void text(const QString &s) {
        value(kUtf16Follows);
        value(static_cast<quint32>(s.size()));
        bytes(reinterpret_cast<const char *>(s.utf16()), size_t(s.size()) * 2);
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
// FreeXL's texts are C strings, cut at a NUL: such a cell is sent as our
// own reading of the file has it (`whole`, by BiffWorkbook::cellKey).
void sendRows(Sender &out, const void *handle, const Request &request, const QHash<quint32, QString> &whole) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(request.sheet)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        rows = columns = 0;
    const unsigned int lastRow = std::min<unsigned int>(rows, request.lastRow);
    const unsigned short width = static_cast<unsigned short>(std::min<quint32>(columns, request.columns));
    std::vector<FreeXL_CellValue> cells(width);
    std::vector<const QString *> wholeTexts(width);
    for (unsigned int r = 0; r < lastRow; ++r) {
        int filled = 0;
        for (unsigned short c = 0; c < width; ++c) {
            if (freexl_get_cell_value(handle, r, c, &cells[c]) != FREEXL_OK)
                cells[c].type = FREEXL_CELL_NULL;
            const auto found = whole.isEmpty() ? whole.cend() : whole.constFind(BiffWorkbook::cellKey(r, c));
            wholeTexts[c] = found == whole.cend() ? nullptr : &*found;
            if (wholeTexts[c] || !isEmpty(cells[c]))
                filled = c + 1;
        }
        if (filled == 0)
            continue;
        out.value<quint32>(r + 1);
        out.value<quint16>(static_cast<quint16>(filled));
        for (int c = 0; c < filled; ++c) {
            if (wholeTexts[c])
                out.text(*wholeTexts[c]);
            else
                sendCell(out, cells[c]);
        }
    }
    out.value(kEndOfRows);
    out.flush();
}

// Our own reading of the file's records; null when it cannot read them.
std::unique_ptr<BiffWorkbook> readOwn(const QByteArray &path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    try {
        return std::make_unique<BiffWorkbook>(file.readAll());
    } catch (const BiffUnreadable &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Serves a workbook FreeXL refused from our own reading of it alone.
[[noreturn]] void serveOwn(Sender &out, ReaderPipe &pipe, const BiffWorkbook &book) {
    if (book.encrypted()) {
        out.value(Encrypted);
        out.flush();
        std::_Exit(0);
    }
    out.value(Ok);
    const quint32 sheets = static_cast<quint32>(std::min<qsizetype>(book.sheets().size(), 0xffff));
    out.value(sheets);
    for (quint32 s = 0; s < sheets; ++s) {
        out.text(book.sheets()[s].name);
        out.value<quint32>(book.sheets()[s].rows);
    }
    out.flush();
    Request request;
    while (readRequest(pipe, request)) {
        if (request.sheet >= sheets)
            std::_Exit(1);
        try {
            book.readRows(int(request.sheet), int(request.columns), request.lastRow,
                          [&](qint64 row, const QStringList &cells) {
                              out.value<quint32>(static_cast<quint32>(row));
                              out.value<quint16>(static_cast<quint16>(cells.size()));
                              for (const QString &cell : cells)
                                  out.text(cell);
                              return true;
                          });
        } catch (...) {
            std::_Exit(1); // a damaged sheet: the parent reads a reply cut short
        }
        out.value(kEndOfRows);
        out.flush();
    }
    std::_Exit(0);
}

// Our sheet of the same name as FreeXL's sheet, or -1.
int ownSheet(const BiffWorkbook *own, const void *handle, unsigned short sheet) {
    const char *name = nullptr;
    if (!own || freexl_get_worksheet_name(handle, sheet, &name) != FREEXL_OK || !name)
        return -1;
    const QString wanted = QString::fromUtf8(name);
    for (int i = 0; i < own->sheets().size(); ++i) {
        if (own->sheets()[i].name == wanted)
            return i;
    }
    return -1;
}

} // namespace

void serveXlsWorkbook(const QByteArray &path, ReaderPipe &pipe) {
    Sender out(pipe);
    const void *handle = nullptr;
    const int rc = freexl_open(path.constData(), &handle);
    // Texts are read from the file's records by our own reader as well:
    // FreeXL cuts a text at a NUL, and it reports success without a workbook
    // when its table of texts holds what it cannot parse (an empty text, as
    // a formula's "" pasted as a value leaves; a long text split over several
    // records followed by others; an unpaired UTF-16 half). Such a workbook
    // is read by our reader alone.
    const std::unique_ptr<BiffWorkbook> own = rc == FREEXL_OK ? readOwn(path) : nullptr;
    if (rc == FREEXL_OK && !handle) {
        if (own)
            serveOwn(out, pipe, *own);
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
    QHash<quint32, QHash<quint32, QString>> whole; // by sheet, found when first asked for
    while (readRequest(pipe, request)) {
        if (request.sheet >= sheets)
            std::_Exit(1);
        if (!whole.contains(request.sheet)) {
            QHash<quint32, QString> &texts = whole[request.sheet];
            const int mine = ownSheet(own.get(), handle, static_cast<unsigned short>(request.sheet));
            try {
                if (mine >= 0)
                    texts = own->textsWithNul(mine);
            } catch (...) {
                // Where our reader fails on a sheet, FreeXL's reading stands.
            }
        }
        sendRows(out, handle, request, whole[request.sheet]);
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
        if (n == kUtf16Follows)
            return utf16Text();
        if (n > kMaxTextBytes)
            throw WorkbookError(kDamaged);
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
    QString utf16Text() {
        const quint32 n = value<quint32>();
        if (n > kMaxTextBytes / 2)
            throw WorkbookError(kDamaged);
        QString s(qsizetype(n), Qt::Uninitialized);
        bytes(reinterpret_cast<char *>(s.data()), size_t(n) * 2);
        return s;
    }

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
            throw WorkbookError(
                QStringLiteral("这个 .xls 工作簿读不出来，可能已损坏。请在电子表格程序中把它另存为 .xlsx "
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
