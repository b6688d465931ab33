/*
 * Turns a template and its variables into pages of positioned items, and draws those pages.
 * layOutReport() runs paginate() once, or several times when the template prints its page count;
 * paginate() walks the elements page by page and keeps a Flow for each, from which fillBox() takes
 * as many lines as fit. The resulting items hold device pixels and share their text layouts, so
 * paintPage() only draws and has to be given a painter on a device of the same resolution.
 * charactersOutsideBmp() goes over the finished pages again to tell which font draws the
 * characters that the PDF repair needs.
 */
#include "report/pdf_text_repair.h"
#include "report/prepared_report.h"
#include "report/report_template.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <map>

namespace qm {

// The pointers lead into items, so they hold only while the page is neither changed nor destroyed.
std::vector<const PlacedText *> PreparedPage::texts() const {
    std::vector<const PlacedText *> out;
    for (const PlacedItem &item : items) {
        if (const auto *t = std::get_if<PlacedText>(&item))
            out.push_back(t);
    }
    return out;
}

// An element that is shown with an empty text gives an empty string, not nothing.
std::optional<QString> PreparedPage::textOf(int element) const {
    for (const PlacedText *t : texts()) {
        if (t->element == element)
            return t->text;
    }
    return std::nullopt;
}

namespace {

// Millimetres on the template to pixels on the device, margins included.
class Scale {
  public:
    Scale(const ReportTemplate &t, const QPaintDevice &device)
        : x_(device.logicalDpiX() / 25.4), y_(device.logicalDpiY() / 25.4), left_(t.page.margins.left()),
          top_(t.page.margins.top()) {}
    // With a left margin of 10 mm, x = 15.4 mm lies 25.4 mm from the paper's edge, which is 1200
    // pixels at 1200 dpi.
    QPointF point(QPointF mm) const { return {(left_ + mm.x()) * x_, (top_ + mm.y()) * y_}; }
    QRectF rect(const QRectF &mm) const {
        return {point(mm.topLeft()), QSizeF(mm.width() * x_, mm.height() * y_)};
    }
    // A stroke has one width for all directions; the horizontal resolution decides it.
    qreal length(qreal mm) const { return mm * x_; }

  private:
    qreal x_, y_, left_, top_;
};

QPen penFor(const Scale &scale, const Stroke &stroke) {
    // Without this, the minimum below would turn a width of 0 into a line one pixel wide.
    if (stroke.width <= 0)
        return Qt::NoPen;
    // Hairlines would vanish on a 1200 dpi device; keep at least one pixel.
    QPen pen(stroke.color, std::max<qreal>(scale.length(stroke.width), 1.0), stroke.style);
    // QPen's default square cap would lengthen a line by half the pen's width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// page counts from 0 and is printed from 1. A variable that was never set leaves nothing in its
// place.
QString expand(const TextParts &parts, const QHash<QString, QString> &variables, int page, int pageCount) {
    QString out;
    for (const TextPart &p : parts) {
        switch (p.kind) {
        case TextPart::Literal:
            out += p.text;
            break;
        case TextPart::Variable:
            out += variables.value(p.text);
            break;
        case TextPart::PageNumber:
            out += QString::number(page + 1);
            break;
        case TextPart::PageCount:
            out += QString::number(pageCount);
            break;
        }
    }
    return out;
}

QStringList paragraphsOf(QString text) {
    // Texts from Windows edit boxes and rich text carry other kinds of breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Has to follow the replacement of "\r\n"; the other way round each such pair would become two
    // breaks.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    // An empty text gives one empty paragraph, not an empty list.
    return text.split(QLatin1Char('\n'));
}

QFont fontFor(const TextStyle &style) {
    QFont font;
    QStringList families = style.families;
    // The template's families stay in front and the fallbacks follow without repeats.
    // charactersOutsideBmp() goes through the same list in the same order to find the font that
    // draws a character.
    for (const QString &f : fallbackFontFamilies()) {
        if (!families.contains(f))
            families << f;
    }
    font.setFamilies(families);
    font.setPointSizeF(style.pointSize);
    font.setWeight(QFont::Weight(style.weight));
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    return font;
}

// Where a text stands: the next paragraph and the offset in it still to print.
struct Cursor {
    int paragraph = 0;
    qsizetype offset = 0;
};

// A text element across pages: it repeats on each page it is shown on until it
// once overflows; from then on it flows page by page until it is used up.
// The paragraph being printed keeps one layout across all its pages, so a
// long text is shaped and broken into lines once, not once per page.
struct Flow {
    QStringList paragraphs;
    Cursor cursor;
    std::shared_ptr<QTextLayout> open; // the cursor's paragraph, lines created so far
    int nextLine = 0;                  // the first line of open not yet placed
    bool flowing = false;
    bool finished = false;

    // Only the flow lets go of the layout here; pages that placed lines of it share its ownership
    // and keep it alive for painting.
    void closeParagraph() {
        if (open)
            open->endLayout();
        open.reset();
        nextLine = 0;
    }
    // Leaves flowing and finished as they are; paginate() calls it only for an element that is not
    // flowing.
    void restart(QStringList text) {
        closeParagraph();
        paragraphs = std::move(text);
        cursor = {};
    }
};

// Empty paragraphs at the end do not call for another page, but a leftover space does. For "a\n\n"
// with the cursor past "a" the rest is blank.
bool restIsBlank(const QStringList &paragraphs, const Cursor &c) {
    if (c.paragraph >= paragraphs.size())
        return true;
    if (!paragraphs[c.paragraph].mid(c.offset).isEmpty())
        return false;
    for (int i = c.paragraph + 1; i < paragraphs.size(); ++i) {
        if (!paragraphs[i].isEmpty())
            return false;
    }
    return true;
}

// The next line of the open paragraph at the box's width: the one that did
// not fit the previous box, or a new one; invalid when the paragraph is done.
QTextLine nextLineOf(Flow &flow, qreal width) {
    QTextLayout &layout = *flow.open;
    QTextLine line = flow.nextLine < layout.lineCount() ? layout.lineAt(flow.nextLine) : layout.createLine();
    // A line held over from the last box gets its width again and is broken anew, since nextBox
    // may be wider or narrower than the first box.
    if (line.isValid())
        line.setLineWidth(width);
    return line;
}

// Fills one box from the flow's cursor on and moves the cursor past what
// fitted. At least one line is always placed, so a box a little lower than a
// line still moves on.
PlacedText fillBox(int element, const TextElement &t, Flow &flow, const QRectF &box,
                   const QPaintDevice &device) {
    PlacedText placed;
    placed.element = element;
    placed.box = box;
    placed.color = t.style.color;
    const QFont font = fontFor(t.style);
    QTextOption option(t.style.alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(t.style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);

    qreal y = 0;
    qreal usedHeight = 0;
    bool full = false;
    QStringList pieces;
    Cursor &cursor = flow.cursor;
    while (!full && cursor.paragraph < flow.paragraphs.size()) {
        const QString &text = flow.paragraphs[cursor.paragraph];
        if (!flow.open) {
            // The device gives the font its resolution, so the line heights below are in the same
            // pixels as the box.
            flow.open = std::make_shared<QTextLayout>(text, font, &device);
            flow.open->setTextOption(option);
            // Keeps the shaped glyphs after endLayout(), so that painting need not shape the text
            // again.
            flow.open->setCacheEnabled(true);
            flow.open->beginLayout();
            flow.nextLine = 0;
        }
        // When a paragraph continues from the page before, this is the line held over there rather
        // than 0.
        const int firstLine = flow.nextLine;
        int lines = 0;
        for (QTextLine line = nextLineOf(flow, box.width()); line.isValid();
             line = nextLineOf(flow, box.width())) {
            const bool placedSome = !placed.paragraphs.empty() || lines > 0;
            // The half pixel absorbs rounding. In a box 100 pixels high, with lines of 30 and a
            // spacing of 1.2, lines start at 0 and 36; a third at 72 would end at 102, so it is
            // held over and nextLine stays on it.
            if (placedSome && y + line.height() > box.height() + 0.5) {
                full = true;
                break;
            }
            line.setPosition(QPointF(0, y));
            // Leaves out the extra spacing after the last line, which would otherwise push centred
            // and bottom-aligned text up. The two lines of 30 above use 66 pixels, not 72.
            usedHeight = y + line.height();
            y += line.height() * t.style.lineSpacing;
            ++lines;
            ++flow.nextLine;
        }
        const qsizetype start = cursor.offset;
        // When the box is full, nextLine is the line that was created but not placed, and its
        // start is where the next page's text begins.
        const qsizetype end = full ? flow.open->lineAt(flow.nextLine).textStart() : text.size();
        // A paragraph whose first line already fails to fit adds nothing here; its layout stays
        // open for the next box.
        if (lines > 0) {
            placed.paragraphs.push_back({flow.open, firstLine, lines});
            pieces << text.mid(start, end - start);
        }
        if (full) {
            cursor.offset = end;
        } else {
            flow.closeParagraph();
            ++cursor.paragraph;
            cursor.offset = 0;
        }
    }
    placed.text = pieces.join(QLatin1Char('\n'));

    qreal shift = 0;
    // Text taller than its box has no spare height and starts at the top whatever its alignment.
    // With 66 of 100 pixels used, centred text moves down 17 and bottom-aligned text 34.
    const qreal spare = std::max<qreal>(box.height() - usedHeight, 0);
    if (t.style.alignment & Qt::AlignVCenter)
        shift = spare / 2;
    else if (t.style.alignment & Qt::AlignBottom)
        shift = spare;
    placed.origin = box.topLeft() + QPointF(0, shift);
    return placed;
}

bool shownOn(PageRule rule, int page) {
    switch (rule) {
    case PageRule::All:
        return true;
    case PageRule::First:
        return page == 0;
    case PageRule::Following:
        return page > 0;
    }
    return false;
}

// Makes one complete pass with pageCount as the value to print for the number of pages. There is
// at least one page, and another follows only while some text has more to print; an element meant
// for following pages does not bring one about by itself.
std::vector<PreparedPage> paginate(const ReportTemplate &report, const QHash<QString, QString> &variables,
                                   const QPaintDevice &device, int pageCount) {
    const Scale scale(report, device);
    std::vector<Flow> flows(report.elements.size());
    std::map<QString, QImage> images;
    std::vector<PreparedPage> pages;
    for (int page = 0;; ++page) {
        PreparedPage &out = pages.emplace_back();
        bool more = false;
        for (int i = 0; i < int(report.elements.size()); ++i) {
            const ReportElement &e = report.elements[i];
            Flow &flow = flows[i];
            if (const auto *t = std::get_if<TextElement>(&e.item)) {
                if (flow.finished)
                    continue;
                // Once a text has overflowed, its page rule no longer counts: one for the first
                // page only still continues on the second.
                const bool continuing = flow.flowing;
                if (!continuing) {
                    if (!shownOn(e.pages, page))
                        continue;
                    // The text is expanded again for each page it repeats on, so its page number
                    // moves along. Text that flows is not expanded again and keeps the number of
                    // the page it began on.
                    flow.restart(paragraphsOf(expand(t->parts, variables, page, pageCount)));
                }
                const QRectF box = scale.rect(continuing && t->nextBox ? *t->nextBox : t->box);
                out.items.push_back(fillBox(i, *t, flow, box, device));
                if (!restIsBlank(flow.paragraphs, flow.cursor)) {
                    flow.flowing = true;
                    more = true;
                } else {
                    // The box may have filled up just before trailing empty paragraphs, leaving a
                    // layout open that nothing will continue.
                    flow.closeParagraph();
                    // Text that never overflowed stays unfinished and is repeated on the next
                    // page; text that did has now been printed once in full and is skipped from
                    // here on.
                    flow.finished = flow.flowing;
                }
                continue;
            }
            if (!shownOn(e.pages, page))
                continue;
            if (const auto *l = std::get_if<LineElement>(&e.item)) {
                out.items.push_back(
                    PlacedLine{QLineF(scale.point(l->from), scale.point(l->to)), penFor(scale, l->stroke)});
            } else if (const auto *r = std::get_if<RectElement>(&e.item)) {
                out.items.push_back(PlacedRect{scale.rect(r->box), penFor(scale, r->stroke),
                                               r->fill.isValid() ? QBrush(r->fill) : QBrush(Qt::NoBrush)});
            } else if (const auto *img = std::get_if<ImageElement>(&e.item)) {
                // Each path is read once per pass. An image that failed to load is kept as a null
                // one, so it is not tried again on every page.
                auto it = images.find(img->path);
                if (it == images.end())
                    it = images.emplace(img->path, QImage(img->path)).first;
                // A missing logo leaves its place blank rather than stopping the print.
                if (it->second.isNull())
                    continue;
                QRectF box = scale.rect(img->box);
                if (img->keepAspect) {
                    QSizeF size = it->second.size();
                    // Fits the image inside the box and centres it: 200 by 100 in a box of 300 by
                    // 300 becomes 300 by 150, starting 75 pixels down.
                    size.scale(box.size(), Qt::KeepAspectRatio);
                    box = QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
                }
                out.items.push_back(PlacedImage{box, it->second});
            }
        }
        if (!more)
            break;
    }
    return pages;
}

} // namespace

PreparedReport layOutReport(const ReportTemplate &report, const QHash<QString, QString> &variables,
                            const QPaintDevice &device) {
    PreparedReport prepared;
    prepared.pages = paginate(report, variables, device, 1);
    // "{#pages}" is known only after a first pass; the count rarely changes the
    // flow, but go round again until it settles.
    for (int round = 0; report.usesPageCount && round < 3; ++round) {
        // Each round prints the count that the round before produced. If a pass printing 1 makes
        // 10 pages, the next prints 10; if that makes 10 again it is settled, if it makes 11
        // another round prints 11. The limit ends a layout that keeps switching, and the last pass
        // is kept.
        const int count = int(prepared.pages.size());
        auto again = paginate(report, variables, device, count);
        const bool settled = int(again.size()) == count;
        prepared.pages = std::move(again);
        if (settled)
            break;
    }
    return prepared;
}

QList<FontCharacters> charactersOutsideBmp(const ReportTemplate &report, const PreparedReport &prepared) {
    QList<FontCharacters> fonts;
    std::map<QString, QRawFont> faces; // by family, weight and slant
    // Hands out references into faces, which stay valid because a std::map does not move its
    // entries on insertion. A family that is not installed is stored as an invalid font, so it too
    // is looked up only once.
    const auto face = [&faces](QFont font, const QString &family) -> const QRawFont & {
        const QString key = family + QLatin1Char('/') + QString::number(font.weight()) +
                            (font.italic() ? QStringLiteral("/i") : QString());
        auto it = faces.find(key);
        if (it == faces.end()) {
            font.setFamilies({family});
            QRawFont raw = QRawFont::fromFont(font);
            // A family that is not installed gives some other face: not this one.
            if (raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
                raw = QRawFont();
            it = faces.emplace(key, raw).first;
        }
        return it->second;
    };
    for (const PreparedPage &page : prepared.pages) {
        for (const PlacedText *t : page.texts()) {
            // The index was set during layout, so report has to be the template that prepared was
            // made from.
            const auto *element = std::get_if<TextElement>(&report.elements[size_t(t->element)].item);
            if (!element)
                continue;
            const QFont font = fontFor(element->style);
            // toUcs4() joins surrogate pairs, so a character such as 𠀾 arrives as one value above
            // U+FFFF instead of two halves.
            for (const char32_t c : t->text.toUcs4()) {
                if (c < 0x10000)
                    continue;
                // The first family that has it is the one Qt draws it with.
                for (const QString &family : font.families()) {
                    const QRawFont &raw = face(font, family);
                    if (!raw.isValid() || !raw.supportsCharacter(c))
                        continue;
                    const QString name = postscriptNameOf(raw.fontTable("name"));
                    // Texts in different sizes or families end up in one entry when their face has
                    // the same PostScript name.
                    auto f = std::find_if(fonts.begin(), fonts.end(),
                                          [&](const FontCharacters &x) { return x.postscriptName == name; });
                    if (f == fonts.end())
                        f = fonts.insert(fonts.end(), FontCharacters{name, {}});
                    // A character is listed once per font, at its first appearance;
                    // repairPdfText() is given them in that order.
                    if (!f->characters.contains(c))
                        f->characters << c;
                    break;
                }
            }
        }
    }
    return fonts;
}

void paintPage(QPainter &painter, const PreparedPage &page) {
    for (const PlacedItem &item : page.items) {
        if (const auto *t = std::get_if<PlacedText>(&item)) {
            painter.setPen(t->color);
            for (const PlacedParagraph &p : t->paragraphs) {
                // Draws only this page's share of a layout that other pages may also use. Each
                // line's position was set relative to the origin of the page it was placed on.
                for (int i = p.firstLine; i < p.firstLine + p.lineCount; ++i)
                    p.layout->lineAt(i).draw(&painter, t->origin);
            }
        } else if (const auto *l = std::get_if<PlacedLine>(&item)) {
            painter.setPen(l->pen);
            painter.drawLine(l->line);
        } else if (const auto *r = std::get_if<PlacedRect>(&item)) {
            painter.setPen(r->pen);
            painter.setBrush(r->fill);
            painter.drawRect(r->box);
            // Takes the fill away again so that it does not carry over to whatever is painted
            // next.
            painter.setBrush(Qt::NoBrush);
        } else if (const auto *img = std::get_if<PlacedImage>(&item)) {
            painter.drawImage(img->box, img->image);
        }
    }
}

} // namespace qm
