#pragma once

#include <optional>
#include <string_view>

struct sqlite3;

namespace qm {

// The `like` of our statements: "%" any run of characters, "_" one character,
// the escape character (when given) taking the next one literally, and letters
// compared by foldedUnit() so the statements find what the index finds.
bool caselessLike(std::u16string_view pattern, std::u16string_view text,
                  std::optional<char32_t> escape = std::nullopt);

// Puts caselessLike() in place of the engine's own `like` (which folds only
// ASCII letters) on the connection. False when the engine refused.
bool installCaselessLike(sqlite3 *db);

} // namespace qm
