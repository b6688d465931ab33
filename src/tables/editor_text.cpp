/*
 * Both conversions first reduce CR LF to a single LF.
 */
#include "tables/editor_text.h"

namespace qm {

QString storedLines(const QString &edited) {
    QString lines = edited;
    // Without this step the next one would turn CR LF into CR CR LF.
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
