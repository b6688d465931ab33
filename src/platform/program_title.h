#pragma once

#include <QString>

namespace qm {

// The program's name as its message boxes, windows and file names show it.
inline QString programTitle() {
    return QStringLiteral("Quenmori");
}

} // namespace qm
