#pragma once

#include <QString>

namespace qm {

// The text without the blanks and control characters around it. Full-width
// (ideographic) spaces are part of the text and stay.
QString trimBlanks(const QString &text);

// Multi-line texts are stored with CR LF line breaks and edited with plain new lines.
QString storedLines(const QString &edited);
QString editedLines(const QString &stored);

} // namespace qm
