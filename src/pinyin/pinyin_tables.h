#pragma once

// The constant tables behind the pinyin converter. pinyin_tables.cpp is written
// by tools/gen_pinyin_tables.py; entries of 3 or 7 bytes hold a length byte
// followed by the letters.

#include <cstdint>

namespace qm::pinyin_tables {

inline constexpr int kFirstLead = 0x81;
inline constexpr int kFirstTrail = 0x40;
inline constexpr int kCellsPerRow = 191; // trails 0x40..0xFE
inline constexpr int kRowCount = 126;    // leads 0x81..0xFE
inline constexpr int kReadingCellCount = kRowCount * kCellsPerRow;

// Syllables in alphabetical order, numbered from 1; entry 0 is empty.
extern const int kSyllableCount;
extern const char kSyllables[][7];

// Syllable number of each two-byte unit, 0 for none.
extern const std::uint16_t kReadingCells[kReadingCellCount];

// Row A2, trails A1..FE: the digits of the numbered symbols.
extern const char kRowA2Numbers[94][3];

// Row A6: Greek letters, capitals from A1 and small ones from C1.
extern const char kGreek[24][3];

// The byte itself for the kept ASCII characters, 0 for the dropped ones.
extern const char kAsciiKept[256];

// Row A3, trails A1..FE: the ASCII character a kept full-width one becomes, or 0.
extern const char kRowA3Kept[94];

} // namespace qm::pinyin_tables
