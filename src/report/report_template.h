#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace qm {

// A piece of text as written in a template: literal text or a {variable}.
struct TextPart {
    enum Kind { Literal, Variable, PageNumber, PageCount };
    Kind kind = Literal;
    QString text; // the literal text, or the variable's name
};
using TextParts = std::vector<TextPart>;

// Which pages an element is drawn on. A text that overflows its box always
// continues on the following pages, whatever its rule says.
enum class PageRule { All, First, Following };

struct TextStyle {
    QStringList families;
    qreal pointSize = 10;
    int weight = 400; // QFont::Weight scale
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;
    qreal lineSpacing = 1.0; // multiple of the font's own line height
    QColor color = Qt::black;
};

// All positions and sizes are millimetres from the top-left corner of the
// area inside the page margins.
struct TextElement {
    QRectF box;
    std::optional<QRectF> nextBox; // where the text goes on continuation pages
    TextStyle style;
    TextParts parts;
};

// How a line or a rectangle's border is drawn.
struct Stroke {
    qreal width = 0.3; // mm; 0 draws nothing
    Qt::PenStyle style = Qt::SolidLine;
    QColor color = Qt::black;
};

struct LineElement {
    QPointF from;
    QPointF to;
    Stroke stroke;
};

struct RectElement {
    QRectF box;
    Stroke stroke;
    QColor fill; // invalid: not filled
};

struct ImageElement {
    QRectF box;
    QString path; // absolute, resolved against the template's folder
    bool keepAspect = true;
};

struct ReportElement {
    int line = 0; // where its section starts in the file
    PageRule pages = PageRule::All;
    std::variant<TextElement, LineElement, RectElement, ImageElement> item;
};

struct PageSetup {
    QPageSize size{QPageSize::A5};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10};
};

struct ReportTemplate {
    QString fileName;
    PageSetup page;
    std::vector<ReportElement> elements;
    bool usesPageCount = false;

    QPageLayout pageLayout() const;
};

// What went wrong reading a template, with the place where it was found.
struct TemplateError {
    QString fileName;
    int line = 0; // 0 when the file as a whole could not be read
    QString reason;

    bool isNull() const { return reason.isEmpty(); }
    // The sentence shown to the user, naming the file and the line.
    QString message() const;
};

// The fonts tried in turn when a template names none, or names one that is not
// installed: the CJK fonts that the program is set up with.
QStringList fallbackFontFamilies();

// The largest template file read; the shipped one is a few kilobytes.
inline constexpr qsizetype kMaxTemplateBytes = 1024 * 1024;

// Reads a template in the project's plain-text format (see Report/README.md).
// Returns nothing and fills *error when the text is not a valid template.
std::optional<ReportTemplate> parseTemplate(const QString &text, const QString &fileName,
                                            const QString &baseDir, TemplateError *error);
// Refuses a file that is not a regular file or is larger than kMaxTemplateBytes.
std::optional<ReportTemplate> loadTemplate(const QString &path, TemplateError *error);

// Splits "{name}" placeholders out of a text; "{{" and "}}" stand for braces.
// On failure gives nothing and a reason.
std::optional<TextParts> parsePlaceholders(const QString &text, QString *reason);

} // namespace qm
