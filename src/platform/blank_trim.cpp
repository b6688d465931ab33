/*
 * Cuts UTF-16 units up to 0x20 from both ends; a text of blanks alone becomes empty, and one
 * without any is returned as it is.
 */
#include "platform/blank_trim.h"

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

} // namespace qm
