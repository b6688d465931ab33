/*
 * Reads a written workbook back into plain structures for tests, straight from the XML parts in
 * its zip archive. readXlsx takes the numbered sheets one after another and then the style part;
 * entry unpacks a part, and readSheet and readStyles stream through it, picking out the elements
 * they know. A cell keeps only a style index, which XlsxBook resolves through its style, font and
 * border lists, so these must stay in document order.
 */
#include "support/xlsx_sheet.h"

#include <QFile>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

namespace qm::test {

namespace {

// A part that is missing gives an empty array, which readXlsx takes as the end of the sheets.
QByteArray entry(unzFile zip, const char *name) {
    QByteArray data;
    if (unzLocateFile(zip, name, 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return data;
    char buffer[65536];
    int n;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    unzCloseCurrentFile(zip);
    return data;
}

// A cell is gathered in three steps: its start tag gives reference, style and type, the element
// inside gives the value, and its end tag files it in the sheet.
XlsxSheet readSheet(const QByteArray &xml) {
    XlsxSheet sheet;
    QXmlStreamReader r(xml);
    QString ref;
    XlsxCell cell;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto a = r.attributes();
            if (r.name() == u"c") {
                ref = a.value(QLatin1String("r")).toString();
                cell = {};
                cell.style = a.value(QLatin1String("s")).toInt();
                cell.isText =
                    a.value(QLatin1String("t")) == u"inlineStr" || a.value(QLatin1String("t")) == u"str";
            } else if (r.name() == u"t" || r.name() == u"v") {
                cell.value = r.readElementText();
            } else if (r.name() == u"mergeCell") {
                sheet.merged << a.value(QLatin1String("ref")).toString();
            } else if (r.name() == u"col") {
                // One col element can cover a run of columns: min 2 and max 4 give columns 2, 3
                // and 4 the same width and style.
                for (int c = a.value(QLatin1String("min")).toInt();
                     c <= a.value(QLatin1String("max")).toInt(); ++c) {
                    sheet.widths[c] = a.value(QLatin1String("width")).toDouble();
                    sheet.columnStyles[c] = a.value(QLatin1String("style")).toInt();
                }
            } else if (r.name() == u"row") {
                sheet.lastRow = a.value(QLatin1String("r")).toInt();
            }
        } else if (r.isEndElement() && r.name() == u"c") {
            sheet.cells.insert(ref, cell);
        }
    }
    return sheet;
}

void readStyles(const QByteArray &xml, XlsxBook &book) {
    QXmlStreamReader r(xml);
    QString section;
    bool inBorder = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto a = r.attributes();
            const auto name = r.name();
            // cellStyleXfs is followed only to keep its xf elements out: both sections hold xf,
            // but a cell's style index counts those of cellXfs alone.
            if (name == u"fonts" || name == u"borders" || name == u"cellXfs" || name == u"cellStyleXfs")
                section = name.toString();
            else if (name == u"numFmt") {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                book.formatCodes.insert(id, a.value(QLatin1String("formatCode")).toString());
                if (a.value(QLatin1String("formatCode")) == u"@")
                    book.textFormats.append(id);
            } else if (section == u"fonts" && name == u"font")
                book.fonts.append(XlsxFont{});
            else if (section == u"fonts" && name == u"b")
                book.fonts.last().bold = true;
            else if (section == u"fonts" && name == u"sz")
                book.fonts.last().size = a.value(QLatin1String("val")).toDouble();
            else if (section == u"fonts" && name == u"name")
                book.fonts.last().name = a.value(QLatin1String("val")).toString();
            else if (section == u"borders" && name == u"border") {
                // A border set starts as drawing nothing; an element inside it that carries a
                // style attribute turns it on.
                book.borders.append(false);
                inBorder = true;
            } else if (inBorder && a.hasAttribute(QLatin1String("style")))
                book.borders.last() = true;
            else if (section == u"cellXfs" && name == u"xf")
                book.styles.append(XlsxStyle{a.value(QLatin1String("numFmtId")).toInt(),
                                             a.value(QLatin1String("fontId")).toInt(),
                                             a.value(QLatin1String("borderId")).toInt()});
        } else if (r.isEndElement() && r.name() == u"border") {
            inBorder = false;
        }
    }
}

} // namespace

XlsxBook readXlsx(const QString &path) {
    XlsxBook book;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return book;
    // Sheets are numbered from 1 without a gap, so the first number not found ends the list.
    for (int n = 1;; ++n) {
        const QByteArray xml = entry(zip, QByteArray("xl/worksheets/sheet" + QByteArray::number(n) + ".xml"));
        if (xml.isEmpty())
            break;
        book.sheets.append(readSheet(xml));
    }
    readStyles(entry(zip, "xl/styles.xml"), book);
    unzClose(zip);
    return book;
}

} // namespace qm::test
