#include "platform/workbook_formats.h"

#include <QFile>

#include <freexl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {

namespace {

// FreeXL parses the whole file at open and, fed a damaged file, can read and
// write past its buffers (found by fuzzing). It therefore runs in a child
// process with a memory limit: the child sends the cells back as text through
// a pipe, and a child that crashes or runs out of memory is a damaged file,
// not a crash of the program.
constexpr rlim_t kChildMemory = rlim_t(3) << 30;

enum Status : char { Ok = 0, Encrypted = 1, Missing = 2, NoMemory = 3, Damaged = 4 };

// The child's side: writes everything, then leaves without running any of
// the parent's exit handlers.
class Sender {
  public:
    explicit Sender(int fd) : fd_(fd) {}
    void bytes(const char *data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(1);
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    template <typename T> void value(T v) { bytes(reinterpret_cast<const char *>(&v), sizeof v); }
    void text(const char *s) {
        const quint32 n = s ? static_cast<quint32>(std::strlen(s)) : 0;
        value(n);
        bytes(s, n);
    }

  private:
    int fd_;
};

void sendCell(Sender &out, const FreeXL_CellValue &v) {
    char number[64];
    switch (v.type) {
    case FREEXL_CELL_INT:
        std::snprintf(number, sizeof number, "%d", v.value.int_value);
        out.text(number);
        return;
    case FREEXL_CELL_DOUBLE:
        out.value<quint32>(0xFFFFFFFFu); // a double, turned into text by the parent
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

// The address space already mapped (large under a sanitizer) plus the limit.
void limitMemory() {
    unsigned long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + kChildMemory;
    rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
}

[[noreturn]] void runChild(const QByteArray &path, int fd) {
    limitMemory();
    Sender out(fd);
    const void *handle = nullptr;
    const int rc = freexl_open(path.constData(), &handle);
    if (rc != FREEXL_OK) {
        out.value(rc == FREEXL_FILE_NOT_FOUND        ? Missing
                  : rc == FREEXL_INSUFFICIENT_MEMORY ? NoMemory
                                                     : Damaged);
        _exit(0);
    }
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        out.value(Encrypted);
        _exit(0);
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
            rows = columns = 0;
        out.value<quint32>(rows);
        out.value<quint16>(columns);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                    v.type = FREEXL_CELL_NULL;
                sendCell(out, v);
            }
        }
    }
    _exit(0);
}

// Reads the child's output as it comes (the pipe holds little) and waits for it.
QByteArray runFreeXl(const QString &path, bool &crashed) {
    const QByteArray name = QFile::encodeName(path);
    int fds[2];
    if (::pipe(fds) != 0)
        throw WorkbookError(QStringLiteral("无法读取工作簿：") +
                            QString::fromLocal8Bit(std::strerror(errno)));
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw WorkbookError(QStringLiteral("无法读取工作簿：") +
                            QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(name, fds[1]);
    }
    ::close(fds[1]);
    QByteArray data;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    crashed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return data;
}

const QString kDamaged = QStringLiteral("工作簿已损坏，或不是电子表格程序的 .xls 工作簿。");

// The child's output, read back.
class Reader {
  public:
    explicit Reader(const QByteArray &data) : data_(data) {}
    template <typename T> T value() {
        T v{};
        need(sizeof v);
        std::memcpy(&v, data_.constData() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    QString text() {
        const quint32 n = value<quint32>();
        if (n == 0xFFFFFFFFu)
            return shortestDecimal(value<double>());
        need(n);
        const QString s = QString::fromUtf8(data_.constData() + at_, n);
        at_ += n;
        return s;
    }
    void skipText() {
        const quint32 n = value<quint32>();
        const qsizetype size = n == 0xFFFFFFFFu ? qsizetype(sizeof(double)) : qsizetype(n);
        need(size);
        at_ += size;
    }
    qsizetype at() const { return at_; }
    void seek(qsizetype at) { at_ = at; }

  private:
    void need(qsizetype n) const {
        if (n < 0 || at_ + n > data_.size())
            throw WorkbookError(kDamaged);
    }
    const QByteArray &data_;
    qsizetype at_ = 0;
};

class XlsWorkbook : public Workbook {
  public:
    explicit XlsWorkbook(QByteArray data) : data_(std::move(data)) {
        Reader in(data_);
        in.value<char>();
        const quint32 count = in.value<quint32>();
        for (quint32 s = 0; s < count; ++s) {
            Sheet sheet;
            sheet.name = in.text();
            sheet.rows = in.value<quint32>();
            sheet.columns = in.value<quint16>();
            sheet.offset = in.at();
            for (qint64 cell = qint64(sheet.rows) * sheet.columns; cell > 0; --cell)
                in.skipText();
            sheets_ << sheet;
        }
    }

    QStringList sheetNames() const override {
        QStringList names;
        for (const Sheet &s : sheets_)
            names << s.name;
        return names;
    }

    qint64 rowCount(int sheet) override { return sheets_.value(sheet).rows; }

    void readRows(int sheet, const RowVisitor &visit) override {
        if (sheet < 0 || sheet >= sheets_.size())
            throw WorkbookError(kDamaged);
        const Sheet &s = sheets_[sheet];
        Reader in(data_);
        in.seek(s.offset);
        QStringList cells;
        for (quint32 r = 0; r < s.rows; ++r) {
            cells.clear();
            int lastFilled = -1;
            for (int c = 0; c < s.columns; ++c) {
                cells << in.text();
                if (!cells.back().isEmpty())
                    lastFilled = c;
            }
            if (lastFilled < 0)
                continue;
            cells.resize(lastFilled + 1);
            if (!visit(r + 1, cells))
                return;
        }
    }

  private:
    struct Sheet {
        QString name;
        quint32 rows = 0;
        quint16 columns = 0;
        qsizetype offset = 0;
    };
    QByteArray data_;
    QList<Sheet> sheets_;
};

} // namespace

std::unique_ptr<Workbook> openXlsWorkbook(const QString &path) {
    bool crashed = false;
    const QByteArray data = runFreeXl(path, crashed);
    if (crashed || data.isEmpty())
        throw WorkbookError(kDamaged);
    switch (data[0]) {
    case Ok:
        return std::make_unique<XlsWorkbook>(data);
    case Encrypted:
        throw WorkbookError(
            QStringLiteral("工作簿设有打开密码（已加密），请在电子表格程序中取消密码后再导入。"));
    case Missing:
        throw WorkbookError(QStringLiteral("文件无法打开（不存在，或被其他程序占用）。"));
    case NoMemory:
        throw WorkbookError(QStringLiteral("工作簿过大，内存不足以读取。"));
    default:
        throw WorkbookError(kDamaged);
    }
}

} // namespace qm
