#include "platform/native_file.h"
#include "platform/workbook/number_format.h"
#include "platform/workbook/workbook_formats.h"
#include "platform/workbook/workbook_libraries.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <cstring>
#include <vector>

namespace qm {

namespace {

// Limits on what a workbook may unpack to, so that a small file that inflates
// to gigabytes (a zip bomb) is refused instead of filling the memory or
// running for minutes. Sheets are read as a stream; the parts held in memory
// get tighter limits.
constexpr qint64 kMaxSheetBytes = qint64(2) << 30;
constexpr qint64 kMaxSharedStringBytes = qint64(256) << 20;
constexpr qint64 kMaxSmallPartBytes = qint64(16) << 20;
// A part may also unpack to no more than this much plus so many times the
// whole file's size: the XML of real workbooks packs four to fifteen times
// smaller (twelve for our own export of 100,000 alike rows), while a small crafted file can unpack to
// hundreds of megabytes that would take minutes to parse.
constexpr qint64 kInflateAllowance = qint64(16) << 20;
constexpr qint64 kMaxPackingRatio = 32;
// Elements of a sheet that give the reader no text (empty cells, cells right
// of the last heading, elements it does not know): a real sheet has some,
// a crafted one millions for every cell of text.
constexpr qint64 kIdleAllowance = qint64(1) << 21;
constexpr qint64 kIdlePerTextCell = 16;
// The longest text between two tags: a cell's text at its longest, every
// character written as a character reference, with room to spare. The
// parser holds such a text whole, so a longer one is refused.
constexpr qint64 kMaxTextRunBytes = qint64(1) << 20;
// The smallest cell that names a shared text, <c t="s"><v>0</v></c>: a
// workbook cannot use more shared texts than its sheets have room to name.
constexpr qint64 kSharedStringCellBytes = 20;
constexpr qint64 kSpareSharedStrings = 1024;

const QString kDamaged = QStringLiteral("工作簿已损坏，或不是电子表格程序的 .xlsx 工作簿。");

[[noreturn]] void damaged(const QString &detail = {}) {
    throw WorkbookError(detail.isEmpty() ? kDamaged
                                         : kDamaged + QLatin1Char('(') + detail + QLatin1Char(')'));
}

[[noreturn]] void tooLarge() {
    throw WorkbookError(QStringLiteral("工作簿解压后过大，可能已损坏或是恶意构造的文件，拒绝读取。"));
}

// Counts the idle elements of one reading of a sheet against its cells of text.
struct IdleCount {
    qint64 idle = 0;
    qint64 textCells = 0;
    void check() const {
        if (idle > kIdleAllowance + kIdlePerTextCell * textCells)
            throw WorkbookError(
                QStringLiteral("工作表中空的或用不到的单元格过多，可能已损坏或是恶意构造的文件，拒绝读取。"));
    }
};

[[noreturn]] void tooManySharedStrings() {
    throw WorkbookError(
        QStringLiteral("工作簿中的共享文本多于其工作表所能用到的，可能已损坏或是恶意构造的文件，拒绝读取。"));
}

// One member of the zip archive, read as a stream by QXmlStreamReader.
class ZipEntryDevice : public QIODevice {
  public:
    ZipEntryDevice(unzFile zip, qint64 limit) : zip_(zip), limit_(limit) { open(QIODevice::ReadOnly); }
    ~ZipEntryDevice() override { unzCloseCurrentFile(zip_); }
    bool isSequential() const override { return true; }
    bool tooLarge() const { return tooLarge_; }
    bool failed() const { return failed_; }
    bool textTooLong() const { return textTooLong_; }

  protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (failed_ || tooLarge_)
            return -1;
        const int n =
            unzReadCurrentFile(zip_, data, static_cast<unsigned>(std::min<qint64>(maxSize, 1 << 20)));
        if (n < 0) {
            failed_ = true;
            return -1;
        }
        read_ += n;
        if (read_ > limit_) {
            tooLarge_ = true;
            return -1;
        }
        if (!checkTextRuns(data, n)) {
            textTooLong_ = true;
            return -1;
        }
        return n;
    }

    // Counts the bytes since the last '<' across reads.
    bool checkTextRuns(const char *data, qint64 size) {
        const char *end = data + size;
        for (const char *at = data; at < end;) {
            const char *tag = static_cast<const char *>(std::memchr(at, '<', size_t(end - at)));
            if (!tag) {
                run_ += end - at;
                return run_ <= kMaxTextRunBytes;
            }
            run_ += tag - at;
            if (run_ > kMaxTextRunBytes)
                return false;
            run_ = 0;
            at = tag + 1;
        }
        return true;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

  private:
    unzFile zip_;
    qint64 limit_;
    qint64 read_ = 0;
    qint64 run_ = 0;
    bool tooLarge_ = false;
    bool failed_ = false;
    bool textTooLong_ = false;
};

// Texts in the package may carry characters XML cannot hold as _xHHHH_.
QString decodeEscapes(QString text) {
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(m.captured(1).toUShort(nullptr, 16));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// "AB12" → column 27 (0-based) ; -1 when malformed.
int columnOf(QStringView ref) {
    int column = 0;
    int letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            column = column * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z')
            column = column * 26 + (u - u'a' + 1);
        else
            break;
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

qint64 rowOf(QStringView ref) {
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const qint64 row = ref.mid(i).toLongLong(&ok);
    return ok ? row : -1;
}

class XlsxWorkbook : public Workbook {
  public:
    // Takes the archive over, also when loading fails.
    XlsxWorkbook(unzFile zip, qint64 fileSize)
        : owner_(zip, &unzClose), zip_(zip),
          inflateLimit_(kInflateAllowance + kMaxPackingRatio * std::max<qint64>(fileSize, 0)) {
        load();
    }

    QStringList sheetNames() const override { return names_; }

    qint64 rowCount(int sheet) override {
        QXmlStreamReader xml;
        auto device = openSheet(sheet, xml);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("dimension")) {
                const QString ref = xml.attributes().value(QLatin1String("ref")).toString();
                const qint64 last = rowOf(QStringView(ref).mid(ref.indexOf(QLatin1Char(':')) + 1));
                return last > 0 ? std::min(last, kMaxSheetRows) : 0;
            }
            if (xml.name() == QLatin1String("sheetData"))
                return 0;
        }
        return 0;
    }

    void readRows(int sheet, int columns, qint64 lastRow, const RowVisitor &visit) override {
        QXmlStreamReader xml;
        auto device = openSheet(sheet, xml);
        QStringList cells;
        qint64 rowNumber = 0;
        IdleCount count;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() != QLatin1String("row")) {
                ++count.idle;
                count.check();
                continue;
            }
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            const qint64 n = r.isEmpty() ? rowNumber + 1 : r.toLongLong();
            if (n <= rowNumber || n > kMaxSheetRows)
                damaged(QStringLiteral("行号不正确"));
            rowNumber = n;
            if (rowNumber > lastRow)
                return;
            readRow(xml, cells, columns, count);
            checkStream(xml, *device);
            count.check();
            if (!cells.isEmpty() && !visit(rowNumber, cells))
                return;
        }
        checkStream(xml, *device);
    }

  private:
    void readRow(QXmlStreamReader &xml, QStringList &cells, int columns, IdleCount &count) {
        cells.clear();
        int next = 0;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("c")) {
                ++count.idle;
                xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = xml.attributes();
            const QStringView ref = a.value(QLatin1String("r"));
            const int column = ref.isEmpty() ? next : columnOf(ref);
            if (column < 0 || column >= kMaxSheetColumns || column < next)
                damaged(QStringLiteral("单元格位置不正确"));
            next = column + 1;
            if (column >= columns) {
                ++count.idle;
                xml.skipCurrentElement();
                continue;
            }
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            const QString text = readCell(xml, type, style);
            if (!text.isEmpty()) {
                while (cells.size() < column)
                    cells << QString();
                cells << text;
                ++count.textCells;
            } else {
                ++count.idle;
            }
        }
    }

    QString readCell(QXmlStreamReader &xml, const QString &type, int style) {
        QString value;
        bool inline_ = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("v")) {
                value = readLimitedText(xml);
            } else if (xml.name() == QLatin1String("is")) {
                value = readRichText(xml);
                inline_ = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        if (inline_ || type == QLatin1String("inlineStr"))
            return value;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype i = value.toLongLong(&ok);
            if (!ok || i < 0 || i >= qsizetype(stringEnds_.size()))
                damaged(QStringLiteral("共享文本编号不正确"));
            const qsizetype start = i == 0 ? 0 : stringEnds_[i - 1];
            return stringPool_.mid(start, stringEnds_[i] - start);
        }
        if (type == QLatin1String("str") || type == QLatin1String("e"))
            return decodeEscapes(value);
        if (type == QLatin1String("b"))
            return value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (type == QLatin1String("d"))
            return value; // an ISO date text as written
        if (value.isEmpty())
            return value;
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value;
        const DateKind kind = style >= 0 && style < styleKinds_.size() ? styleKinds_[style] : DateKind::None;
        if (kind != DateKind::None && number >= 0 && number < 2958466)
            return serialDateText(number, date1904_, kind != DateKind::Time, kind != DateKind::Date);
        return shortestDecimal(number);
    }

    static QString readLimitedText(QXmlStreamReader &xml) {
        QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (text.size() > kMaxCellChars)
            throw WorkbookError(
                QStringLiteral("工作簿中有单元格的内容过长（超过 %1 个字符）。").arg(kMaxCellChars));
        return text;
    }

    // <si> or <is>: plain <t>, or runs <r><t>; phonetic guides <rPh> are not
    // part of the text.
    static QString readRichText(QXmlStreamReader &xml) {
        QString text;
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("t")) {
                    text += xml.readElementText();
                    if (text.size() > kMaxCellChars)
                        throw WorkbookError(QStringLiteral("工作簿中有单元格的内容过长（超过 %1 个字符）。")
                                                .arg(kMaxCellChars));
                } else if (xml.name() == QLatin1String("rPh")) {
                    xml.skipCurrentElement();
                } else {
                    ++depth;
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        return decodeEscapes(text);
    }

    void checkStream(const QXmlStreamReader &xml, const ZipEntryDevice &device) const {
        if (device.tooLarge())
            tooLarge();
        if (device.failed())
            damaged(QStringLiteral("压缩数据有误"));
        if (device.textTooLong())
            damaged(QStringLiteral("标记之间的文本过长"));
        if (xml.hasError())
            damaged(xml.errorString());
    }

    bool locate(const QString &name) { return unzLocateFile(zip_, name.toUtf8().constData(), 2) == UNZ_OK; }

    // Opens a member for streaming; nothing when it is missing.
    std::unique_ptr<ZipEntryDevice> openEntry(const QString &name, qint64 limit) {
        if (!locate(name))
            return nullptr;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged();
        if (info.flag & 1)
            throw WorkbookError(
                QStringLiteral("工作簿设有密码（已加密），请在电子表格程序中取消密码后再导入。"));
        // The declared size refuses most bombs at once; the device counts the
        // real bytes for archives that lie about it.
        limit = std::min(limit, inflateLimit_);
        if (static_cast<qint64>(info.uncompressed_size) > limit)
            tooLarge();
        if (unzOpenCurrentFile(zip_) != UNZ_OK)
            damaged();
        return std::make_unique<ZipEntryDevice>(zip_, limit);
    }

    std::unique_ptr<ZipEntryDevice> openSheet(int sheet, QXmlStreamReader &xml) {
        if (sheet < 0 || sheet >= sheetParts_.size())
            damaged();
        auto device = openEntry(sheetParts_[sheet], kMaxSheetBytes);
        if (!device)
            damaged(QStringLiteral("缺少工作表 ") + sheetParts_[sheet]);
        xml.setDevice(device.get());
        return device;
    }

    // Parses a small member completely, element by element.
    template <typename Handle> bool parse(const QString &name, qint64 limit, Handle &&handle) {
        auto device = openEntry(name, limit);
        if (!device)
            return false;
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement())
                handle(xml);
        }
        checkStream(xml, *device);
        return true;
    }

    // Relationship targets of a part, by id and by type's last word.
    struct Rels {
        QHash<QString, QString> byId;
        QHash<QString, QString> byType;
    };
    Rels readRels(const QString &relsName, const QString &baseDir) {
        Rels rels;
        parse(relsName, kMaxSmallPartBytes, [&](QXmlStreamReader &xml) {
            if (xml.name() != QLatin1String("Relationship"))
                return;
            const QXmlStreamAttributes a = xml.attributes();
            QString target = a.value(QLatin1String("Target")).toString();
            target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseDir + target;
            rels.byId.insert(a.value(QLatin1String("Id")).toString(), target);
            const QString type = a.value(QLatin1String("Type")).toString();
            rels.byType.insert(type.mid(type.lastIndexOf(QLatin1Char('/')) + 1), target);
        });
        return rels;
    }

    void load() {
        if (locate(QStringLiteral("EncryptionInfo")))
            throw WorkbookError(
                QStringLiteral("工作簿设有密码（已加密），请在电子表格程序中取消密码后再导入。"));
        QString workbook =
            readRels(QStringLiteral("_rels/.rels"), QString())
                .byType.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
        const qsizetype slash = workbook.lastIndexOf(QLatin1Char('/'));
        const QString dir = workbook.left(slash + 1);
        const Rels rels =
            readRels(dir + QStringLiteral("_rels/") + workbook.mid(slash + 1) + QStringLiteral(".rels"), dir);
        const bool found = parse(workbook, kMaxSmallPartBytes, [&](QXmlStreamReader &xml) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = a.value(QLatin1String("date1904"));
                date1904_ = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                QString id;
                for (const QXmlStreamAttribute &attr : a) {
                    if (attr.name() == QLatin1String("id"))
                        id = attr.value().toString();
                }
                names_ << a.value(QLatin1String("name")).toString();
                sheetParts_ << rels.byId.value(id);
            }
        });
        if (!found)
            damaged(QStringLiteral("缺少工作簿部件"));
        if (const QString styles = rels.byType.value(QStringLiteral("styles")); !styles.isEmpty())
            loadStyles(styles);
        if (const QString shared = rels.byType.value(QStringLiteral("sharedStrings")); !shared.isEmpty())
            loadSharedStrings(shared);
    }

    void loadStyles(const QString &name) {
        QHash<int, QString> codes;
        bool inCellXfs = false;
        parse(name, kMaxSmallPartBytes, [&](QXmlStreamReader &xml) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("numFmt")) {
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(),
                             a.value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (xml.name() == QLatin1String("cellStyleXfs") ||
                       xml.name() == QLatin1String("cellStyles") || xml.name() == QLatin1String("dxfs")) {
                inCellXfs = false;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                styleKinds_ << formatKind(id, codes.value(id));
            }
        });
    }

    // The unpacked size the archive declares for a member; 0 when missing.
    qint64 declaredSize(const QString &name) {
        if (!locate(name))
            return 0;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged();
        return static_cast<qint64>(info.uncompressed_size);
    }

    // The texts are kept end to end in one pool, so that a great many short
    // ones cost a few bytes each rather than a string object each.
    void loadSharedStrings(const QString &name) {
        qint64 sheetBytes = 0;
        for (const QString &part : std::as_const(sheetParts_))
            sheetBytes += declaredSize(part);
        const qint64 most = sheetBytes / kSharedStringCellBytes + kSpareSharedStrings;
        auto device = openEntry(name, kMaxSharedStringBytes);
        if (!device)
            return;
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                if (qint64(stringEnds_.size()) >= most)
                    tooManySharedStrings();
                stringPool_ += readRichText(xml);
                stringEnds_.push_back(stringPool_.size());
            }
        }
        checkStream(xml, *device);
    }

    std::unique_ptr<void, int (*)(unzFile)> owner_;
    unzFile zip_;
    QStringList names_;
    QStringList sheetParts_;
    qint64 inflateLimit_;
    QString stringPool_;
    std::vector<qsizetype> stringEnds_;
    QList<DateKind> styleKinds_;
    bool date1904_ = false;
};

} // namespace

std::unique_ptr<Workbook> openXlsxWorkbook(const QString &path) {
    requireReaderLibrary(minizipLibrary(), "libminizip1");
    unzFile zip = unzOpen64(pathForCLibrary(path).constData());
    if (!zip)
        damaged();
    return std::make_unique<XlsxWorkbook>(zip, QFileInfo(path).size());
}

} // namespace qm
