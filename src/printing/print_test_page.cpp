/*
 * Builds a one-page report template for measuring how far a printer is off. The page takes the
 * paper size and orientation of the current template but no margins, so element positions are
 * millimetres from the paper's corner. Field boxes, crosses, rulers and three lines of
 * instructions are appended in turn to one element list, all through the same small line and label
 * helpers.
 */
#include "printing/print_test_page.h"

#include <QStringList>

namespace qm {

namespace {

ReportElement line(QPointF from, QPointF to, qreal width, Qt::PenStyle style = Qt::SolidLine,
                   QColor color = Qt::black) {
    return {0, PageRule::All, LineElement{from, to, Stroke{width, style, color}}};
}

ReportElement label(const QRectF &box, const QString &text, qreal pointSize, Qt::Alignment align,
                    QColor color = Qt::black) {
    TextElement t;
    t.box = box;
    t.style.families = fallbackFontFamilies();
    t.style.pointSize = pointSize;
    t.style.alignment = align;
    // One line that never wraps cannot run on to another page.
    t.style.wrap = false;
    t.style.color = color;
    t.parts = {{TextPart::Literal, text}};
    return {0, PageRule::All, t};
}

// Ticks every millimetre, longer every 5 and 10, numbered every 10.
void addRulers(ReportTemplate &page, const QSizeF &paper) {
    for (int mm = 0; mm <= int(paper.width()); ++mm) {
        // The tests run from coarse to fine because multiples of 10 are multiples of 5 too: 20
        // gets 5 mm, 15 gets 3.5 mm and 13 gets 2 mm.
        const qreal length = mm % 10 == 0 ? 5 : mm % 5 == 0 ? 3.5 : 2;
        page.elements.push_back(line({qreal(mm), 0}, {qreal(mm), length}, 0.1));
        // Zero has a tick but no number, as its label would start 5 mm off the paper. The others
        // sit in a 10 mm box centred on the tick, just below its 5 mm end.
        if (mm % 10 == 0 && mm > 0)
            page.elements.push_back(
                label(QRectF(mm - 5, 5.2, 10, 3), QString::number(mm), 6, Qt::AlignHCenter | Qt::AlignTop));
    }
    for (int mm = 0; mm <= int(paper.height()); ++mm) {
        const qreal length = mm % 10 == 0 ? 5 : mm % 5 == 0 ? 3.5 : 2;
        page.elements.push_back(line({0, qreal(mm)}, {length, qreal(mm)}, 0.1));
        if (mm % 10 == 0 && mm > 0)
            page.elements.push_back(label(QRectF(5.5, mm - 1.5, 10, 3), QString::number(mm), 6,
                                          Qt::AlignLeft | Qt::AlignVCenter));
    }
}

void addCrosses(ReportTemplate &page, const QSizeF &paper) {
    // Both loops stop short of the far edge, so paper 210 mm wide has crosses from 20 to 200 and
    // none on the border.
    for (qreal x = kTestPageCrossStepMm; x < paper.width(); x += kTestPageCrossStepMm) {
        for (qreal y = kTestPageCrossStepMm; y < paper.height(); y += kTestPageCrossStepMm) {
            page.elements.push_back(line({x - 2, y}, {x + 2, y}, 0.15));
            page.elements.push_back(line({x, y - 2}, {x, y + 2}, 0.15));
        }
    }
}

// "name", "姓名：{name}" as the template writes it, or its literal text.
QString fieldCaption(const TextElement &t) {
    // Variable names win over literal text: "姓名：{name}" gives "name", and the literal serves only
    // when there is no variable. Parts of other kinds add nothing, so the caption can be empty.
    QStringList names;
    QString literal;
    for (const TextPart &p : t.parts) {
        if (p.kind == TextPart::Variable)
            names << p.text;
        else if (p.kind == TextPart::Literal)
            literal += p.text;
    }
    if (!names.isEmpty())
        return names.join(QStringLiteral(", "));
    return literal.simplified();
}

void addFieldBoxes(ReportTemplate &page, const ReportTemplate &current) {
    const QPointF margin(current.page.margins.left(), current.page.margins.top());
    const QColor grey(0x55, 0x55, 0x55);
    for (const ReportElement &e : current.elements) {
        // Only text elements get a box, and those meant for following pages are left out.
        const auto *t = std::get_if<TextElement>(&e.item);
        if (!t || e.pages == PageRule::Following)
            continue;
        // The template's boxes are measured from its margins and this page has none, so the
        // margins are added to put each box where the slip prints it.
        const QRectF box = t->box.translated(margin);
        page.elements.push_back(
            {0, PageRule::All, RectElement{box, Stroke{0.2, Qt::DashLine, grey}, QColor()}});
        // The box height goes from millimetres to points, and six tenths of it is kept between 4
        // and 8: a 3 mm box gives about 5.1 points, a 5 mm box is held at 8.
        const qreal size = std::clamp<qreal>(box.height() * 72 / 25.4 * 0.6, 4, 8);
        page.elements.push_back(label(box, fieldCaption(*t), size, Qt::AlignLeft | Qt::AlignVCenter, grey));
    }
}

} // namespace

ReportTemplate printTestPage(const ReportTemplate &current) {
    ReportTemplate page;
    page.fileName = QStringLiteral("打印测试页");
    page.page.size = current.page.size;
    page.page.orientation = current.page.orientation;
    page.page.margins = QMarginsF(0, 0, 0, 0);
    // The full rectangle follows the orientation, so on landscape paper the width used below is
    // the long side.
    const QSizeF paper = current.pageLayout().fullRect(QPageLayout::Millimeter).size();
    addFieldBoxes(page, current);
    addCrosses(page, paper);
    addRulers(page, paper);
    // The three texts stack around the middle of the page without overlapping: on paper 297 mm
    // high they start at 136.5, 143.5 and 148.5 mm.
    page.elements.push_back(label(QRectF(20, paper.height() / 2 - 12, paper.width() - 40, 6),
                                  QStringLiteral("打印测试页"), 14, Qt::AlignCenter));
    page.elements.push_back(label(QRectF(10, paper.height() / 2 - 5, paper.width() - 20, 5),
                                  QStringLiteral("用直尺量出刻度与纸边、十字与应在位置的偏差，填入打印设置"),
                                  8, Qt::AlignCenter));
    page.elements.push_back(
        label(QRectF(10, paper.height() / 2, paper.width() - 20, 5),
              QStringLiteral("十字每隔%1毫米；虚线框为当前模板各项的位置").arg(kTestPageCrossStepMm), 8,
              Qt::AlignCenter));
    return page;
}

} // namespace qm
