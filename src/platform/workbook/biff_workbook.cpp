#include "platform/workbook/biff_workbook.h"

#include "platform/workbook/compound_file.h"
#include "platform/workbook/number_format.h"
#include "platform/workbook/workbook_reader.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

// Record types of the Excel 97-2003 format.
enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kContinue = 0x003C,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kDimensions = 0x0200,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kBoolErr = 0x0205,
    kFormula = 0x0006,
    kString = 0x0207,
};
constexpr quint16 kBiff8 = 0x0600;
constexpr quint16 kGlobalsKind = 0x0005;
constexpr quint8 kWorksheetKind = 0;
constexpr quint16 kFirstCustomFormat = 164;

[[noreturn]] void unreadable() {
    throw BiffUnreadable();
}

quint16 le16(const char *at) {
    return qFromLittleEndian<quint16>(at);
}

quint32 le32(const char *at) {
    return qFromLittleEndian<quint32>(at);
}

double leDouble(const char *at) {
    const quint64 bits = quint64(le32(at)) | quint64(le32(at + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// One record's body, and the bodies of the CONTINUE records after it.
struct Record {
    quint16 type = 0;
    std::vector<QByteArrayView> parts;
    QByteArrayView body() const { return parts.front(); }
};

// Walks the records of a stream from an offset; a record running past the
// stream's end is damage.
class Records {
  public:
    Records(const QByteArray &stream, qsizetype at) : stream_(stream), at_(at) {
        if (at < 0 || at > stream.size())
            unreadable();
    }

    // withContinues: the CONTINUE records that follow are taken as part of it.
    bool next(Record &record, bool withContinues) {
        if (!header(record.type))
            return false;
        record.parts.assign(1, take());
        quint16 type = 0;
        while (withContinues && peek(type) && type == kContinue) {
            header(type);
            record.parts.push_back(take());
        }
        return true;
    }

  private:
    bool peek(quint16 &type) const {
        if (at_ + 4 > stream_.size())
            return false;
        type = le16(stream_.constData() + at_);
        return true;
    }
    bool header(quint16 &type) {
        if (!peek(type))
            return false;
        size_ = le16(stream_.constData() + at_ + 2);
        at_ += 4;
        if (at_ + size_ > stream_.size())
            unreadable();
        return true;
    }
    QByteArrayView take() {
        const QByteArrayView body(stream_.constData() + at_, size_);
        at_ += size_;
        return body;
    }

    const QByteArray &stream_;
    qsizetype at_;
    qsizetype size_ = 0;
};

// Reads across a record and its continuations. Numbers and skipped bytes run
// on into the next part; the characters of a text that go on in the next part
// start there with a fresh flag byte telling one-byte from two-byte characters.
class Pieces {
  public:
    explicit Pieces(const Record &record, qsizetype skip = 0) : parts_(record.parts) { this->skip(skip); }

    quint8 byte() {
        toData();
        return quint8(parts_[part_][at_++]);
    }
    quint16 u16() {
        const quint16 low = byte();
        return quint16(low | byte() << 8);
    }
    quint32 u32() {
        const quint32 low = u16();
        return low | quint32(u16()) << 16;
    }
    void skip(qint64 n) {
        while (n > 0) {
            toData();
            const qint64 step = std::min<qint64>(n, parts_[part_].size() - at_);
            at_ += step;
            n -= step;
        }
    }
    bool atEnd() const {
        for (size_t p = part_; p < parts_.size(); ++p) {
            if ((p == part_ ? parts_[p].size() - at_ : parts_[p].size()) > 0)
                return false;
        }
        return true;
    }

    // A text as the format stores it: its length, its flags, then its
    // characters, rich-text runs and phonetic block, the last two skipped.
    QString text(bool rich) {
        const quint16 count = u16();
        const quint8 flags = byte();
        quint16 runs = 0;
        qint64 phonetic = 0;
        if (rich && (flags & 0x08))
            runs = u16();
        if (rich && (flags & 0x04))
            phonetic = u32();
        QString out = characters(count, flags & 0x01);
        skip(qint64(runs) * 4 + phonetic);
        return out;
    }

    // A sheet name's text: a one-byte length, then as above.
    QString shortText() {
        const quint8 count = byte();
        return characters(count, byte() & 0x01);
    }

  private:
    void toData() {
        while (at_ == parts_[part_].size()) {
            if (++part_ >= parts_.size())
                unreadable();
            at_ = 0;
        }
    }

    QString characters(quint16 count, bool wide) {
        QString out;
        out.reserve(count);
        while (out.size() < count) {
            if (at_ == parts_[part_].size()) {
                if (++part_ >= parts_.size())
                    unreadable();
                at_ = 0;
                wide = byte() & 0x01;
                continue;
            }
            const char *data = parts_[part_].data() + at_;
            const qsizetype left = parts_[part_].size() - at_;
            const qsizetype n = std::min<qsizetype>(count - out.size(), wide ? left / 2 : left);
            if (n == 0)
                unreadable(); // half a two-byte character
            for (qsizetype i = 0; i < n; ++i)
                out += QChar(wide ? le16(data + 2 * i) : quint8(data[i]));
            at_ += wide ? 2 * n : n;
        }
        return out;
    }

    const std::vector<QByteArrayView> &parts_;
    size_t part_ = 0;
    qsizetype at_ = 0;
};

// The fixed fields at the start of a record, or damage when it is shorter.
const char *fields(const Record &record, qsizetype size) {
    if (record.body().size() < size)
        unreadable();
    return record.body().data();
}

double rkNumber(quint32 rk) {
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
}

QString errorText(quint8 code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#N/A");
    }
}

QString booleanText(quint8 value) {
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

BiffWorkbook::BiffWorkbook(const QByteArray &file) {
    try {
        std::optional<QByteArray> stream = compoundFileStream(file, u"Workbook");
        if (!stream)
            unreadable(); // an older format's "Book", or no workbook at all
        stream_ = std::move(*stream);
    } catch (const CompoundFileDamaged &) {
        unreadable();
    }
    readGlobals();
    for (Sheet &sheet : sheets_)
        sheet.rows = declaredRows(sheet.offset);
}

// The rows a sheet declares, from its DIMENSIONS record, which comes before
// its cells.
quint32 BiffWorkbook::declaredRows(qsizetype offset) const {
    Records records(stream_, offset);
    Record r;
    if (!records.next(r, false) || r.type != kBof)
        unreadable();
    while (records.next(r, false) && r.type != kEof && r.type != kBof) {
        if (r.type == kDimensions)
            return std::min<quint32>(le32(fields(r, 8) + 4), quint32(kMaxSheetRows));
    }
    return 0;
}

void BiffWorkbook::readGlobals() {
    Records records(stream_, 0);
    Record r;
    if (!records.next(r, false) || r.type != kBof || le16(fields(r, 4)) != kBiff8 ||
        le16(fields(r, 4) + 2) != kGlobalsKind)
        unreadable();
    QHash<int, QString> formats;
    std::vector<quint16> xfFormats;
    while (records.next(r, true)) {
        switch (r.type) {
        case kEof: {
            xfDateKinds_.reserve(xfFormats.size());
            // Writers also list the built-in formats with their codes, such
            // as "General" or "0.00E+00", whose letters are no date: those go
            // by their number alone.
            for (quint16 id : xfFormats)
                xfDateKinds_.push_back(
                    quint8(formatKind(id, id < kFirstCustomFormat ? QString() : formats.value(id))));
            return;
        }
        case kFilePass:
            encrypted_ = true;
            return;
        case kDateMode:
            date1904_ = le16(fields(r, 2)) != 0;
            break;
        case kFormat: {
            Pieces in(r);
            const quint16 id = in.u16();
            formats.insert(id, in.text(false));
            break;
        }
        case kXf:
            xfFormats.push_back(le16(fields(r, 4) + 2));
            break;
        case kBoundSheet: {
            Pieces in(r);
            Sheet sheet;
            sheet.offset = in.u32();
            in.byte(); // visibility
            const quint8 kind = in.byte();
            sheet.name = in.shortText();
            if (kind == kWorksheetKind)
                sheets_ << sheet;
            break;
        }
        case kSst: {
            Pieces in(r);
            in.u32(); // references to the texts
            const quint32 count = in.u32();
            // Each text takes three bytes at least: a count beyond that is no
            // reason to reserve memory.
            for (quint32 i = 0; i < count && !in.atEnd(); ++i)
                strings_.push_back(in.text(true));
            break;
        }
        default:
            break;
        }
    }
    unreadable(); // no end to the workbook's globals
}

QString BiffWorkbook::numberText(quint16 xf, double value) const {
    const DateKind kind = xf < xfDateKinds_.size() ? DateKind(xfDateKinds_[xf]) : DateKind::None;
    if (kind != DateKind::None && value >= 0 && value < 2958466)
        return serialDateText(value, date1904_, kind != DateKind::Time, kind != DateKind::Date);
    return shortestDecimal(value);
}

void BiffWorkbook::readCells(int sheetIndex, bool textsOnly, const std::function<void(Cell &&)> &take) const {
    if (sheetIndex < 0 || sheetIndex >= sheets_.size())
        unreadable();
    Records records(stream_, sheets_[sheetIndex].offset);
    Record r;
    if (!records.next(r, false) || r.type != kBof)
        unreadable();
    int depth = 1; // a chart inside the sheet has a BOF and an EOF of its own
    bool formulaText = false;
    quint16 formulaRow = 0, formulaColumn = 0;
    while (records.next(r, true)) {
        if (r.type == kBof) {
            ++depth;
            continue;
        }
        if (r.type == kEof) {
            if (--depth == 0)
                return;
            continue;
        }
        if (depth > 1)
            continue;
        const quint16 type = r.type;
        if (textsOnly && (type == kNumber || type == kRk || type == kMulRk || type == kBoolErr))
            continue;
        if (type == kString) {
            // The text a formula computed, in the record after its own.
            if (formulaText) {
                Pieces in(r);
                take({formulaRow, formulaColumn, in.text(false)});
            }
            formulaText = false;
            continue;
        }
        if (type != kLabelSst && type != kLabel && type != kRString && type != kNumber && type != kRk &&
            type != kMulRk && type != kBoolErr && type != kFormula)
            continue;
        const char *f = fields(r, 6);
        const quint16 row = le16(f);
        const quint16 column = le16(f + 2);
        const quint16 xf = le16(f + 4);
        switch (type) {
        case kLabelSst: {
            const quint32 index = le32(fields(r, 10) + 6);
            if (index >= strings_.size())
                unreadable();
            take({row, column, strings_[index]});
            break;
        }
        case kLabel:
        case kRString: {
            Pieces in(r, 6);
            take({row, column, in.text(false)});
            break;
        }
        case kNumber:
            take({row, column, numberText(xf, leDouble(fields(r, 14) + 6))});
            break;
        case kRk:
            take({row, column, numberText(xf, rkNumber(le32(fields(r, 10) + 6)))});
            break;
        case kMulRk: {
            const qsizetype size = r.body().size();
            for (qsizetype at = 4, c = column; at + 6 <= size - 2; at += 6, ++c) {
                if (c > 0xffff)
                    unreadable();
                take({row, quint16(c), numberText(le16(f + at), rkNumber(le32(f + at + 2)))});
            }
            break;
        }
        case kBoolErr: {
            const char *v = fields(r, 8) + 6;
            take({row, column, v[1] ? errorText(quint8(v[0])) : booleanText(quint8(v[0]))});
            break;
        }
        case kFormula: {
            const char *v = fields(r, 14) + 6;
            if (quint8(v[6]) != 0xFF || quint8(v[7]) != 0xFF) {
                take({row, column, numberText(xf, leDouble(v))});
                break;
            }
            switch (quint8(v[0])) {
            case 0: // the text follows in a record of its own
                formulaText = true;
                formulaRow = row;
                formulaColumn = column;
                break;
            case 1:
                take({row, column, booleanText(quint8(v[2]))});
                break;
            case 2:
                take({row, column, errorText(quint8(v[2]))});
                break;
            default: // an empty text
                take({row, column, QString()});
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    unreadable(); // the sheet has no end
}

void BiffWorkbook::readRows(int sheet, int columns, qint64 lastRow, const RowVisitor &visit) const {
    std::vector<Cell> cells;
    readCells(sheet, false, [&](Cell &&cell) {
        if (cell.column < columns && cell.row < lastRow)
            cells.push_back(std::move(cell));
    });
    // Cells come row by row in real files; the format does not promise it.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    QStringList row;
    for (size_t i = 0; i < cells.size();) {
        const quint16 number = cells[i].row;
        row.clear();
        for (; i < cells.size() && cells[i].row == number; ++i) {
            while (row.size() < cells[i].column)
                row << QString();
            if (row.size() == cells[i].column)
                row << cells[i].text;
            else
                row.last() = cells[i].text; // the same cell twice: the later one stands
        }
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
        if (!row.isEmpty() && !visit(qint64(number) + 1, row))
            return;
    }
}

QHash<quint32, QString> BiffWorkbook::textsWithNul(int sheet) const {
    QHash<quint32, QString> texts;
    readCells(sheet, true, [&](Cell &&cell) {
        if (cell.text.contains(QChar(0)))
            texts.insert(cellKey(cell.row, cell.column), cell.text);
    });
    return texts;
}

} // namespace qm
