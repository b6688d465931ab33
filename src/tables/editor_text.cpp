#include "tables/editor_text.h"

namespace qm {

namespace {

bool isBlank(QChar c) {
    return c.unicode() <= 0x20;
}

} // namespace

QString trimBlanks(const QString &text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return first == 0 && last == text.size() ? text : text.mid(first, last - first);
}

QString storedLines(const QString &edited) {
    QString lines = edited;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return lines;
}

QString editedLines(const QString &stored) {
    QString text = stored;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace qm
