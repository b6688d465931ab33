#include "pinyin/hzspell.h"

#include "pinyin/pinyin_tables.h"

#include "platform/gbk_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qm {

namespace {

using namespace pinyin_tables;

// Entries are a length byte followed by the letters.
constexpr std::string_view entryText(const char *entry) {
    return {entry + 1, static_cast<std::size_t>(static_cast<unsigned char>(entry[0]))};
}

constexpr std::string_view keptChar(const char *kept) {
    return {kept, *kept ? 1u : 0u};
}

constexpr std::string_view oneByteSpell(unsigned char byte) {
    return keptChar(&kAsciiKept[byte]);
}

// Rows A2, A3 and A6 hold numbers, full-width ASCII and Greek instead of readings.
constexpr std::string_view symbolRowSpell(unsigned char lead, unsigned char trail) {
    if (trail < 0xA1)
        return {};
    const int index = trail - 0xA1;
    switch (lead) {
    case 0xA2:
        return entryText(kRowA2Numbers[index]);
    case 0xA3:
        return keptChar(&kRowA3Kept[index]);
    case 0xA6:
        if (trail <= 0xB8)
            return entryText(kGreek[index]);
        if (trail >= 0xC1 && trail <= 0xD8)
            return entryText(kGreek[trail - 0xC1]);
        return {};
    }
    return {};
}

constexpr bool isSymbolRow(unsigned char lead) {
    // One well-predicted comparison for the ideograph rows.
    const unsigned offset = lead - 0xA2u;
    return offset <= 4 && offset != 2 && offset != 3;
}

// Trail FF and lead FF fall outside the cells; trail 7F has an empty cell.
constexpr bool outsideCells(unsigned char lead, unsigned char trail) {
    return (trail < kFirstTrail) | (trail == 0xFF) | (lead == 0xFF);
}

constexpr const char *cellEntry(unsigned char lead, unsigned char trail) {
    return kSyllables[kReadingCells[(lead - kFirstLead) * kCellsPerRow + (trail - kFirstTrail)]];
}

constexpr std::string_view twoByteSpell(unsigned char lead, unsigned char trail) {
    if (outsideCells(lead, trail))
        return {};
    if (isSymbolRow(lead))
        return symbolRowSpell(lead, trail);
    return entryText(cellEntry(lead, trail));
}

// The first character of every unit that starts with a byte from 0x80 up,
// indexed by (lead & 0x7F) << 8 | trail, so that the initials take one
// lookup per unit whatever its row. Built by the compiler from the rules above.
struct UnitHeads {
    char head[0x8000] = {};
    constexpr UnitHeads() {
        for (int lead = kFirstLead; lead <= 0xFF; ++lead) {
            for (int trail = 0; trail <= 0xFF; ++trail) {
                const std::string_view spell = twoByteSpell(lead, trail);
                head[(lead & 0x7F) << 8 | trail] = spell.empty() ? 0 : spell.front();
            }
        }
    }
};
constexpr UnitHeads kUnitHeads;

// Walks the units of GBK bytes: a byte from 0x81 up with a byte after it
// starts a two-byte unit whatever that byte is; the scan never re-synchronises.
template <typename OnOne, typename OnTwo> void forEachUnit(QByteArrayView gbk, OnOne onOne, OnTwo onTwo) {
    const auto *p = reinterpret_cast<const unsigned char *>(gbk.data());
    const auto *end = p + gbk.size();
    while (p < end) {
        const unsigned char byte = *p;
        if (byte < kFirstLead || p + 1 == end) {
            onOne(byte);
            ++p;
        } else {
            onTwo(byte, p[1]);
            p += 2;
        }
    }
}

} // namespace

QByteArray CharSpell(const char *unit, qsizetype length) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(unit);
    std::string_view spell;
    if (length == 1)
        spell = oneByteSpell(bytes[0]);
    else if (length == 2)
        spell = twoByteSpell(bytes[0], bytes[1]);
    return QByteArray(spell.data(), qsizetype(spell.size()));
}

QByteArray HzSpellOf(QByteArrayView gbk) {
    // A two-byte unit gives at most 6 letters and a blank, a one-byte unit 2
    // bytes; the slack lets a syllable be copied as its whole 6-byte entry.
    constexpr qsizetype slack = 6;
    QByteArray result(gbk.size() / 2 * 7 + gbk.size() % 2 * 2 + slack, Qt::Uninitialized);
    char *const begin = result.data();
    char *out = begin;
    auto separate = [&] {
        *out = ' ';
        out += out != begin;
    };
    forEachUnit(
        gbk,
        [&](unsigned char byte) {
            if (const char c = kAsciiKept[byte]) {
                separate();
                *out++ = c;
            }
        },
        [&](unsigned char lead, unsigned char trail) {
            if (outsideCells(lead, trail))
                return;
            if (isSymbolRow(lead)) {
                const std::string_view piece = symbolRowSpell(lead, trail);
                if (!piece.empty()) {
                    separate();
                    out = std::copy(piece.begin(), piece.end(), out);
                }
                return;
            }
            const char *entry = cellEntry(lead, trail);
            if (entry[0]) {
                separate();
                std::memcpy(out, entry + 1, 6);
                out += entry[0];
            }
        });
    result.truncate(out - begin);
    return result;
}

QByteArray HzSpellOf(const char *gbk, qsizetype length) {
    return HzSpellOf(QByteArrayView(gbk, length));
}

QByteArray PyHeadOf(QByteArrayView gbk) {
    // Every unit gives at most one character. Both candidates are looked up
    // and one is chosen without a branch, since mixed Chinese and Latin text
    // switches between one- and two-byte units too often to predict; a 0
    // (nothing) is written and then overwritten.
    if (gbk.isEmpty())
        return {};
    QByteArray result(gbk.size(), Qt::Uninitialized);
    char *const begin = result.data();
    char *out = begin;
    const auto *p = reinterpret_cast<const unsigned char *>(gbk.data());
    const auto *const last = p + gbk.size() - 1;
    while (p < last) {
        const unsigned byte = p[0];
        const bool twoBytes = byte >= kFirstLead;
        const char one = kAsciiKept[byte];
        const char two = kUnitHeads.head[(byte & 0x7F) << 8 | p[1]];
        const char c = twoBytes ? two : one;
        *out = c;
        out += c != 0;
        p += 1 + twoBytes;
    }
    if (p == last) {
        // A lone last byte: a lead byte there gives nothing, like any byte from 0x7B up.
        const char c = kAsciiKept[*p];
        *out = c;
        out += c != 0;
    }
    result.truncate(out - begin);
    return result;
}

QByteArray PyHeadOf(const char *gbk, qsizetype length) {
    return PyHeadOf(QByteArrayView(gbk, length));
}

QByteArray toGbkForSpelling(QStringView text) {
    return toGbk(text);
}

QString HzSpellOf(QStringView text) {
    return QString::fromLatin1(HzSpellOf(toGbkForSpelling(text)));
}

QString PyHeadOf(QStringView text) {
    return QString::fromLatin1(PyHeadOf(toGbkForSpelling(text)));
}

} // namespace qm
