#pragma once

#include "platform/blank_trim.h"

#include <QString>

namespace qm {

// Multi-line texts are stored with CR LF line breaks and edited with plain new lines.
QString storedLines(const QString &edited);
QString editedLines(const QString &stored);

} // namespace qm
