/*
 * Builds the bytes of an .xls workbook from the inside out. Cells and shared texts become typed
 * records, the records are joined into one workbook stream, and that stream is laid into 512-byte
 * sectors behind a header, an allocation table and a directory. A text cell holds just an index
 * into the shared table, so cells and table must be made from the same texts in the same order;
 * xlsTextWorkbook does this while running the whole path. Numbers go out low byte first, and sheet
 * offsets, known late, are patched in afterwards. No state is kept between calls.
 */
#include "xls_maker.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace qm::test {

namespace {

// Marks in the allocation tables: the last sector of a chain, an unused sector, and a sector
// holding the table itself. kFree also serves in directory entries, where it means "no such
// entry".
constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr quint32 kFree = 0xFFFFFFFFu;
constexpr quint32 kFatSector = 0xFFFFFFFDu;
constexpr int kSector = 512;

void put16(QByteArray &out, quint16 v) {
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v) {
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

// Overwrites four bytes that must already exist: the pointer is not checked against the size, so
// at + 4 may not pass the end.
void set32(QByteArray &out, qsizetype at, quint32 v) {
    qToLittleEndian(v, out.data() + at);
}

// An empty text counts as one-byte, so it is written without the wide flag.
bool oneByte(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

// Narrow writing drops the high byte of each unit, so a caller passes wide = false only after
// oneByte has accepted the same characters.
void putCharacters(QByteArray &out, QStringView text, bool wide) {
    for (QChar c : text) {
        if (wide)
            put16(out, c.unicode());
        else
            out.append(char(c.unicode()));
    }
}

QByteArray bof(quint16 kind) {
    QByteArray body;
    put16(body, 0x0600);
    put16(body, kind);
    put16(body, 0x0DBB); // build
    put16(body, 0x07CC); // year
    put32(body, 0);
    put32(body, 0x06);
    return xlsRecord(0x0809, body);
}

QByteArray cellHead(int row, int column) {
    QByteArray body;
    put16(body, quint16(row));
    put16(body, quint16(column));
    // Index 15 is the last of the sixteen formats, counted from 0, that xlsWorkbookStream writes.
    put16(body, 15); // the default cell format
    return body;
}

// A directory entry of the compound file.
QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
    QByteArray entry(128, '\0');
    // The name field is 64 bytes with its closing zero, so a name may have at most 31 characters;
    // the zero comes from the fill above.
    for (int i = 0; i < name.size(); ++i)
        qToLittleEndian(name[i].unicode(), entry.data() + 2 * i);
    // The length is in bytes and counts the closing zero: "Workbook" gives 2 * (8 + 1) = 18.
    qToLittleEndian(quint16(2 * (name.size() + 1)), entry.data() + 64);
    entry[66] = char(type);
    entry[67] = 1; // black
    set32(entry, 68, kFree);
    set32(entry, 72, kFree);
    set32(entry, 76, child);
    set32(entry, 116, start);
    set32(entry, 120, size);
    return entry;
}

} // namespace

QByteArray xlsRecord(quint16 type, const QByteArray &body) {
    QByteArray out;
    put16(out, type);
    // The length field has 16 bits, so a body must stay below 65,536 bytes.
    put16(out, quint16(body.size()));
    return out + body;
}

// Keeps a list of record bodies in which the last one is open for writing; whenever it is full a
// new one is started. Only at the end do the bodies get their record headers.
QByteArray xlsSharedTexts(const QList<XlsSharedText> &texts, int maxBody) {
    QList<QByteArray> bodies{QByteArray()};
    // The format has one count for uses and one for distinct texts. Each entry here counts once in
    // both, so the two are equal.
    put32(bodies[0], quint32(texts.size()));
    put32(bodies[0], quint32(texts.size()));
    const auto room = [&] { return maxBody - int(bodies.last().size()); };
    // Unlike characters, these bytes go on in a new record without a flag byte in front.
    const auto filler = [&](int bytes) { // runs and phonetic block: cut anywhere
        while (bytes > 0) {
            if (room() == 0)
                bodies << QByteArray();
            const int n = std::min(bytes, room());
            bodies.last().append(QByteArray(n, '\x01'));
            bytes -= n;
        }
    };
    for (const XlsSharedText &t : texts) {
        const int head = 3 + (t.runs ? 2 : 0) + (t.phoneticBytes ? 4 : 0);
        // The fixed fields may not be split, and the two extra bytes leave space for one wide
        // character beside them. With runs and a phonetic block that asks for 9 + 2 = 11 bytes.
        if (room() < head + 2)
            bodies << QByteArray();
        QByteArray &first = bodies.last();
        put16(first, quint16(t.text.size()));
        // Kept as an index, not a reference: adding a body may move the list's elements, and
        // appending may move the bytes.
        const qsizetype flagsAt = first.size();
        first.append(char((t.runs ? 0x08 : 0) | (t.phoneticBytes ? 0x04 : 0)));
        if (t.runs)
            put16(first, quint16(t.runs));
        if (t.phoneticBytes)
            put32(first, quint32(t.phoneticBytes));
        qsizetype done = 0;
        bool firstPart = true;
        while (done < t.text.size()) {
            if (!firstPart) {
                bodies << QByteArray(1, '\0'); // its flag byte, set below
            }
            // Tries the most characters that would fit at one byte each; if one of them needs two
            // bytes, the part goes wide and half as many fit. With 11 bytes free and 20 Chinese
            // characters left, narrow is 11, n becomes 5, and the odd byte stays unused.
            const qsizetype narrow = std::min<qsizetype>(t.text.size() - done, room());
            const bool wide = !oneByte(QStringView(t.text).mid(done, narrow));
            const qsizetype n = wide ? std::min<qsizetype>(t.text.size() - done, room() / 2) : narrow;
            // The flag must be set before the characters are appended, since appending can move
            // the buffer this reference points into.
            char &flags = firstPart ? bodies.last()[flagsAt] : bodies.last()[0];
            if (wide)
                flags = char(flags | 0x01);
            putCharacters(bodies.last(), QStringView(t.text).mid(done, n), wide);
            done += n;
            firstPart = false;
        }
        filler(t.runs * 4);
        filler(t.phoneticBytes);
    }
    QByteArray out = xlsRecord(0x00FC, bodies[0]);
    for (int i = 1; i < bodies.size(); ++i)
        out += xlsRecord(0x003C, bodies[i]);
    return out;
}

QByteArray xlsTextCell(int row, int column, quint32 sharedText) {
    QByteArray body = cellHead(row, column);
    put32(body, sharedText);
    return xlsRecord(0x00FD, body);
}

QByteArray xlsNumberCell(int row, int column, double value, quint16 format) {
    QByteArray body;
    put16(body, quint16(row));
    put16(body, quint16(column));
    // Formats added at the start of moreGlobals are numbered from 16, after the sixteen standard
    // ones.
    put16(body, format);
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    put32(body, quint32(bits));
    put32(body, quint32(bits >> 32));
    return xlsRecord(0x0203, body);
}

QByteArray xlsRkCell(int row, int column, qint32 integer) {
    QByteArray body = cellHead(row, column);
    // The low two bits say how to read the value; 0x02 marks a whole number, so 5 is stored as 22.
    // Thirty bits remain for the integer.
    put32(body, quint32(integer) << 2 | 0x02);
    return xlsRecord(0x027E, body);
}

QByteArray xlsWorkbookStream(const QByteArray &sharedTexts, const QList<XlsSheet> &sheets,
                             const QByteArray &moreGlobals) {
    QByteArray globals = bof(0x0005);
    // The cell formats a reader expects: 15 of them for styles, one for cells.
    QByteArray xf(20, '\0');
    for (int i = 0; i < 16; ++i)
        globals += xlsRecord(0x00E0, xf);
    globals += moreGlobals;
    QList<qsizetype> offsetAt;
    for (const XlsSheet &s : sheets) {
        // Four zero bytes hold the place of the sheet's offset, which is unknown until the globals
        // are complete.
        QByteArray body(4, '\0');
        body.append('\0').append('\0');
        const bool wide = !oneByte(s.name);
        body.append(char(s.name.size())).append(char(wide ? 1 : 0));
        putCharacters(body, s.name, wide);
        // Taken before the record is appended; the 4 skips its type and length to reach the
        // placeholder.
        offsetAt << globals.size() + 4;
        globals += xlsRecord(0x0085, body);
    }
    globals += sharedTexts + xlsRecord(0x000A, {});
    QByteArray stream = globals;
    for (int i = 0; i < sheets.size(); ++i) {
        // The stream's size at this moment is where this sheet's first record will start.
        set32(stream, offsetAt[i], quint32(stream.size()));
        QByteArray dimensions;
        put32(dimensions, 0);
        put32(dimensions, quint32(sheets[i].rows));
        put16(dimensions, 0);
        put16(dimensions, 256);
        put16(dimensions, 0);
        stream += bof(0x0010) + xlsRecord(0x0200, dimensions) + sheets[i].cells + xlsRecord(0x000A, {});
    }
    return stream;
}

QByteArray xlsCompoundFile(const QByteArray &streamIn, bool pad) {
    QByteArray stream = streamIn;
    // Below 4,096 bytes a stream must live in the mini stream; padding with zeros lifts it to the
    // limit and into ordinary sectors.
    const bool mini = !pad && stream.size() < 4096;
    if (pad && stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    // Sectors after the header: allocation table, directory, the mini
    // allocation table (for a mini stream), then the data.
    QByteArray data = stream;
    QByteArray miniFat;
    if (mini) {
        // Mini sectors hold 64 bytes. A stream of 100 bytes takes 2 pieces, the table 1, end of
        // chain, and 128 bytes of data.
        const int pieces = int((stream.size() + 63) / 64);
        for (int i = 0; i < pieces; ++i)
            put32(miniFat, i + 1 < pieces ? quint32(i + 1) : kEndOfChain);
        data = stream.leftJustified(qsizetype(pieces) * 64, '\0');
    }
    const int dataSectors = int((data.size() + kSector - 1) / kSector);
    const int miniFatSectors = int((miniFat.size() + kSector - 1) / kSector);
    int fatSectors = 1;
    // The table also has entries for its own sectors and the directory (the + 1), so its size
    // depends on itself. One sector has 128 entries and covers 126 data sectors; with 127 the sum
    // is 129 and a second is needed.
    while (fatSectors * (kSector / 4) < fatSectors + 1 + miniFatSectors + dataSectors)
        ++fatSectors;
    std::vector<quint32> fat(size_t(fatSectors) * (kSector / 4), kFree);
    for (int i = 0; i < fatSectors; ++i)
        fat[i] = kFatSector;
    const quint32 directory = quint32(fatSectors);
    fat[directory] = kEndOfChain;
    const quint32 miniFatStart = directory + 1;
    for (int i = 0; i < miniFatSectors; ++i)
        fat[miniFatStart + i] = i + 1 < miniFatSectors ? miniFatStart + i + 1 : kEndOfChain;
    const quint32 dataStart = miniFatStart + quint32(miniFatSectors);
    for (int i = 0; i < dataSectors; ++i)
        fat[dataStart + i] = i + 1 < dataSectors ? dataStart + i + 1 : kEndOfChain;

    QByteArray header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 3);
    put16(header, 0xFFFE);
    // Sector sizes as powers of two: 2^9 = 512 and 2^6 = 64, matching kSector and the pieces
    // above.
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(10, '\0'));
    put32(header, quint32(fatSectors));
    put32(header, directory);
    put32(header, 0);
    put32(header, 4096);
    put32(header, miniFatSectors ? miniFatStart : kEndOfChain);
    put32(header, quint32(miniFatSectors));
    put32(header, kEndOfChain);
    put32(header, 0);
    // These 109 slots bring the header to 512 bytes, so sector 0 starts right after it. They can
    // name 109 table sectors, enough for 13,952 sectors in all.
    for (int i = 0; i < 109; ++i)
        put32(header, i < fatSectors ? quint32(i) : kFree);

    QByteArray file = header;
    for (quint32 entry : fat)
        put32(file, entry);
    // For a mini stream the root entry locates its container in ordinary sectors, while the
    // Workbook entry starts at mini sector 0 and gives the stream's unrounded size.
    QByteArray dir = directoryEntry(QStringLiteral("Root Entry"), 5, 1, mini ? dataStart : kEndOfChain,
                                    mini ? quint32(data.size()) : 0);
    dir += directoryEntry(QStringLiteral("Workbook"), 2, kFree, mini ? 0 : dataStart, quint32(stream.size()));
    dir = dir.leftJustified(kSector, '\0');
    for (int i = 2; i < 4; ++i) { // unused entries
        set32(dir, i * 128 + 68, kFree);
        set32(dir, i * 128 + 72, kFree);
        set32(dir, i * 128 + 76, kFree);
    }
    file += dir;
    // Filling with 0xff turns the unused entries into kFree.
    file += miniFat.leftJustified(qsizetype(miniFatSectors) * kSector, '\xff');
    file += data.leftJustified(qsizetype(dataSectors) * kSector, '\0');
    return file;
}

QByteArray xlsTextWorkbook(const QList<QList<XlsSharedText>> &rows, int maxBody, bool pad) {
    QList<XlsSharedText> texts;
    QByteArray cells;
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].text.isNull())
                continue;
            // The table's size before the text is added is that text's index, so a skipped null
            // cell uses up no number.
            cells += xlsTextCell(r, c, quint32(texts.size()));
            texts << rows[r][c];
        }
    }
    const QByteArray stream = xlsWorkbookStream(xlsSharedTexts(texts, maxBody),
                                                {{QStringLiteral("Sheet1"), cells, int(rows.size())}});
    return xlsCompoundFile(stream, pad);
}

bool writeXls(const QString &path, const QList<QStringList> &rows) {
    QList<QList<XlsSharedText>> texts;
    for (const QStringList &row : rows) {
        texts << QList<XlsSharedText>();
        for (const QString &cell : row)
            texts.last() << XlsSharedText{cell};
    }
    QFile file(path);
    // The flush brings out a failure to write buffered bytes here, where it can still be returned.
    return file.open(QIODevice::WriteOnly) && file.write(xlsTextWorkbook(texts)) > 0 && file.flush();
}

} // namespace qm::test
