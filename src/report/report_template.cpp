/*
 * Turns the plain text of a print template into a ReportTemplate, or into a TemplateError with
 * file, line and reason. loadTemplate reads the file under a size cap, decodes it as UTF-8 and
 * passes the text to parseTemplate. That splits the text into sections, reads the page section
 * first because it supplies the default font, size and colour, then turns the other sections into
 * elements in file order. Sections are read through SectionReader, which checks the keys before a
 * value is interpreted. Parse errors travel as a thrown Failure, which parseTemplate catches and
 * converts.
 */
#include "report/report_template.h"

#include "platform/native_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <QScopeGuard>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace qm {

QPageLayout ReportTemplate::pageLayout() const {
    // The margins stay stored in the layout; full page mode only keeps them out of the paint
    // rectangle.
    QPageLayout layout(page.size, page.orientation, page.margins, QPageLayout::Millimeter);
    // The template places everything itself, measured from the paper's corner.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

QString TemplateError::message() const {
    const QString file = QDir::toNativeSeparators(fileName);
    if (line <= 0)
        return QStringLiteral("打印模板文件<%1>无法使用：%2").arg(file, reason);
    return QStringLiteral("打印模板文件<%1>第%2行有误：%3").arg(file).arg(line).arg(reason);
}

QStringList fallbackFontFamilies() {
    // After the everyday CJK faces, those that cover Extension B and beyond,
    // so a rare character in a name (𠀾) prints: Debian's HanaMin and Windows'
    // SimSun-ExtB.
    return {QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans SC"),
            QStringLiteral("SimSun"),
            QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("HanaMinA"),
            QStringLiteral("HanaMinB"),
            QStringLiteral("SimSun-ExtB")};
}

// Walks the text once, collecting literal characters and closing the literal at each placeholder.
// "No. {no}, {#page}" gives Literal "No. ", Variable "no", Literal ", " and PageNumber. Empty text
// gives an empty list, which is a success. Variable names are not checked against a list here.
// *reason is written only on failure and must not be null.
std::optional<TextParts> parsePlaceholders(const QString &text, QString *reason) {
    TextParts parts;
    QString literal;
    // Skipping an empty literal means "{a}{b}" gives two parts, with no blank one between them.
    const auto flush = [&] {
        if (!literal.isEmpty())
            parts.push_back({TextPart::Literal, literal});
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Outside a placeholder a closing brace cannot fail: "}}" prints one brace, and so does a
        // lone "}".
        if (c == QLatin1Char('}')) {
            literal += c;
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('}'))
                ++i;
            continue;
        }
        if (c != QLatin1Char('{')) {
            literal += c;
            continue;
        }
        // Must come before the search for a closing brace, or the doubled brace would count as an
        // unclosed placeholder. "{{name}}" comes out as the literal "{name}".
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('{')) {
            literal += c;
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
        const qsizetype nextOpen = text.indexOf(QLatin1Char('{'), i + 1);
        // An opening brace before the next closing one means this placeholder was never closed.
        // "{a {b}" is refused instead of yielding a variable called "a {b".
        if (close < 0 || (nextOpen >= 0 && nextOpen < close)) {
            *reason = QStringLiteral("“{”没有对应的“}”（要印出“{”请写“{{”）");
            return std::nullopt;
        }
        const QString name = text.mid(i + 1, close - i - 1).trimmed();
        if (name.isEmpty()) {
            *reason = QStringLiteral("“{}”中缺少变量名");
            return std::nullopt;
        }
        flush();
        if (name == QLatin1String("#page")) {
            parts.push_back({TextPart::PageNumber, {}});
        } else if (name == QLatin1String("#pages")) {
            parts.push_back({TextPart::PageCount, {}});
        } else if (name.startsWith(QLatin1Char('#'))) {
            *reason = QStringLiteral("没有内置变量“%1”（可用{#page}和{#pages}）").arg(name);
            return std::nullopt;
        } else {
            parts.push_back({TextPart::Variable, name});
        }
        // Leaves i on the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    flush();
    return parts;
}

namespace {

// One "key = value" line. The key is trimmed and lower case; the value keeps its trailing blanks,
// so readers that don't want them trim it themselves. The line counts from 1.
struct Entry {
    QString key;
    QString value;
    int line = 0;
};

// A heading with the entries below it, in file order. Repeated keys are still present here;
// SectionReader is what refuses them.
struct Section {
    QString name;
    int line = 0;
    std::vector<Entry> entries;
};

// Thrown inside the parser to carry a reason and line to the one place that
// turns it into a TemplateError.
struct Failure {
    int line;
    QString reason;
};

// Being noreturn lets functions such as require, numbers and choice end in a call to it without
// returning a value. Callers must run inside parseTemplate's try block, where Failure is caught.
[[noreturn]] void fail(int line, const QString &reason) {
    throw Failure{line, reason};
}

// Resolves "\n" and "\\" from left to right in a single pass, so "\\n" becomes a backslash and the
// letter n, not a line break. Other sequences such as "\t", and a backslash at the very end, stay
// as written.
QString unescapeText(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            if (next == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                out += next;
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

std::vector<Section> splitSections(const QString &text) {
    std::vector<Section> sections;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Skipped lines are counted too, so the reported number matches the line in the file.
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        QString line = lines[n];
        // Trailing blanks of a value are kept, so the carriage return of a Windows line ending
        // would otherwise become part of it.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // These marks start a comment only as the first visible character. Later in a line they
        // belong to the value, which is what lets "color = #333333" work.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')))
                fail(lineNo, QStringLiteral("段名应写成“[名称]”"));
            // "[ Text ]" is stored as "text", so headings match in whatever case they are written.
            sections.push_back({trimmed.mid(1, trimmed.size() - 2).trimmed().toLower(), lineNo, {}});
            continue;
        }
        // The first "=" divides the line and later ones stay in the value: "text = a=b" has the
        // value "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            fail(lineNo, QStringLiteral("看不懂这一行，应写成“名称 = 值”"));
        if (sections.empty())
            fail(lineNo, QStringLiteral("设置项“%1”不在任何段内").arg(line.left(eq).trimmed()));
        const QString key = line.left(eq).trimmed().toLower();
        if (key.isEmpty())
            fail(lineNo, QStringLiteral("“=”前缺少设置项名称"));
        // Leading blanks after "=" are layout; trailing blanks may be meant.
        QString value = line.mid(eq + 1);
        while (!value.isEmpty() && value.front().isSpace())
            value.remove(0, 1);
        sections.back().entries.push_back({key, value, lineNo});
    }
    return sections;
}

// Gives typed access to one section's entries and refuses unknown or repeated keys.
class SectionReader {
  public:
    // Checks all the keys up front, so a misspelt or repeated key is reported even if its value
    // would never have been asked for. The allowed list is needed only during construction.
    SectionReader(const Section &section, const QStringList &allowed) : section_(section) {
        for (const Entry &e : section.entries) {
            if (!allowed.contains(e.key))
                fail(e.line, QStringLiteral("[%1]段中没有设置项“%2”（可用：%3）")
                                 .arg(section.name, e.key, allowed.join(QStringLiteral("、"))));
            if (byKey_.count(e.key))
                fail(e.line, QStringLiteral("设置项“%1”重复").arg(e.key));
            byKey_[e.key] = &e;
        }
    }

    // Returns null for an absent key, which callers take as "use the default". A key with an empty
    // value is still found.
    const Entry *find(const QString &key) const {
        const auto it = byKey_.find(key);
        return it == byKey_.end() ? nullptr : it->second;
    }

    // A missing key has no line of its own, so the error points at the section's heading.
    const Entry &require(const QString &key) const {
        if (const Entry *e = find(key))
            return *e;
        fail(section_.line, QStringLiteral("[%1]段缺少设置项“%2”").arg(section_.name, key));
    }

    // Splits the value on blanks and commas, so "10, 20 30" gives three numbers, and accepts it
    // only if their count is one of those in counts. An empty value gives zero numbers and fails
    // that check. Callers may therefore index the result up to the count they asked for.
    std::vector<qreal> numbers(const Entry &e, std::initializer_list<int> counts) const {
        std::vector<qreal> values;
        const QStringList words =
            e.value.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        for (const QString &w : words) {
            bool ok = false;
            const qreal v = w.toDouble(&ok);
            if (!ok || !qIsFinite(v))
                fail(e.line, QStringLiteral("“%1”不是数字").arg(w));
            values.push_back(v);
        }
        for (int c : counts) {
            if (int(values.size()) == c)
                return values;
        }
        QStringList wanted;
        for (int c : counts)
            wanted << QString::number(c);
        fail(e.line,
             QStringLiteral("“%1”应为%2个数字（毫米）").arg(e.key, wanted.join(QStringLiteral("或"))));
    }

    // Both limits are inclusive. The fallback is returned as it is, without a range check.
    qreal number(const QString &key, qreal fallback, qreal min, qreal max) const {
        const Entry *e = find(key);
        if (!e)
            return fallback;
        const qreal v = numbers(*e, {1}).front();
        if (v < min || v > max)
            fail(e->line, QStringLiteral("“%1”应在%2到%3之间").arg(e->key).arg(min).arg(max));
        return v;
    }

    // Reads x, y, width and height. x and y may be negative, and a size of zero passes; text boxes
    // get a stricter check in requireRoomForALine.
    QRectF box(const Entry &e) const {
        const auto v = numbers(e, {4});
        if (v[2] < 0 || v[3] < 0)
            fail(e.line, QStringLiteral("宽度和高度不能为负数"));
        return {v[0], v[1], v[2], v[3]};
    }

    // The value is trimmed and lowered before the lookup, so the keys in choices must be lower
    // case or they could never match.
    template <typename T>
    T choice(const QString &key, T fallback, const std::map<QString, T> &choices) const {
        const Entry *e = find(key);
        if (!e)
            return fallback;
        const auto it = choices.find(e->value.trimmed().toLower());
        if (it != choices.end())
            return it->second;
        QStringList names;
        for (const auto &c : choices)
            names << c.first;
        fail(e->line, QStringLiteral("“%1”的值“%2”无法识别（可用：%3）")
                          .arg(key, e->value.trimmed(), names.join(QStringLiteral("、"))));
    }

    bool flag(const QString &key, bool fallback) const {
        return choice<bool>(key, fallback,
                            {{QStringLiteral("yes"), true},
                             {QStringLiteral("no"), false},
                             {QStringLiteral("true"), true},
                             {QStringLiteral("false"), false},
                             {QStringLiteral("on"), true},
                             {QStringLiteral("off"), false}});
    }

    // The fallback is not validated, which readRect relies on to pass an invalid colour meaning
    // "no fill".
    QColor color(const QString &key, const QColor &fallback) const {
        const Entry *e = find(key);
        if (!e)
            return fallback;
        const QColor c = QColor::fromString(e->value.trimmed());
        if (!c.isValid())
            fail(e->line,
                 QStringLiteral("颜色“%1”无法识别（例如 #333333 或 black）").arg(e->value.trimmed()));
        return c;
    }

    // Reads the keys shared by lines and rectangles. Both readers must list width, style and color
    // as allowed, or the constructor would refuse them. An absent width or colour keeps the
    // default of Stroke.
    Stroke stroke() const {
        Stroke st;
        st.width = number(QStringLiteral("width"), st.width, 0, 50);
        st.style = choice<Qt::PenStyle>(QStringLiteral("style"), Qt::SolidLine,
                                        {{QStringLiteral("solid"), Qt::SolidLine},
                                         {QStringLiteral("dash"), Qt::DashLine},
                                         {QStringLiteral("dot"), Qt::DotLine}});
        st.color = color(QStringLiteral("color"), st.color);
        return st;
    }

    PageRule pages() const {
        return choice<PageRule>(QStringLiteral("pages"), PageRule::All,
                                {{QStringLiteral("all"), PageRule::All},
                                 {QStringLiteral("first"), PageRule::First},
                                 {QStringLiteral("following"), PageRule::Following}});
    }

  private:
    // The reader owns nothing: it refers to the section, and byKey_ points at entries inside it.
    // The section must outlive the reader and its entries must not be moved meanwhile.
    const Section &section_;
    std::map<QString, const Entry *> byKey_;
};

// Values that text sections inherit. families stays empty unless the page section names fonts;
// parseTemplate fills the gap before the first text is read.
struct TextDefaults {
    QStringList families;
    qreal pointSize = 10;
    QColor color = Qt::black;
};

// Splits a comma-separated list and drops quotes and empty items: "\"SimSun\", Noto Sans SC,"
// gives two names. A value holding only commas or blanks gives an empty list.
QStringList familiesFrom(const QString &value) {
    QStringList families;
    for (const QString &f : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = f.trimmed().remove(QLatin1Char('"'));
        if (!name.isEmpty())
            families << name;
    }
    return families;
}

// Writes the paper settings to t and the text settings to defaults. Keys that are absent leave the
// existing default in effect.
void readPage(const Section &s, ReportTemplate &t, TextDefaults &defaults) {
    const SectionReader r(s,
                          {QStringLiteral("paper"), QStringLiteral("orientation"), QStringLiteral("margins"),
                           QStringLiteral("font"), QStringLiteral("font-size"), QStringLiteral("color")});
    if (const Entry *e = r.find(QStringLiteral("paper"))) {
        static const std::map<QString, QPageSize::PageSizeId> named = {
            {QStringLiteral("a3"), QPageSize::A3},      {QStringLiteral("a4"), QPageSize::A4},
            {QStringLiteral("a5"), QPageSize::A5},      {QStringLiteral("a6"), QPageSize::A6},
            {QStringLiteral("b5"), QPageSize::B5},      {QStringLiteral("letter"), QPageSize::Letter},
            {QStringLiteral("legal"), QPageSize::Legal}};
        const auto it = named.find(e->value.trimmed().toLower());
        if (it != named.end()) {
            t.page.size = QPageSize(it->second);
        } else {
            static const QRegularExpression wxh(QStringLiteral("^\\s*([0-9.]+)\\s*[xX×*]\\s*([0-9.]+)\\s*$"));
            const auto m = wxh.match(e->value);
            const qreal w = m.captured(1).toDouble();
            const qreal h = m.captured(2).toDouble();
            if (!m.hasMatch() || w < 10 || h < 10 || w > 2000 || h > 2000)
                fail(e->line, QStringLiteral(
                                  "纸张“%1”无法识别（可用 A3、A4、A5、A6、B5、Letter、Legal，或“宽x高”毫米）")
                                  .arg(e->value.trimmed()));
            // ExactMatch keeps the size as written; a fuzzy match could replace it with a standard
            // size close to it.
            t.page.size = QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        }
    }
    t.page.orientation =
        r.choice<QPageLayout::Orientation>(QStringLiteral("orientation"), QPageLayout::Portrait,
                                           {{QStringLiteral("portrait"), QPageLayout::Portrait},
                                            {QStringLiteral("landscape"), QPageLayout::Landscape}});
    if (const Entry *e = r.find(QStringLiteral("margins"))) {
        const auto v = r.numbers(*e, {1, 4});
        // numbers has ensured one or four values, so v[i] stays in range. One value serves all
        // sides; four go in the order left, top, right, bottom.
        const auto at = [&](int i) { return v.size() == 1 ? v[0] : v[i]; };
        for (qreal m : v) {
            if (m < 0)
                fail(e->line, QStringLiteral("页边距不能为负数"));
        }
        t.page.margins = QMarginsF(at(0), at(1), at(2), at(3));
    }
    if (const Entry *e = r.find(QStringLiteral("font")))
        defaults.families = familiesFrom(e->value);
    defaults.pointSize = r.number(QStringLiteral("font-size"), defaults.pointSize, 1, 500);
    defaults.color = r.color(QStringLiteral("color"), defaults.color);
}

// A box lower than its font (or, when it wraps, narrower than one character)
// holds no line at all: its text would go out one line or one character per
// page. Such a template is a mistake, so it is refused.
void requireRoomForALine(const Entry &e, const QRectF &box, const TextStyle &style) {
    // A point is 1/72 inch, so 10 points make about 3.53 mm. A box 3.5 mm high is refused, and the
    // message rounds up to a minimum of 3.6 mm, so the figure it suggests is itself accepted.
    const qreal em = style.pointSize * 25.4 / 72;
    // The tiny tolerance keeps a box of exactly the needed height from being refused through
    // floating-point rounding.
    if (box.height() + 1e-9 < em)
        fail(e.line, QStringLiteral("文字框高%1毫米，放不下一行%2磅的字（至少%3毫米）")
                         .arg(box.height())
                         .arg(style.pointSize)
                         .arg(std::ceil(em * 10) / 10));
    // Width matters only when wrapping, since only then does it decide how many characters fit on
    // a line.
    if (style.wrap && box.width() + 1e-9 < em)
        fail(e.line, QStringLiteral("文字框宽%1毫米，放不下一个%2磅的字（至少%3毫米）")
                         .arg(box.width())
                         .arg(style.pointSize)
                         .arg(std::ceil(em * 10) / 10));
}

// Reads the boxes, then the text, then the style. The check for room comes last because it needs
// the final font size and wrap setting.
ReportElement readText(const Section &s, const TextDefaults &defaults) {
    const SectionReader r(s,
                          {QStringLiteral("at"), QStringLiteral("next-at"), QStringLiteral("text"),
                           QStringLiteral("font"), QStringLiteral("font-size"), QStringLiteral("weight"),
                           QStringLiteral("italic"), QStringLiteral("underline"), QStringLiteral("align"),
                           QStringLiteral("valign"), QStringLiteral("wrap"), QStringLiteral("line-spacing"),
                           QStringLiteral("color"), QStringLiteral("pages")});
    TextElement t;
    t.box = r.box(r.require(QStringLiteral("at")));
    if (const Entry *e = r.find(QStringLiteral("next-at")))
        t.nextBox = r.box(*e);
    const Entry &text = r.require(QStringLiteral("text"));
    QString reason;
    // Escapes are resolved before placeholders are split, so line breaks are already real
    // characters in the literal parts. On failure reason is filled in, and fail throws, so parts
    // holds a value afterwards.
    const auto parts = parsePlaceholders(unescapeText(text.value), &reason);
    if (!parts)
        fail(text.line, reason);
    t.parts = *parts;

    TextStyle &st = t.style;
    // A font key in the section replaces the inherited list as a whole; the two are not merged.
    st.families = defaults.families;
    if (const Entry *e = r.find(QStringLiteral("font")))
        st.families = familiesFrom(e->value);
    st.pointSize = r.number(QStringLiteral("font-size"), defaults.pointSize, 1, 500);
    if (const Entry *e = r.find(QStringLiteral("weight"))) {
        static const std::map<QString, int> named = {
            {QStringLiteral("light"), 300},  {QStringLiteral("normal"), 400},
            {QStringLiteral("medium"), 500}, {QStringLiteral("semibold"), 600},
            {QStringLiteral("bold"), 700},   {QStringLiteral("black"), 900}};
        const QString v = e->value.trimmed().toLower();
        bool ok = false;
        const int n = v.toInt(&ok);
        // Whole numbers from 100 to 900 are taken directly and anything else must be one of the
        // names. "950" is neither, so it ends in the error.
        if (ok && n >= 100 && n <= 900)
            st.weight = n;
        else if (named.count(v))
            st.weight = named.at(v);
        else
            fail(e->line,
                 QStringLiteral(
                     "字重“%1”无法识别（可用 light、normal、medium、semibold、bold、black 或 100–900）")
                     .arg(e->value.trimmed()));
    }
    st.italic = r.flag(QStringLiteral("italic"), false);
    st.underline = r.flag(QStringLiteral("underline"), false);
    const Qt::Alignment h = r.choice<Qt::Alignment>(QStringLiteral("align"), Qt::AlignLeft,
                                                    {{QStringLiteral("left"), Qt::AlignLeft},
                                                     {QStringLiteral("center"), Qt::AlignHCenter},
                                                     {QStringLiteral("right"), Qt::AlignRight},
                                                     {QStringLiteral("justify"), Qt::AlignJustify}});
    const Qt::Alignment v = r.choice<Qt::Alignment>(QStringLiteral("valign"), Qt::AlignTop,
                                                    {{QStringLiteral("top"), Qt::AlignTop},
                                                     {QStringLiteral("middle"), Qt::AlignVCenter},
                                                     {QStringLiteral("bottom"), Qt::AlignBottom}});
    st.alignment = h | v;
    st.wrap = r.flag(QStringLiteral("wrap"), true);
    st.lineSpacing = r.number(QStringLiteral("line-spacing"), 1.0, 0.5, 5);
    st.color = r.color(QStringLiteral("color"), defaults.color);
    // The entry is fetched again so that the error names the line of the box concerned. nextBox
    // has a value whenever next-at is found, because the same test filled it above.
    requireRoomForALine(r.require(QStringLiteral("at")), t.box, st);
    if (const Entry *e = r.find(QStringLiteral("next-at")))
        requireRoomForALine(*e, *t.nextBox, st);
    return {s.line, r.pages(), t};
}

ReportElement readLine(const Section &s) {
    const SectionReader r(s, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("width"),
                              QStringLiteral("style"), QStringLiteral("color"), QStringLiteral("pages")});
    LineElement l;
    const auto from = r.numbers(r.require(QStringLiteral("from")), {2});
    const auto to = r.numbers(r.require(QStringLiteral("to")), {2});
    l.from = {from[0], from[1]};
    l.to = {to[0], to[1]};
    l.stroke = r.stroke();
    return {s.line, r.pages(), l};
}

ReportElement readRect(const Section &s) {
    const SectionReader r(s, {QStringLiteral("at"), QStringLiteral("width"), QStringLiteral("style"),
                              QStringLiteral("color"), QStringLiteral("fill"), QStringLiteral("pages")});
    RectElement b;
    b.box = r.box(r.require(QStringLiteral("at")));
    b.stroke = r.stroke();
    // Without a fill key the colour stays invalid, which RectElement defines as not filled.
    b.fill = r.color(QStringLiteral("fill"), QColor());
    return {s.line, r.pages(), b};
}

ReportElement readImage(const Section &s, const QString &baseDir) {
    const SectionReader r(s, {QStringLiteral("at"), QStringLiteral("file"), QStringLiteral("keep-aspect"),
                              QStringLiteral("pages")});
    ImageElement img;
    img.box = r.box(r.require(QStringLiteral("at")));
    const QString file = r.require(QStringLiteral("file")).value.trimmed();
    // A relative name is resolved against baseDir, while an absolute one is kept. Whether the
    // image exists is not checked here.
    img.path = QDir(baseDir).absoluteFilePath(QDir::fromNativeSeparators(file));
    img.keepAspect = r.flag(QStringLiteral("keep-aspect"), true);
    return {s.line, r.pages(), img};
}

// Only {#pages} counts, as it needs the total; {#page} alone gives false. get_if returns null for
// lines, rectangles and images, which hold no text.
bool usesPageCount(const ReportElement &e) {
    const auto *t = std::get_if<TextElement>(&e.item);
    if (!t)
        return false;
    for (const TextPart &p : t->parts) {
        if (p.kind == TextPart::PageCount)
            return true;
    }
    return false;
}

} // namespace

// Stops at the first error and returns no partial template. error may be null, and it is left
// untouched on success. baseDir is used only to resolve image paths.
std::optional<ReportTemplate> parseTemplate(const QString &text, const QString &fileName,
                                            const QString &baseDir, TemplateError *error) {
    ReportTemplate t;
    t.fileName = fileName;
    try {
        const std::vector<Section> sections = splitSections(text);
        TextDefaults defaults;
        const Section *page = nullptr;
        // This first pass finds the page section wherever it stands, so its defaults also apply to
        // text sections written above it. It also refuses a second one, naming the line of the
        // first.
        for (const Section &s : sections) {
            if (s.name != QLatin1String("page"))
                continue;
            if (page)
                fail(s.line, QStringLiteral("[page]段只能有一个（第%1行已有）").arg(page->line));
            page = &s;
        }
        if (page)
            readPage(*page, t, defaults);
        // Covers both a template without a page section and one whose font list is absent or
        // empty. It must precede the loop below, where texts copy these defaults.
        if (defaults.families.isEmpty())
            defaults.families = fallbackFontFamilies();
        for (const Section &s : sections) {
            if (s.name == QLatin1String("page"))
                continue;
            if (s.name == QLatin1String("text"))
                t.elements.push_back(readText(s, defaults));
            else if (s.name == QLatin1String("line"))
                t.elements.push_back(readLine(s));
            else if (s.name == QLatin1String("rect"))
                t.elements.push_back(readRect(s));
            else if (s.name == QLatin1String("image"))
                t.elements.push_back(readImage(s, baseDir));
            else
                fail(s.line,
                     QStringLiteral("不认识的段“[%1]”（可用 [page]、[text]、[line]、[rect]、[image]）")
                         .arg(s.name));
            // Once one element needs the page total the flag stays set. back() is the element just
            // added, since the unknown-section branch throws.
            t.usesPageCount = t.usesPageCount || usesPageCount(t.elements.back());
        }
    } catch (const Failure &f) {
        if (error)
            *error = {fileName, f.line, f.reason};
        return std::nullopt;
    }
    return t;
}

namespace {

// Reads the whole file, refusing what is not a regular file (a FIFO would
// block, a device would never end) or is larger than any template could be.
// Nothing is read before the kind and size are known.
std::optional<QByteArray> readTemplateFile(const QString &path, QString *reason) {
    NativeFile file = NativeFile::openWithoutWaiting(path);
    if (!file.isOpen()) {
        *reason = file.error();
        return std::nullopt;
    }
    qint64 size = 0;
    // Two cases share this branch: an error text means the query itself failed, while an empty one
    // means the path is some other kind of file.
    if (!file.isRegularFile(&size)) {
        *reason = file.error().isEmpty() ? QStringLiteral("不是普通文件") : file.error();
        return std::nullopt;
    }
    const auto tooLarge = [reason] {
        *reason = QStringLiteral("文件超过%1 MB，不是打印模板").arg(kMaxTemplateBytes / (1024 * 1024));
    };
    // Turns away a file already known to be too large before the buffer is allocated.
    if (size > kMaxTemplateBytes) {
        tooLarge();
        return std::nullopt;
    }
    // The file may grow while it is read: never take more than the cap.
    QByteArray bytes(kMaxTemplateBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // A read may deliver fewer bytes than asked for, so it repeats until the end of the file or a
    // full buffer. The buffer holds one byte more than the cap: a file of exactly 1048576 bytes
    // passes, while one that fills the extra byte is seen to be too large.
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            *reason = file.error();
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > kMaxTemplateBytes) {
        tooLarge();
        return std::nullopt;
    }
    // The buffer was allocated uninitialised, so the part beyond got holds no file data and must
    // be cut off.
    bytes.truncate(got);
    return bytes;
}

} // namespace

std::optional<ReportTemplate> loadTemplate(const QString &path, TemplateError *error) {
    QString reason;
    const std::optional<QByteArray> read = readTemplateFile(path, &reason);
    if (!read) {
        if (error)
            *error = {path, 0, reason};
        return std::nullopt;
    }
    const QByteArray &bytes = *read;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // Decoding takes place when the result is converted to a QString, so hasError is meaningful
    // only after that. A zero byte is valid UTF-8 and needs its own test.
    if (decoder.hasError() || bytes.contains('\0')) {
        if (error)
            *error = {path, 0, QStringLiteral("不是UTF-8编码的文本模板")};
        return std::nullopt;
    }
    // A byte order mark left at the front would hide the "[" of a heading on the first line,
    // because trimming does not remove it.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Passing the template's own folder makes relative image paths independent of the current
    // working directory.
    return parseTemplate(text, path, QFileInfo(path).absolutePath(), error);
}

} // namespace qm
