/*
 * Tells a workbook's format by its first bytes, finds the table in it by headings, and turns
 * spreadsheet numbers into text. HeadedSheet::open() gets a reader of the right format from
 * Workbook::open(), picks the data sheet, learns from readHead() where the headings stand and
 * notes which later sheets continue it. HeadedSheet::readRows() then walks the noted sheets with
 * the heading row and column count found at opening, so open() has to come first. Failures found
 * here are thrown as WorkbookError.
 */
#include "platform/workbook/workbook_reader.h"

#include "platform/workbook/workbook_formats.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace qm {

// The base class keeps the text as UTF-8 for what(); message_ keeps the QString for display
// without converting back.
WorkbookError::WorkbookError(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message) {}

namespace {

const QByteArray kZipMagic("PK\x03\x04", 4);
const QByteArray kCompoundMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// An encrypted .xlsx is a compound file holding this stream instead of a zip.
bool holdsEncryptedPackage(QFile &file) {
    // Compound files store names in UTF-16, hence a zero after each letter: 16 letters make 32
    // bytes. The length is given because the text would otherwise end at the first zero.
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    // The caller has already read the first 8 bytes.
    file.seek(0);
    // The directory of a small compound file sits near its start or its end;
    // a few megabytes are enough to find the name without reading a big file.
    const QByteArray head = file.read(4 << 20);
    return head.contains(name);
}

const QString kSheetName = QStringLiteral("Sheet1");

bool blankRow(const QStringList &cells) {
    for (const QString &c : cells) {
        if (!c.trimmed().isEmpty())
            return false;
    }
    return true;
}

int filledCells(const QStringList &cells) {
    int n = 0;
    for (const QString &c : cells)
        n += c.trimmed().isEmpty() ? 0 : 1;
    return n;
}

// Blank cells between filled ones stay, so an index is still a column: " Name ", "", "Age", " "
// becomes "Name", "", "Age".
QStringList trimmedAll(QStringList cells) {
    for (QString &c : cells)
        c = c.trimmed();
    while (!cells.isEmpty() && cells.back().isEmpty())
        cells.removeLast();
    return cells;
}

} // namespace

std::unique_ptr<Workbook> Workbook::open(const QString &path) {
    QFile file(path);
    if (!QFileInfo::exists(path))
        throw WorkbookError(QStringLiteral("文件不存在：") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("文件无法打开（可能正被其他程序占用或没有读取权限）：") + path);
    // A file shorter than 8 bytes just gives fewer, matches neither format and ends in the last
    // throw.
    const QByteArray magic = file.read(8);
    if (magic.startsWith(kZipMagic))
        return openXlsxWorkbook(path);
    if (magic == kCompoundMagic) {
        if (holdsEncryptedPackage(file))
            throw WorkbookError(
                QStringLiteral("工作簿设有打开密码（已加密），请在电子表格程序中取消密码后再导入。"));
        return openXlsWorkbook(path);
    }
    throw WorkbookError(QStringLiteral("文件不是电子表格工作簿（.xls 或 .xlsx）：") + path);
}

QString shortestDecimal(double value) {
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    // The 'f' form never uses an exponent, so 1e21 is written out with all its zeros.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString serialDateText(double serial, bool date1904, bool withDate, bool withTime) {
    // Rounding the whole serial to seconds before splitting it lets a time just short of midnight
    // carry into the next day. 45292.5 gives day 45292 and 43200 seconds: 2024-01-01 12:00:00. In
    // the 1900 system day 59 is 1900-02-28 and day 61 is 1900-03-01, which is why the base date
    // shifts around day 60.
    qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    seconds %= 86400;
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(days);
    else if (days == 60)
        date = QDate(1900, 2, 28); // the day the 1900 system counts but the calendar lacks
    else
        date = QDate(1899, 12, 31).addDays(days);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    QString text;
    if (withDate)
        text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (withTime) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += time.toString(QStringLiteral("HH:mm:ss"));
    }
    return text;
}

// Rows the reader does not hand over stay empty lists and so count as blank, which is how an
// absent row 2 passes the layout test.
HeadedSheet::Head HeadedSheet::readHead(Workbook &book, int sheet) {
    QStringList rows[3];
    book.readRows(sheet, kMaxSheetColumns, 3, [&](qint64 row, const QStringList &cells) {
        rows[row - 1] = cells;
        return true;
    });
    Head head;
    if (filledCells(rows[0]) == 1 && blankRow(rows[1]) && filledCells(rows[2]) > 0) {
        head.headingRow = 3;
        head.headings = trimmedAll(rows[2]);
    } else {
        head.headingRow = 1;
        head.headings = trimmedAll(rows[0]);
    }
    return head;
}

HeadedSheet HeadedSheet::open(const QString &path) {
    HeadedSheet s;
    s.book_ = Workbook::open(path);
    const QStringList names = s.book_->sheetNames();
    int first = -1;
    for (int i = 0; i < names.size() && first < 0; ++i) {
        if (names[i].compare(kSheetName, Qt::CaseInsensitive) == 0)
            first = i;
    }
    if (first < 0)
        throw WorkbookError(QStringLiteral("工作簿中没有名为“Sheet1”的工作表。"));
    const Head head = readHead(*s.book_, first);
    if (head.headings.isEmpty())
        throw WorkbookError(QStringLiteral("工作表“Sheet1”的第一行没有标题。"));
    s.headings_ = head.headings;
    s.headingRow_ = head.headingRow;
    s.sheets_ << first;
    // An export longer than one sheet repeats its head on the sheets after.
    for (int i = first + 1; head.headingRow == 3 && i < names.size(); ++i) {
        const Head next = readHead(*s.book_, i);
        // The first sheet with another head ends the run; sheets behind it are not looked at.
        if (next.headingRow != 3 || next.headings != head.headings)
            break;
        s.sheets_ << i;
    }
    // An unknown row count is 0, which would go negative here; 100 declared rows with headings in
    // row 3 add 97.
    for (int sheet : s.sheets_)
        s.rowHint_ += std::max<qint64>(0, s.book_->rowCount(sheet) - s.headingRow_);
    return s;
}

// The match is case-sensitive, and of two equal headings the first wins.
int HeadedSheet::column(const QString &heading) const {
    return headings_.indexOf(heading.trimmed());
}

void HeadedSheet::readRows(const std::function<bool(const Row &)> &visit) {
    const QStringList names = book_->sheetNames();
    Row row;
    bool go = true;
    for (int sheet : sheets_) {
        row.sheet = names[sheet];
        // Cells right of the last heading are not asked for. The same Row object is refilled for
        // each visit, so a visitor must copy what it keeps.
        book_->readRows(sheet, static_cast<int>(headings_.size()), kMaxSheetRows,
                        [&](qint64 number, const QStringList &cells) {
                            if (number <= headingRow_ || blankRow(cells))
                                return true;
                            row.number = number;
                            row.cells = cells;
                            go = visit(row);
                            return go;
                        });
        if (!go)
            return;
    }
}

} // namespace qm
