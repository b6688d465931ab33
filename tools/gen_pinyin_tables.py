#!/usr/bin/env python3
"""Writes src/pinyin/pinyin_tables.h, the constant tables of the pinyin converter.

Usage: gen_pinyin_tables.py [--unihan DIR] [--output FILE]

The readings come from the Unihan database that Debian's unicode-data package
installs (DIR defaults to /usr/share/unicode). Only the python standard library
is used; running the script again on the same data reproduces the file byte for
byte, so the committed output can be checked against it.

How a GBK ideograph gets its one reading, first rule that applies:
  1. The fixed readings below (unit characters, non-Mandarin names, and the
     characters whose usual reading in names differs from the dictionary's first).
  2. kMandarin, its first value (the mainland reading).
  3. The first reading of kHanyuPinyin, then kXHC1983, kHanyuPinlu, kTGHZ2013.
  4. For the few GBK ideographs no Mandarin field covers (U+685B, U+70EA,
     U+74FC, U+7505 in Unicode 15.0): the Mandarin reading that characters
     sharing the same Cantonese reading (kCantonese, tone included) carry most
     often, ties broken alphabetically. Unihan_Variants names no variant for
     any of them, and their Cantonese reading is the only sound the data gives.
Tones are dropped; u with diaeresis becomes v (lv, nve), the way pinyin is
typed on a keyboard, so lü and lu stay apart.
"""

import argparse
import bz2
import collections
import os
import re
import sys
import unicodedata

LEADS = range(0x81, 0xFF)
TRAILS = range(0x40, 0xFF)  # 191 cells a row; trail 0x7F is never used by GBK
CELLS_PER_ROW = len(TRAILS)

# Ideographs in GBK that stay without a reading: the compatibility ideographs
# and two unit characters.
NO_READING = [0x83C0, 0xAD9F] + list(range(0xFD9C, 0xFDA1)) + list(range(0xFE40, 0xFE50))

FIXED_READINGS = {
    # Unit characters, read as one syllable of two.
    "瓩": "qianwa", "兛": "qianke", "瓸": "baiwa", "兡": "baike", "兞": "haoke",
    "兙": "shike", "瓧": "shiwa", "瓰": "fenwa", "兣": "gongli", "嗧": "jialun",
    "匁": "mangmi",
    # Rare characters known by a Korean reading.
    "椧": "myeong", "穒": "kweok", "栍": "saeng", "闏": "phdeng",
    # Characters with several readings: the one names and drug terms need.
    "长": "zhang", "行": "hang", "重": "zhong", "单": "dan", "曾": "ceng",
    "区": "qu", "仇": "chou", "朴": "pu", "参": "can", "藏": "cang",
    "乐": "le", "柏": "bai", "薄": "bao", "查": "cha", "覃": "tan", "调": "tiao",
}

FALLBACK_FIELDS = ["kHanyuPinyin", "kXHC1983", "kHanyuPinlu", "kTGHZ2013"]

# Row A2: small Roman numerals, numbers with full stop, parenthesised,
# circled, parenthesised ideographic, Roman numerals; trails A1..FE.
A2_NUMBERS = ([str(n) for n in range(1, 11)] + [""] * 6 + [str(n) for n in range(1, 21)] * 2
              + [str(n) for n in range(1, 11)] + [""] * 2 + [str(n) for n in range(1, 11)]
              + [""] * 2 + [str(n) for n in range(1, 13)] + [""] * 2)

GREEK = ["a", "b", "g", "d", "e", "z", "e", "th", "i", "k", "l", "m",
         "n", "x", "o", "p", "r", "s", "t", "u", "ph", "kh", "ps", "o"]

ASCII_DROPPED = set(b"',/;=\\_`")
ASCII_KEPT = [b for b in range(0x21, 0x7B) if b not in ASCII_DROPPED]

# Row A3 is full-width ASCII (trail - 0x80); these trails are kept.
A3_KEPT = ([0xA8, 0xA9] + list(range(0xB0, 0xBA)) + list(range(0xC1, 0xDC)) + [0xDD]
           + list(range(0xE1, 0xFB)))


def is_ideograph(cp):
    return 0x3400 <= cp <= 0x4DBF or 0x4E00 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF


def gbk_char(code):
    try:
        text = bytes([code >> 8, code & 0xFF]).decode("gbk")
    except UnicodeDecodeError:
        return None
    return text if len(text) == 1 else None


def plain(reading):
    decomposed = unicodedata.normalize("NFD", reading.lower()).replace("u\u0308", "v")
    result = "".join(c for c in decomposed if not unicodedata.combining(c))
    if not re.fullmatch("[a-z]{1,6}", result):
        raise ValueError("unexpected reading %r" % reading)
    return result


def load_fields(path):
    fields = collections.defaultdict(dict)
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cp, field, value = line.rstrip("\n").split("\t")
            fields[int(cp[2:], 16)][field] = value
    return fields


def first_reading(entry, field):
    value = entry[field].split()[0]
    if field == "kMandarin":
        return value
    if field == "kHanyuPinlu":
        return value.split("(")[0]
    return value.split(":")[1].split(",")[0]


def unihan_version(path):
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("# Unicode version:"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def cantonese_fallback(fields):
    """Maps a Cantonese reading to the Mandarin reading most often paired with it."""
    votes = collections.defaultdict(collections.Counter)
    for entry in fields.values():
        if "kMandarin" in entry and "kCantonese" in entry:
            mandarin = plain(first_reading(entry, "kMandarin"))
            for jyutping in entry["kCantonese"].split():
                votes[jyutping][mandarin] += 1

    def pick(jyutping):
        counter = votes.get(jyutping)
        if not counter:
            return None
        return min(counter.items(), key=lambda kv: (-kv[1], kv[0]))[0]

    return pick


def build(unihan_dir):
    readings_path = os.path.join(unihan_dir, "Unihan_Readings.txt.bz2")
    fields = load_fields(readings_path)
    by_cantonese = cantonese_fallback(fields)

    fixed_codes = {}
    for ch, reading in FIXED_READINGS.items():
        code = int.from_bytes(ch.encode("gbk"), "big")
        fixed_codes[code] = reading

    cells = [0] * (len(LEADS) * CELLS_PER_ROW)
    readings = {}
    fallbacks = []
    for lead in LEADS:
        if 0xA1 <= lead <= 0xA9:
            continue  # symbol rows
        for trail in TRAILS:
            code = lead << 8 | trail
            ch = gbk_char(code)
            if ch is None or not is_ideograph(ord(ch)):
                continue
            if code in NO_READING:
                continue
            if code in fixed_codes:
                readings[code] = fixed_codes[code]
                continue
            entry = fields.get(ord(ch), {})
            source = next((f for f in ["kMandarin"] + FALLBACK_FIELDS if f in entry), None)
            if source:
                readings[code] = plain(first_reading(entry, source))
                continue
            jyutping = entry.get("kCantonese", "").split()
            guess = by_cantonese(jyutping[0]) if jyutping else None
            if guess is None:
                raise SystemExit("no reading for GBK %04X U+%04X" % (code, ord(ch)))
            readings[code] = guess
            fallbacks.append((code, ord(ch), jyutping[0], guess))

    for code in NO_READING:
        ch = gbk_char(code)
        if ch is None or not is_ideograph(ord(ch)):
            raise SystemExit("GBK %04X is expected to be an ideograph" % code)

    syllables = sorted(set(readings.values()))
    number = {s: i + 1 for i, s in enumerate(syllables)}
    for code, reading in readings.items():
        cells[((code >> 8) - 0x81) * CELLS_PER_ROW + (code & 0xFF) - 0x40] = number[reading]
    return unihan_version(readings_path), syllables, cells, fallbacks


def c_entry(text):
    """A length byte followed by the letters, as a C initialiser."""
    return "{%d%s}" % (len(text), "".join(", '%s'" % c for c in text))


def render(version, syllables, cells, fallbacks):
    out = []
    w = out.append
    w("// Generated by tools/gen_pinyin_tables.py from Unihan_Readings.txt")
    w("// (Unicode %s). Do not edit: change the script and run it again." % version)
    w("//")
    w("// Readings guessed from the Cantonese reading (no Mandarin field in Unihan):")
    for code, cp, jyutping, guess in fallbacks:
        w("//   %04X U+%04X %s -> %s" % (code, cp, jyutping, guess))
    w("//")
    w("// Entries of 3 or 7 bytes hold a length byte followed by the letters. The")
    w("// tables are constexpr so that derived tables can be built at compile time.")
    w("")
    w("#pragma once")
    w("")
    w("#include <cstdint>")
    w("")
    w("namespace qm::pinyin_tables {")
    w("")
    w("inline constexpr int kFirstLead = 0x%02X;" % LEADS[0])
    w("inline constexpr int kFirstTrail = 0x%02X;" % TRAILS[0])
    w("inline constexpr int kCellsPerRow = %d; // trails 0x40..0xFE" % CELLS_PER_ROW)
    w("inline constexpr int kRowCount = %d;    // leads 0x81..0xFE" % len(LEADS))
    w("inline constexpr int kReadingCellCount = kRowCount * kCellsPerRow;")
    w("")
    w("// Syllables in alphabetical order, numbered from 1; entry 0 stands for no reading.")
    w("inline constexpr int kSyllableCount = %d;" % len(syllables))
    w("inline constexpr char kSyllables[kSyllableCount + 1][7] = {")
    w("    {0},")
    for i, s in enumerate(syllables, 1):
        w("    %s, // %d" % (c_entry(s), i))
    w("};")
    w("")
    w("// Syllable number of each two-byte unit, 0 for none.")
    w("inline constexpr std::uint16_t kReadingCells[kReadingCellCount] = {")
    for r, lead in enumerate(LEADS):
        row = cells[r * CELLS_PER_ROW:(r + 1) * CELLS_PER_ROW]
        w("    // lead %02X" % lead)
        for start in range(0, CELLS_PER_ROW, 16):
            w("    " + " ".join("%d," % n for n in row[start:start + 16]))
    w("};")
    w("")
    w("// Row A2, trails A1..FE: the digits of the numbered symbols.")
    w("inline constexpr char kRowA2Numbers[94][3] = {")
    for i in range(0, 94, 8):
        w("    " + " ".join(c_entry(n) + "," for n in A2_NUMBERS[i:i + 8]))
    w("};")
    w("")
    w("// Row A6: Greek letters, capitals from A1 and small ones from C1.")
    w("inline constexpr char kGreek[24][3] = {")
    for i in range(0, 24, 8):
        w("    " + " ".join(c_entry(g) + "," for g in GREEK[i:i + 8]))
    w("};")
    w("")
    w("// The byte itself for the kept ASCII characters, 0 for the dropped ones.")
    w("inline constexpr char kAsciiKept[256] = {")
    kept = [b if b in ASCII_KEPT else 0 for b in range(256)]
    for i in range(0, 256, 16):
        w("    " + " ".join("%d," % b for b in kept[i:i + 16]))
    w("};")
    w("")
    w("// Row A3, trails A1..FE: the ASCII character a kept full-width one becomes, or 0.")
    w("inline constexpr char kRowA3Kept[94] = {")
    a3 = [t - 0x80 if t in A3_KEPT else 0 for t in range(0xA1, 0xFF)]
    for i in range(0, 94, 16):
        w("    " + " ".join("%d," % b for b in a3[i:i + 16]))
    w("};")
    w("")
    w("} // namespace qm::pinyin_tables")
    return "\n".join(out) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unihan", default="/usr/share/unicode")
    parser.add_argument("--output", default=os.path.join(here, "..", "src", "pinyin", "pinyin_tables.h"))
    args = parser.parse_args()
    assert len(A2_NUMBERS) == 94
    text = render(*build(args.unihan))
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
