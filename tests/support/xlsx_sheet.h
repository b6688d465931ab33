#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm::test {

// What a test needs to see of a written workbook: the cells of each sheet
// with their style, the merged ranges, column widths and the styles.
struct XlsxCell {
    QString value;
    bool isText = false;
    int style = 0;
};

struct XlsxFont {
    QString name;
    double size = 0;
    bool bold = false;
};

struct XlsxStyle {
    int numFmt = 0;
    int font = 0;
    int border = 0;
};

struct XlsxSheet {
    QHash<QString, XlsxCell> cells; // by reference, "A1"
    QStringList merged;
    QHash<int, double> widths; // by 1-based column
    QHash<int, int> columnStyles;
    int lastRow = 0;
};

struct XlsxBook {
    QList<XlsxSheet> sheets;
    QList<XlsxFont> fonts;
    QList<XlsxStyle> styles;
    QList<bool> borders;        // whether each border set draws lines
    QList<int> textFormats{49}; // number formats that keep values as text ("@")
    QHash<int, QString> formatCodes{{0, QStringLiteral("General")}, {2, QStringLiteral("0.00")}};

    const XlsxFont &fontOf(const XlsxCell &cell) const { return fonts.at(styles.at(cell.style).font); }
    bool bordered(const XlsxCell &cell) const { return borders.at(styles.at(cell.style).border); }
    bool textFormat(const XlsxCell &cell) const { return textFormats.contains(styles.at(cell.style).numFmt); }
    QString formatCode(const XlsxCell &cell) const { return formatCodes.value(styles.at(cell.style).numFmt); }
};

// Reads the workbook; an empty book when the file is not one.
XlsxBook readXlsx(const QString &path);

} // namespace qm::test
