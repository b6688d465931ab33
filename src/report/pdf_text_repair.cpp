/*
 * Makes characters that a finished PDF draws but does not name extractable again, by adding them
 * to the fonts' ToUnicode maps. repairPdfText picks out the Type0 fonts by PostScript name, and
 * repairFont compares the glyphs in each embedded font file with those its map covers and pairs
 * the leftovers with the caller's characters. The new maps are appended as an incremental update,
 * so the existing bytes stay as they were and the old cross-reference table remains in use. Where
 * a font or the trailer cannot be followed with certainty, it is left alone. postscriptNameOf
 * reads the name from a font's name table in the form the matching compares against.
 */
#include "report/pdf_text_repair.h"

#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <map>
#include <optional>

namespace qm {

namespace {

// The text of object n ("n 0 obj … endobj"), the last one in the file.
std::optional<QByteArray> objectText(const QByteArray &pdf, int n) {
    // The leading newline keeps object 2 from being found inside "12 0 obj".
    const QByteArray head = '\n' + QByteArray::number(n) + " 0 obj";
    const qsizetype at = pdf.lastIndexOf(head);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = pdf.indexOf("endobj", at);
    if (end < 0)
        return std::nullopt;
    return pdf.mid(at + head.size(), end - at - head.size());
}

// Gives the object number that follows key, as in "/ToUnicode 14 0 R" giving 14. Only generation 0
// is matched, like the header objectText looks for.
std::optional<int> reference(const QByteArray &object, const char *key) {
    const QRegularExpression re(QString::fromLatin1(key) + QStringLiteral("\\s+(\\d+)\\s+0\\s+R"));
    const auto m = re.match(QString::fromLatin1(object));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

// The stream's raw bytes, still compressed if they were stored so. Empty when either keyword is
// missing.
QByteArray streamOf(const QByteArray &object) {
    qsizetype start = object.indexOf("stream");
    const qsizetype end = object.lastIndexOf("endstream");
    if (start < 0 || end < start)
        return {};
    start += 6;
    // The line end after the keyword, CR LF or a lone LF, is not part of the data.
    if (object.mid(start, 2) == "\r\n")
        start += 2;
    else if (start < object.size() && object[start] == '\n')
        ++start;
    return object.mid(start, end - start);
}

// A Flate stream through Qt's own zlib: qUncompress wants the size ahead,
// and grows its buffer when the guess is short.
QByteArray inflate(const QByteArray &deflated) {
    QByteArray framed(4, '\0');
    // The size is a big-endian guess of four times the input, capped at 64 MiB: 1000 compressed
    // bytes announce 4000.
    qToBigEndian<quint32>(quint32(std::min<qsizetype>(deflated.size() * 4, 64 << 20)), framed.data());
    return qUncompress(framed + deflated);
}

// The glyph count of a TrueType font file (its maxp table).
int glyphCount(const QByteArray &font) {
    // The header takes 12 bytes and each table entry 16: the tag, a checksum, then the offset at
    // byte 8. A result of 0 leaves repairFont with no unmapped glyphs, so it gives up on the font.
    if (font.size() < 12)
        return 0;
    const auto *bytes = reinterpret_cast<const uchar *>(font.constData());
    const int tables = qFromBigEndian<quint16>(bytes + 4);
    for (int i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const uchar *entry = bytes + 12 + 16 * i;
        if (QByteArray(reinterpret_cast<const char *>(entry), 4) != "maxp")
            continue;
        const quint32 offset = qFromBigEndian<quint32>(entry + 8);
        if (qsizetype(offset) + 6 > font.size())
            return 0;
        return qFromBigEndian<quint16>(bytes + offset + 4);
    }
    return 0;
}

// The glyphs a ToUnicode map already names ("<a> <b> …" ranges and "<a> …" chars).
QSet<int> mappedGlyphs(const QByteArray &cmap) {
    QSet<int> mapped;
    // The third bracket tells a range from a codespace line, which has just two codes. "<0001>
    // <0005> <0041>" marks glyphs 1 to 5 as mapped.
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]{4})>\\s*<([0-9A-Fa-f]{4})>\\s*[<\\[]"));
    static const QRegularExpression single(QStringLiteral("^\\s*<([0-9A-Fa-f]{4})>\\s*<[0-9A-Fa-f]+>\\s*$"));
    const QString text = QString::fromLatin1(cmap);
    // Lines are read by the block they stand in, so a pair counts as a single character only
    // between beginbfchar and endbfchar.
    bool inChars = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("beginbfchar")))
            inChars = true;
        else if (line.contains(QLatin1String("endbfchar")))
            inChars = false;
        if (const auto m = range.match(line); m.hasMatch() && !inChars) {
            for (int g = m.captured(1).toInt(nullptr, 16); g <= m.captured(2).toInt(nullptr, 16); ++g)
                mapped.insert(g);
        } else if (const auto s = single.match(line); s.hasMatch() && inChars) {
            mapped.insert(s.captured(1).toInt(nullptr, 16));
        }
    }
    return mapped;
}

// The surrogate pair for a character above U+FFFF, as eight hex digits: U+20000 becomes D840DC00.
QByteArray utf16Hex(char32_t c) {
    const char16_t units[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
    return QByteArray::number(units[0], 16).toUpper() + QByteArray::number(units[1], 16).toUpper();
}

struct Trailer {
    qsizetype startxref = -1;
    int size = 0;
    QByteArray root, info;
};

// Reads the closing trailer from the last 2048 bytes. It needs the literal trailer keyword, a
// positive /Size and a /Root, while /Info may be absent and then stays empty.
std::optional<Trailer> trailerOf(const QByteArray &pdf) {
    static const QRegularExpression startxref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const qsizetype tail = std::max<qsizetype>(0, pdf.size() - 2048);
    const QString end = QString::fromLatin1(pdf.mid(tail));
    const auto m = startxref.match(end);
    const qsizetype trailer = end.lastIndexOf(QLatin1String("trailer"));
    if (!m.hasMatch() || trailer < 0)
        return std::nullopt;
    const QString dict = end.mid(trailer);
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    static const QRegularExpression info(QStringLiteral("/Info\\s+(\\d+\\s+\\d+\\s+R)"));
    Trailer t;
    t.startxref = m.captured(1).toLongLong();
    t.size = size.match(dict).captured(1).toInt();
    t.root = root.match(dict).captured(1).toLatin1();
    t.info = info.match(dict).captured(1).toLatin1();
    if (t.size <= 0 || t.root.isEmpty())
        return std::nullopt;
    return t;
}

// The ToUnicode map of the Type0 font named name, with what it lacks added.
struct Replacement {
    // The number of the ToUnicode stream object, not of the font that refers to it.
    int object = 0;
    QByteArray cmap;
};

std::optional<Replacement> repairFont(const QByteArray &pdf, const QByteArray &fontObject,
                                      const QList<char32_t> &characters) {
    const auto toUnicode = reference(fontObject, "/ToUnicode");
    static const QRegularExpression descendant(QStringLiteral("/DescendantFonts\\s*\\[\\s*(\\d+)\\s+0\\s+R"));
    const auto d = descendant.match(QString::fromLatin1(fontObject));
    if (!toUnicode || !d.hasMatch())
        return std::nullopt;
    // Follows the chain from descendant font to descriptor to embedded TrueType file; a missing
    // link empties every later step and ends in the check below.
    const auto cidFont = objectText(pdf, d.captured(1).toInt());
    const auto descriptorRef = cidFont ? reference(*cidFont, "/FontDescriptor") : std::nullopt;
    const auto descriptor = descriptorRef ? objectText(pdf, *descriptorRef) : std::nullopt;
    const auto fileRef = descriptor ? reference(*descriptor, "/FontFile2") : std::nullopt;
    const auto file = fileRef ? objectText(pdf, *fileRef) : std::nullopt;
    const auto cmapObject = objectText(pdf, *toUnicode);
    if (!file || !cmapObject)
        return std::nullopt;
    QByteArray fontFile = streamOf(*file);
    if (file->contains("/FlateDecode"))
        fontFile = inflate(fontFile);
    const QByteArray cmap = streamOf(*cmapObject);
    const QSet<int> mapped = mappedGlyphs(cmap);
    // Glyph 0 is the missing-glyph box; the others are numbered in the order
    // they were first drawn, so the unmapped ones follow the characters' order.
    QList<int> unmapped;
    for (int g = 1; g < glyphCount(fontFile); ++g) {
        if (!mapped.contains(g))
            unmapped << g;
    }
    // The pairing is by position alone, so the counts must agree exactly. With 6 glyphs and 1, 2
    // and 4 mapped, glyphs 3 and 5 remain and precisely two characters must have been given; any
    // other number could name the wrong glyphs.
    if (unmapped.size() != characters.size() || unmapped.isEmpty())
        return std::nullopt;
    QByteArray chars = QByteArray::number(unmapped.size()) + " beginbfchar\n";
    for (qsizetype i = 0; i < unmapped.size(); ++i)
        chars += '<' + QByteArray::number(unmapped[i], 16).rightJustified(4, '0').toUpper() + "> <" +
                 utf16Hex(characters[i]) + ">\n";
    chars += "endbfchar\n";
    // The added block has to stand before endcmap. The map is searched as stored, without
    // inflating, so one where the word cannot be found is left unchanged.
    const qsizetype end = cmap.indexOf("endcmap");
    if (end < 0)
        return std::nullopt;
    return Replacement{*toUnicode, cmap.left(end) + chars + cmap.mid(end)};
}

} // namespace

// Takes the first usable record with name ID 6. The table has a 6-byte header, then 12-byte
// records whose string offsets count from the storage area given in the header.
QString postscriptNameOf(const QByteArray &table) {
    if (table.size() < 6)
        return {};
    const auto *bytes = reinterpret_cast<const uchar *>(table.constData());
    const int count = qFromBigEndian<quint16>(bytes + 2);
    const int strings = qFromBigEndian<quint16>(bytes + 4);
    for (int i = 0; i < count && 6 + 12 * (i + 1) <= table.size(); ++i) {
        const uchar *r = bytes + 6 + 12 * i;
        const int platform = qFromBigEndian<quint16>(r);
        const int nameId = qFromBigEndian<quint16>(r + 6);
        const int length = qFromBigEndian<quint16>(r + 8);
        const int offset = strings + qFromBigEndian<quint16>(r + 10);
        if (nameId != 6 || offset + length > table.size())
            continue;
        const QByteArray raw = table.mid(offset, length);
        // Platform 1 stores one byte per character; the others are read as big-endian UTF-16.
        if (platform == 1)
            return QString::fromLatin1(raw);
        QString name;
        for (qsizetype k = 0; k + 1 < raw.size(); k += 2)
            name += QChar(char16_t((uchar(raw[k]) << 8) | uchar(raw[k + 1])));
        return name;
    }
    return {};
}

QByteArray repairPdfText(const QByteArray &pdf, const QList<FontCharacters> &fonts) {
    if (fonts.isEmpty())
        return pdf;
    const auto trailer = trailerOf(pdf);
    if (!trailer)
        return pdf;
    std::map<int, QByteArray> replaced;
    // The match depends on the dictionary's keys coming in just this order.
    static const QRegularExpression type0(QStringLiteral(
        "\\n(\\d+) 0 obj\\s*<<\\s*/Type\\s*/Font\\s*/Subtype\\s*/Type0\\s*/BaseFont\\s*/([^\\s/]+)"));
    const QString text = QString::fromLatin1(pdf);
    for (auto it = type0.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QString base = m.captured(2);
        // A subset's name has six letters and a plus sign in front, so "ABCDEF+Song" is compared
        // as "Song".
        if (base.size() > 7 && base[6] == QLatin1Char('+'))
            base = base.mid(7); // a subset's tag
        for (const FontCharacters &f : fonts) {
            if (f.postscriptName != base)
                continue;
            const auto object = objectText(pdf, m.captured(1).toInt());
            if (const auto r = object ? repairFont(pdf, *object, f.characters) : std::nullopt)
                replaced[r->object] = r->cmap;
        }
    }
    if (replaced.empty())
        return pdf;
    QByteArray out = pdf;
    // The first appended object must begin on its own line, and this has to happen before any
    // offset is taken.
    if (!out.endsWith('\n'))
        out += '\n';
    std::map<int, qsizetype> offsets;
    for (const auto &[object, cmap] : replaced) {
        // The offset is taken before the object is written, so it points at its number. Reusing
        // the old number lets the font's existing reference reach the new map.
        offsets[object] = out.size();
        out += QByteArray::number(object) + " 0 obj\n<< /Length " + QByteArray::number(cmap.size()) +
               " >>\nstream\n" + cmap + "\nendstream\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n";
    // Each object gets a subsection of its own, with the fixed 20-byte entry the format demands:
    // offset 5321 is written as 0000005321.
    for (const auto &[object, offset] : offsets)
        out += QByteArray::number(object) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') +
               " 00000 n \n";
    // /Size stays the same because no new object numbers are introduced.
    out += "trailer\n<< /Size " + QByteArray::number(trailer->size) + " /Root " + trailer->root;
    if (!trailer->info.isEmpty())
        out += " /Info " + trailer->info;
    // /Prev leads to the earlier table, through which readers find all the objects not replaced
    // here.
    out += " /Prev " + QByteArray::number(trailer->startxref) + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace qm
