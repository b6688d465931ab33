#pragma once

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPaintDevice;
class QPainter;
class QTextLayout;

namespace qm {

struct ReportTemplate;

// Positions below are in the device's pixels, from the paper's corner.

// One paragraph's lines that fall on this page, already positioned. A long
// paragraph is laid out once and its layout shared by every page it spans.
struct PlacedParagraph {
    std::shared_ptr<QTextLayout> layout;
    int firstLine = 0;
    int lineCount = 0;
};

struct PlacedText {
    int element = -1; // index into the template's elements
    QString text;     // what of the element's text is on this page
    QRectF box;
    QPointF origin; // top-left of the first line, after vertical alignment
    QColor color;
    std::vector<PlacedParagraph> paragraphs;
};

struct PlacedLine {
    QLineF line;
    QPen pen;
};

struct PlacedRect {
    QRectF box;
    QPen pen;
    QBrush fill;
};

struct PlacedImage {
    QRectF box;
    QImage image;
};

using PlacedItem = std::variant<PlacedText, PlacedLine, PlacedRect, PlacedImage>;

struct PreparedPage {
    std::vector<PlacedItem> items; // in the template's order, so later ones paint over earlier ones

    std::vector<const PlacedText *> texts() const;
    // The text of one element on this page; nothing when it is not on this page.
    std::optional<QString> textOf(int element) const;
};

struct PreparedReport {
    std::vector<PreparedPage> pages;
};

// Lays the template out for the device's resolution, filling in the variables.
// A text that does not fit its box continues on as many further pages as it needs.
PreparedReport layOutReport(const ReportTemplate &report, const QHash<QString, QString> &variables,
                            const QPaintDevice &device);

void paintPage(QPainter &painter, const PreparedPage &page);

struct FontCharacters;
// The characters beyond U+FFFF on the pages, by the font that draws them, in
// the order they are first drawn (see pdf_text_repair.h).
QList<FontCharacters> charactersOutsideBmp(const ReportTemplate &report, const PreparedReport &prepared);

} // namespace qm
