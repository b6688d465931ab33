/*
 * Gives SQLite a `like` that folds case through foldedUnit(). The engine calls likeFunction(),
 * which settles NULLs and the escape, then passes UTF-16 views to caselessLike(); that folds both
 * sides to code points and matches them in one loop, without recursion. Registration holds for one
 * connection, so each needs its own installCaselessLike().
 */
#include "platform/db/file/caseless_like.h"

#include "platform/case_fold.h"

#include <sqlite3.h>

#include <string>

namespace qm {

namespace {

// The text folded, one code point an element, so "_" takes a whole character.
std::u32string foldedCharacters(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
            // A pair is joined but not folded, so letters beyond U+FFFF match only in the same
            // case. A lone surrogate stays an element of its own.
            out.push_back(QChar::surrogateToUcs4(u, text[i + 1]));
            ++i;
        } else {
            out.push_back(foldedUnit(u));
        }
    }
    return out;
}

constexpr char32_t kAny = U'%';
constexpr char32_t kOne = U'_';

} // namespace

bool caselessLike(std::u16string_view pattern, std::u16string_view text, std::optional<char32_t> escape) {
    const std::u32string p = foldedCharacters(pattern);
    const std::u32string s = foldedCharacters(text);
    // Each "%" only needs to be retried from the last one met: on a mismatch
    // it takes one character more of the text.
    std::size_t pi = 0, si = 0;
    // npos means no "%" met yet, so a mismatch is final.
    std::size_t retryP = std::u32string::npos, retryS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            const char32_t c = p[pi];
            // Tested before the wildcards: a "%" or "_" chosen as escape loses its wildcard
            // meaning.
            if (escape && c == *escape) {
                // An escape with nothing after it matches nothing, as in the engine.
                if (pi + 1 == p.size())
                    return false;
                if (p[pi + 1] == s[si]) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (c == kAny) {
                retryP = ++pi;
                retryS = si;
                continue;
            } else if (c == kOne || c == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (retryP == std::u32string::npos)
            return false;
        // "%ab" on "aab": "a" matches, "b" fails at index 1, so retryS becomes 1 and "ab" is tried
        // from there and fits.
        pi = retryP;
        si = ++retryS;
    }
    // Trailing "%" may match nothing, unless "%" is the escape.
    while (pi < p.size() && p[pi] == kAny && !(escape && *escape == kAny))
        ++pi;
    return pi == p.size();
}

namespace {

std::u16string_view textOf(sqlite3_value *value) {
    const void *data = sqlite3_value_text16(value);
    // Asked after the text16 call, whose conversion settles the length in UTF-16 bytes. The view
    // borrows the engine's buffer.
    const int bytes = sqlite3_value_bytes16(value);
    return {static_cast<const char16_t *>(data), std::size_t(bytes) / sizeof(char16_t)};
}

void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    std::optional<char32_t> escape;
    if (argc == 3) {
        const std::u32string e = foldedCharacters(textOf(argv[2]));
        // Counted in code points, so a surrogate pair is accepted as one character.
        if (e.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.front();
    }
    // like(pattern, text): the engine hands "text like pattern" over in this order.
    const std::u16string_view pattern = textOf(argv[0]);
    const std::u16string_view text = textOf(argv[1]);
    sqlite3_result_int(context, caselessLike(pattern, text, escape) ? 1 : 0);
}

} // namespace

bool installCaselessLike(sqlite3 *db) {
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    // SQLite keeps a function per argument count: 3 serves `like` with ESCAPE. If the second
    // registration fails, the first stays in place.
    return sqlite3_create_function_v2(db, "like", 2, flags, nullptr, &likeFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "like", 3, flags, nullptr, &likeFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}

} // namespace qm
