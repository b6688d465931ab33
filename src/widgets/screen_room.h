#pragma once

#include <QSize>

namespace qm {

// The room a window may take: a 1366 × 768 screen less a panel. No window or
// dialog is made larger, so every control stays on the screen.
inline constexpr QSize kScreenRoom{1366, 728};

} // namespace qm
