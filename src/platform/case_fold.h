#pragma once

#include <QChar>

namespace qm {

// The one caseless rule of the program, kept by the in-memory index and by
// the engine's `like` alike: every letter with a case matches its other case,
// "Ü" as "ü" as well as "A" as "a". Each UTF-16 unit is folded on its own (a
// surrogate stays as it is), so a folded text keeps its length.
inline char16_t foldedUnit(char16_t u) {
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    if (QChar::isSurrogate(u))
        return u;
    return char16_t(QChar::toCaseFolded(char32_t(u)));
}

} // namespace qm
