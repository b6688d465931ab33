/*
 * Keeps the file as a list of lines plus an index of its section headings, and joins the lines
 * again to give the text back. Lookups go from a section to the line of a key and from there to
 * the value. The index stores line numbers, so each edit that inserts or removes a line must
 * rebuild it with reindex(); replacing a value within its line need not.
 */
#include "report/template_document.h"

#include <cmath>

namespace qm {

namespace {

bool isSkipped(const QString &trimmed) {
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';'));
}

// Keys are lower-cased here, so "Font-Size = 9" is found as "font-size"; callers must pass the key
// in lower case. A line without "=" gives an empty key.
QString keyOf(const QString &line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed().toLower();
}

} // namespace

QString templateNumber(qreal mm) {
    const qreal rounded = std::round(mm * 100) / 100;
    // A tiny negative such as -0.001 rounds to minus zero, which would print as "-0"; it is
    // written as "0".
    return QString::number(rounded == 0 ? 0.0 : rounded, 'g', 10);
}

TemplateDocument::TemplateDocument(const QString &text) {
    QString body = text;
    if (body.contains(QLatin1String("\r\n")))
        newline_ = QStringLiteral("\r\n");
    endsWithNewline_ = body.endsWith(QLatin1Char('\n'));
    // The final line break is taken off before splitting, or it would leave an extra empty line at
    // the end; text() puts it back.
    if (endsWithNewline_)
        body.chop(newline_.size() == 2 && body.endsWith(newline_) ? 2 : 1);
    lines_ = body.split(newline_);
    reindex();
}

void TemplateDocument::reindex() {
    sections_.clear();
    for (int n = 0; n < lines_.size(); ++n) {
        const QString t = lines_[n].trimmed();
        // Case and inner spaces do not matter in a heading: "[ Page ]" is indexed as "page".
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            sections_.push_back({t.mid(1, t.size() - 2).trimmed().toLower(), n});
    }
}

QString TemplateDocument::text() const {
    return lines_.join(newline_) + (endsWithNewline_ ? newline_ : QString());
}

int TemplateDocument::pageSection() {
    for (int s = 0; s < sectionCount(); ++s) {
        if (sections_[size_t(s)].name == QLatin1String("page"))
            return s;
    }
    // Before the first section, after the comments that head the file.
    const int at = sections_.empty() ? int(lines_.size()) : sections_.front().heading;
    // Both lines go in at the same place, so the heading inserted second ends up above the blank
    // one. The repeated call then finds the new section. Section numbers obtained earlier from
    // this document are shifted by one.
    lines_.insert(at, QString());
    lines_.insert(at, QStringLiteral("[page]"));
    reindex();
    return pageSection();
}

int TemplateDocument::elementSection(int element) const {
    int seen = 0;
    for (int s = 0; s < sectionCount(); ++s) {
        if (sections_[size_t(s)].name == QLatin1String("page"))
            continue;
        // With the sections page, a, b, c, element 2 is section 3.
        if (seen++ == element)
            return s;
    }
    return -1;
}

int TemplateDocument::sectionEnd(int section) const {
    const int start = sections_[size_t(section)].heading;
    const int next =
        section + 1 < sectionCount() ? sections_[size_t(section) + 1].heading : int(lines_.size());
    // Blank lines and comments after the last entry are left outside the section, so a new entry
    // goes above them. With the heading at 4, entries at 5 and 6 and a blank at 7, the result is
    // 7; without entries it is the line after the heading.
    int last = start;
    for (int n = start + 1; n < next; ++n) {
        if (!isSkipped(lines_[n].trimmed()))
            last = n;
    }
    return last + 1;
}

int TemplateDocument::lineOf(int section, const QString &key) const {
    const int start = sections_[size_t(section)].heading;
    const int end = sectionEnd(section);
    for (int n = start + 1; n < end; ++n) {
        const QString t = lines_[n].trimmed();
        if (!isSkipped(t) && keyOf(t) == key)
            return n;
    }
    return -1;
}

std::optional<QString> TemplateDocument::value(int section, const QString &key) const {
    const int n = lineOf(section, key);
    if (n < 0)
        return std::nullopt;
    // Cut at the first "=", so later ones belong to the value. Leading spaces are dropped,
    // trailing ones kept.
    QString v = lines_[n].mid(lines_[n].indexOf(QLatin1Char('=')) + 1);
    while (!v.isEmpty() && v.front().isSpace())
        v.remove(0, 1);
    return v;
}

void TemplateDocument::setValue(int section, const QString &key, const QString &value) {
    const int n = lineOf(section, key);
    if (n >= 0) {
        if (this->value(section, key) == value)
            return; // as written, spacing and all
        // Keep the line's own "key = " as it is laid out.
        const QString &line = lines_[n];
        // Everything up to the old value's first character is kept: "font =   A" set to "B"
        // becomes "font =   B".
        qsizetype cut = line.indexOf(QLatin1Char('=')) + 1;
        while (cut < line.size() && line[cut].isSpace())
            ++cut;
        lines_[n] = line.left(cut) + value;
        return;
    }
    lines_.insert(sectionEnd(section), key + QStringLiteral(" = ") + value);
    reindex();
}

void TemplateDocument::removeValue(int section, const QString &key) {
    const int n = lineOf(section, key);
    if (n < 0)
        return;
    lines_.removeAt(n);
    reindex();
}

} // namespace qm
