#pragma once

#include <QString>

namespace qm {

// The text without the blanks and control characters around it: what every
// saved text, typed path and password is trimmed of. Full-width (ideographic)
// spaces are part of the text and stay, in every window alike.
QString trimBlanks(const QString &text);

} // namespace qm
