/*
 * Every edit is written into a copy of the document, the whole text is parsed again, and text and
 * parsed template are replaced together when the parse succeeds. The two therefore describe the
 * same file, and the position of an element in the parsed template is also the number by which
 * elementSection() finds its section in the text. Reading draws on both: boxes and styles come
 * from the parsed template, the wording from the document. The setters differ in which settings
 * they write; all of them go through change().
 */
#include "report/template_design.h"

#include <QFileInfo>

namespace qm {

namespace {

// Gives the order x, y, width, height, each rounded to two decimals by templateNumber(): a box at
// 10, 20.004 sized 50 by 8.5 becomes "10 20 50 8.5".
QString boxValue(const QRectF &box) {
    return QStringList{templateNumber(box.x()), templateNumber(box.y()), templateNumber(box.width()),
                       templateNumber(box.height())}
        .join(QLatin1Char(' '));
}

// The inverse of the engine's reading of "text": "\" and line breaks escaped.
QString escapedText(const QString &text) {
    QString out = text;
    // Backslashes have to be doubled before line breaks are replaced. The other way round, the
    // backslash of a fresh "\n" would be doubled too, and the break would be read back as a
    // backslash and the letter n.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

// The engine's reading of "text": "\\n" a line break, "\\\\" a backslash.
QString unescapedText(const QString &value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash before any other character, or at the very end of the value, is no escape
        // and is kept as it is: "a\t" stays three characters.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() &&
            (value[i + 1] == QLatin1Char('n') || value[i + 1] == QLatin1Char('\\'))) {
            out += value[i + 1] == QLatin1Char('n') ? QLatin1Char('\n') : QLatin1Char('\\');
            // Steps over the second character of the pair, so that two backslashes followed by n
            // give one backslash and an n, not a backslash and a line break.
            ++i;
            continue;
        }
        out += value[i];
    }
    return out;
}

QString alignmentValue(Qt::Alignment a) {
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// Sizes count as equal within 0.05 mm on both sides: 148.02 x 210 matches 148 x 210, while 148.1 x
// 210 does not.
bool sameSize(const QSizeF &a, const QSizeF &b) {
    return qAbs(a.width() - b.width()) < 0.05 && qAbs(a.height() - b.height()) < 0.05;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<PaperPreset> &paperPresets() {
    // 处方笺: the common 13 × 19 cm prescription form.
    static const std::vector<PaperPreset> presets = {
        {QStringLiteral("A5"), QSizeF(148, 210), QStringLiteral("A5")},
        {QStringLiteral("半张A4"), QSizeF(210, 148.5), QStringLiteral("210 x 148.5")},
        {QStringLiteral("处方笺"), QSizeF(130, 190), QStringLiteral("130 x 190")},
    };
    return presets;
}

TemplateDesign::TemplateDesign(TemplateDocument document, ReportTemplate parsed, QString fileName,
                               QString baseDir)
    : document_(std::move(document)), template_(std::move(parsed)), fileName_(std::move(fileName)),
      baseDir_(std::move(baseDir)) {}

std::optional<TemplateDesign> TemplateDesign::fromText(const QString &text, const QString &fileName,
                                                       const QString &baseDir, TemplateError *error) {
    // Parsing comes first, so a TemplateDesign is never made from text the engine refuses; the
    // reason is left in error.
    auto parsed = parseTemplate(text, fileName, baseDir, error);
    if (!parsed)
        return std::nullopt;
    return TemplateDesign(TemplateDocument(text), std::move(*parsed), fileName, baseDir);
}

// The file is read twice: once by the engine as a check, then here as plain text, because the
// document needs the lines themselves.
std::optional<TemplateDesign> TemplateDesign::load(const QString &path, TemplateError *error) {
    // The engine's own reading first: it refuses what is no template.
    if (!loadTemplate(path, error))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = {path, 0, file.errorString()};
        return std::nullopt;
    }
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark left in place would stand before the first line, and a heading there would
    // no longer begin with "[" and be missed.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return fromText(text, path, QFileInfo(path).absolutePath(), error);
}

// The whole sheet, margins included, whereas the boxes in fields() are measured from inside the
// margins.
QSizeF TemplateDesign::paperMm() const {
    return template_.pageLayout().fullRect(QPageLayout::Millimeter).size();
}

std::vector<DesignField> TemplateDesign::fields() const {
    std::vector<DesignField> out;
    for (int i = 0; i < int(template_.elements.size()); ++i) {
        const auto *t = std::get_if<TextElement>(&template_.elements[size_t(i)].item);
        // Other kinds of element are left out but still counted, so f.element can skip numbers:
        // with text at 0 and 2 and something else at 1, the fields carry 0 and 2.
        if (!t)
            continue;
        DesignField f;
        f.element = i;
        f.box = t->box;
        const int section = document_.elementSection(i);
        // Taken from the document and unescaped; a missing section or a missing "text" line gives
        // an empty string.
        f.text = unescapedText(
            section >= 0 ? document_.value(section, QStringLiteral("text")).value_or(QString()) : QString());
        // The first family of the list, or an empty string when the list is empty.
        f.family = t->style.families.value(0);
        f.pointSize = t->style.pointSize;
        // Weights from 600 up show as bold; setFont() uses the same limit to tell whether bold
        // changes.
        f.bold = t->style.weight >= 600;
        f.alignment = t->style.alignment & Qt::AlignHorizontal_Mask;
        out.push_back(f);
    }
    return out;
}

// On failure both members keep their old state and error holds the parser's reason, so a caller
// can go on with the design as it was.
template <typename Change> bool TemplateDesign::change(Change &&edit, TemplateError *error) {
    TemplateDocument changed = document_;
    edit(changed);
    auto parsed = parseTemplate(changed.text(), fileName_, baseDir_, error);
    if (!parsed)
        return false;
    document_ = std::move(changed);
    template_ = std::move(*parsed);
    return true;
}

bool TemplateDesign::setBox(int element, const QRectF &box, TemplateError *error) {
    return change(
        [&](TemplateDocument &d) {
            // The section is looked up in the copy being edited; element is a number as fields()
            // gives it.
            d.setValue(d.elementSection(element), QStringLiteral("at"), boxValue(box));
        },
        error);
}

bool TemplateDesign::setText(int element, const QString &text, TemplateError *error) {
    return change(
        [&](TemplateDocument &d) {
            d.setValue(d.elementSection(element), QStringLiteral("text"), escapedText(text));
        },
        error);
}

bool TemplateDesign::setFont(int element, const QString &family, qreal pointSize, bool bold,
                             TemplateError *error) {
    // This pointer leads into template_, which change() replaces after the edit has run, so the
    // comparisons below see the style before the change. For an element that is not text it is
    // null and nothing is written.
    const auto *t = std::get_if<TextElement>(&template_.elements.at(size_t(element)).item);
    return change(
        [&](TemplateDocument &d) {
            const int s = d.elementSection(element);
            // Only what differs is written: an untouched setting keeps its line, or its absence.
            if (t && t->style.families.value(0) != family)
                d.setValue(s, QStringLiteral("font"), family);
            if (t && t->style.pointSize != pointSize)
                d.setValue(s, QStringLiteral("font-size"), templateNumber(pointSize));
            // Compared as bold or not, so a weight of 900 stays when bold is still wanted. Turning
            // bold off removes the line instead of writing another weight.
            if (t && (t->style.weight >= 600) != bold) {
                if (bold)
                    d.setValue(s, QStringLiteral("weight"), QStringLiteral("bold"));
                else
                    d.removeValue(s, QStringLiteral("weight"));
            }
        },
        error);
}

bool TemplateDesign::setAlignment(int element, Qt::Alignment alignment, TemplateError *error) {
    return change(
        [&](TemplateDocument &d) {
            const int s = d.elementSection(element);
            const QString value = alignmentValue(alignment);
            // A missing "align" line is taken as left, so choosing left adds nothing to such an
            // element. An existing line is rewritten.
            if (value == QLatin1String("left") && !d.value(s, QStringLiteral("align")))
                return;
            d.setValue(s, QStringLiteral("align"), value);
        },
        error);
}

bool TemplateDesign::setPaper(const QSizeF &mm, TemplateError *error) {
    QString value = templateNumber(mm.width()) + QStringLiteral(" x ") + templateNumber(mm.height());
    for (const PaperPreset &p : paperPresets()) {
        // A preset's own wording replaces the numbers: 148 x 210 is written as "A5", while 120 x
        // 180 matches none and stays "120 x 180".
        if (sameSize(p.mm, mm))
            value = p.paperValue;
    }
    return change(
        [&](TemplateDocument &d) {
            // This may insert a [page] section into the copy. Element numbers still hold, since
            // elementSection() passes over that section.
            const int page = d.pageSection();
            d.setValue(page, QStringLiteral("paper"), value);
            // The size is given as it stands on the table.
            if (d.value(page, QStringLiteral("orientation")))
                d.setValue(page, QStringLiteral("orientation"), QStringLiteral("portrait"));
        },
        error);
}

} // namespace qm
