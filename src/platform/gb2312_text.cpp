/*
 * Counts stored bytes in one pass over the UTF-16 units; the limit check measures the old text
 * only when the new one is over the limit.
 */
#include "platform/gb2312_text.h"

namespace qm {

int gb2312Length(QStringView text) {
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            bytes += 2; // stored as CR LF
        } else if (c.unicode() < 0x80) {
            bytes += 1;
        } else {
            bytes += 2;
            // A lone surrogate still counts two by itself.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
        }
    }
    return bytes;
}

bool fitsGb2312Limit(QStringView newText, QStringView oldText, int limit) {
    const int bytes = gb2312Length(newText);
    return bytes <= limit || bytes <= gb2312Length(oldText);
}

} // namespace qm
