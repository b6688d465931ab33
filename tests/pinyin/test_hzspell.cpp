// The conversion rules of the pinyin converter, on Unicode text and on raw GBK bytes.
#include "pinyin/hzspell.h"

#include <QtTest>

using namespace qm;

// Holds the pinyin converter to its rules through three entry points: HzSpellOf for full pinyin,
// PyHeadOf for initials and CharSpell for a single unit. Qt Test runs a test function once for
// each row that its _data partner adds, and QFETCH picks the columns up by name. Expected values
// are written out by hand in those tables. The last two tests build their inputs in loops instead,
// and check the text functions against general rules and against CharSpell. No test leaves state
// behind for another, so they can run alone or in any order.
class TestHzSpell : public QObject {
    Q_OBJECT

  private slots:
    void unicodeText_data();
    void unicodeText();
    void gbkBytes_data();
    void gbkBytes();
    void charSpell_data();
    void charSpell();
    void readings_data();
    void readings();
    void fullPinyinHasNoStrayBlanks();
    void textsAgreeWithUnitSpellings();
};

// Decodes a literal as UTF-8, so the tables can hold Chinese text directly and still fill QString
// columns.
static QString u8(const char *text) {
    return QString::fromUtf8(text);
}

void TestHzSpell::unicodeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("initials");

    // The values must be streamed in the order the columns were added: text, full, initials.
    const auto row = [](const char *name, const char *text, const char *full, const char *initials) {
        QTest::newRow(name) << u8(text) << u8(full) << u8(initials);
    };
    row("empty", "", "", "");
    row("name", "张三", "zhang san", "zs");
    // U+3000 parts the syllables just as a plain blank does, and adds nothing to the initials.
    row("ideographic space", "张\u3000三", "zhang san", "zs");
    // A letter is a unit of its own: it gets a blank before it in the full form and keeps its
    // case, also among the initials.
    row("drug with letter", "维生素C", "wei sheng su C", "wssC");
    row("full-width letters and digits", "ＡＢＣ１２３", "A B C 1 2 3", "ABC123");
    row("full-width parentheses", "（Ｘ）", "( X )", "(X)");
    row("full-width square brackets", "［ａ］", "[ a ]", "[a]");
    // The initial is the first character of a unit's spelling, here a digit. The units spell 1, 2
    // and 10, so the initials are 1, 2 and 1.
    row("circled numbers", "①②⑩", "1 2 10", "121");
    row("Roman numeral twelve", "Ⅻ", "12", "1");
    // Greek letters spell with one or two Latin letters. Only the first counts as the initial: th,
    // ph and o give tpo.
    row("Greek", "ΘΦω", "th ph o", "tpo");
    // A dropped sign leaves no gap of its own. The single blanks in "a b c" are those that stand
    // between any two spelled units.
    row("dropped ASCII signs", "a,b;c", "a b c", "abc");
    row("Chinese punctuation", "。，、", "", "");
    // Latin words are not kept together in the full form, since each letter is a unit. The
    // initials, joined without blanks, give the word back without its apostrophe.
    row("apostrophe", "O'Brien", "O B r i e n", "OBrien");
    row("every dropped ASCII sign", " '/,;=\\_`{|}~", "", "");
    row("kept ASCII signs", "!\"#$%&()*+-.:<>?@[]^", "! \" # $ % & ( ) * + - . : < > ? @ [ ] ^",
        "!\"#$%&()*+-.:<>?@[]^");
    // Width matters: the ASCII exclamation mark is kept in the row above, but its full-width form
    // is dropped.
    row("full-width yen and exclamation", "￥！１", "1", "1");
    row("full-width backslash", "＼", "", "");
    row("kana and box drawing", "あ┌", "", "");
    row("case kept", "Ab", "A b", "Ab");
    row("ginseng", "人参", "ren can", "rc");
    // Characters GBK cannot hold give nothing, never a question mark.
    row("Hangul", "가b", "b", "b");
    row("emoji", "x\xf0\x9f\x98\x80y", "x y", "xy");
    row("euro sign", "€5", "5", "5");
    // Pairs with the rows for unmappable characters: a question mark that was typed stays, so
    // dropping cannot be done by removing question marks after the text is encoded.
    row("real question mark", "?", "?", "?");
    // A surrogate without its partner has no valid UTF-8 form, so the string is put together from
    // a QChar instead of going through u8 alone.
    QTest::newRow("lone surrogate") << (QString(QChar(0xD800)) + u8("z")) << u8("z") << u8("z");
    row("compatibility ideographs", "\uF92C\uFA0C", "", "");
    // Only the first two have a reading. The other two give nothing, neither a syllable nor an
    // initial.
    row("unit characters", "瓩兛兝瓱", "qianwa qianke", "qq");
}

void TestHzSpell::unicodeText() {
    QFETCH(QString, text);
    QFETCH(QString, full);
    QFETCH(QString, initials);
    QCOMPARE(HzSpellOf(QStringView(text)), full);
    QCOMPARE(PyHeadOf(QStringView(text)), initials);
}

void TestHzSpell::gbkBytes_data() {
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QByteArray>("full");
    QTest::addColumn<QByteArray>("initials");

    // The input is written in hex: D5C5 is 张, C8FD is 三, 31 the digit 1, 61 the letter a.
    struct Row {
        const char *name, *hex, *full, *initials;
    };
    // Rows named for ends and gaps probe both sides of a table's limits. A2B1 spells 1 and A2C4
    // spells 20, the ends of one run, while A2B0 just before it must give nothing. Moving a limit
    // by one cell breaks one row or the other.
    const Row rows[] = {
        {"lead byte last", "61 B0", "a", "a"},
        {"lead byte last after a unit", "D5C5 B0", "zhang", "z"},
        {"low trail swallows the digit", "B031 78", "x", "x"},
        {"low trail in a symbol row", "A331 A232", "", ""},
        {"trail 7F", "B07F 61", "a", "a"},
        {"trail FF", "B0FF 61", "a", "a"},
        {"symbol row trail FF", "A2FF A3FF A6FF", "", ""},
        {"lead FF", "FFA1 FF40", "", ""},
        // 81D5 is a character of its own, leaving C5 as a lone last byte.
        {"scan never resynchronises", "81D5 C5", "ci", "c"},
        {"0x80 alone is one byte", "80 41", "A", "A"},
        {"control characters", "09 0D 0A 7F 01 7A", "z", "z"},
        {"blanks collapse", "20 20 D5C5 20 20 A1A1 20 C8FD 20 20", "zhang san", "zs"},
        {"user-defined area", "AAA1 F8A1 A140", "", ""},
        {"no reading", "FE40 FE4F FD9C FDA0 83C0 AD9F", "", ""},
        {"first GBK cell", "8140", "kao", "k"},
        {"number table gaps", "A2A0 A2AB A2B0 A2E3 A2EF A2FD A2FE", "", ""},
        {"number table ends", "A2A1 A2AA A2B1 A2C4 A2C5 A2D8 A2D9 A2E2 A2E5 A2EE A2F1 A2FC",
         "1 10 1 20 1 20 1 10 1 10 1 12", "111212111111"},
        {"Greek table ends", "A6A1 A6A7 A6B8 A6C1 A6C8 A6D8", "a e o a th o", "aeoato"},
        {"Greek gaps", "A6A0 A6B9 A6C0 A6D9 A6E0", "", ""},
        {"full-width kept edges", "A3A8 A3B0 A3B9 A3C1 A3DA A3DB A3DD A3E1 A3FA", "( 0 9 A Z [ ] a z",
         "(09AZ[]az"},
        {"full-width dropped", "A3A1 A3A4 A3A7 A3AA A3AF A3BA A3C0 A3DC A3DE A3E0 A3FB A3FE", "", ""},
    };
    // fromHex skips the blanks in the hex text, so they only group the bytes into units for the
    // reader. A blank in the input itself is written as 20.
    for (const Row &row : rows)
        QTest::newRow(row.name) << QByteArray::fromHex(row.hex) << QByteArray(row.full)
                                << QByteArray(row.initials);
}

void TestHzSpell::gbkBytes() {
    QFETCH(QByteArray, gbk);
    QFETCH(QByteArray, full);
    QFETCH(QByteArray, initials);
    QCOMPARE(HzSpellOf(gbk), full);
    QCOMPARE(PyHeadOf(gbk), initials);
    // The overload taking a pointer and a length must give the same result as the one taking a
    // byte array.
    QCOMPARE(HzSpellOf(gbk.constData(), gbk.size()), full);
    QCOMPARE(PyHeadOf(gbk.constData(), gbk.size()), initials);
}

void TestHzSpell::charSpell_data() {
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("spell");

    QTest::newRow("letter") << QByteArray("q") << QByteArray("q");
    // Taken alone, a blank has an empty spelling. Parting the syllables is the work of the text
    // functions.
    QTest::newRow("blank") << QByteArray(" ") << QByteArray();
    QTest::newRow("high byte alone") << QByteArray("\xB0") << QByteArray();
    QTest::newRow("low trail") << QByteArray("\xB0\x39") << QByteArray();
    QTest::newRow("ideograph") << QByteArray("\xD5\xC5") << QByteArray("zhang");
    QTest::newRow("symbol") << QByteArray("\xA1\xA3") << QByteArray();
    QTest::newRow("number") << QByteArray("\xA2\xEE") << QByteArray("10");
    QTest::newRow("Greek") << QByteArray("\xA6\xD7") << QByteArray("ps");
    QTest::newRow("full-width") << QByteArray("\xA3\xC3") << QByteArray("C");
    // Built from a count and a character, because a QByteArray made from the literal "\0" would
    // stop at the terminator and be empty.
    QTest::newRow("NUL") << QByteArray(1, '\0') << QByteArray();
}

void TestHzSpell::charSpell() {
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, spell);
    // CharSpell takes one unit per call, so the length passed here is 1 or 2.
    QCOMPARE(CharSpell(unit.constData(), unit.size()), spell);
}

void TestHzSpell::readings_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("reading");

    const char *const rows[][2] = {// Characters with several readings: the reading fixed for names.
                                   {"长", "zhang"},
                                   {"行", "hang"},
                                   {"重", "zhong"},
                                   {"单", "dan"},
                                   {"曾", "ceng"},
                                   {"区", "qu"},
                                   {"仇", "chou"},
                                   {"朴", "pu"},
                                   {"参", "can"},
                                   {"藏", "cang"},
                                   {"乐", "le"},
                                   {"柏", "bai"},
                                   {"薄", "bao"},
                                   {"查", "cha"},
                                   {"覃", "tan"},
                                   {"调", "tiao"},
                                   // Unit characters read as one syllable.
                                   {"瓩", "qianwa"},
                                   {"兛", "qianke"},
                                   {"瓸", "baiwa"},
                                   {"兡", "baike"},
                                   {"兞", "haoke"},
                                   {"兙", "shike"},
                                   {"瓧", "shiwa"},
                                   {"瓰", "fenwa"},
                                   {"兣", "gongli"},
                                   {"嗧", "jialun"},
                                   {"匁", "mangmi"},
                                   // Rare characters known by a Korean reading.
                                   {"椧", "myeong"},
                                   {"穒", "kweok"},
                                   {"栍", "saeng"},
                                   {"闏", "phdeng"},
                                   // u with diaeresis is typed as v.
                                   {"绿", "lv"},
                                   {"女", "nv"},
                                   {"略", "lve"},
                                   // GBK areas beyond GB2312, and readings found outside kMandarin.
                                   {"丂", "kao"},
                                   {"龥", "yu"},
                                   {"烪", "guan"}};
    // The character itself serves as the row's name, so a failure shows which one was misread.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << u8(row[0]) << QString::fromLatin1(row[1]);
}

void TestHzSpell::readings() {
    QFETCH(QString, character);
    QFETCH(QString, reading);
    QCOMPARE(HzSpellOf(QStringView(character)), reading);
    // Even a reading that stands for two syllables gives one initial: qianwa gives q. For lv the
    // initial is l.
    QCOMPARE(PyHeadOf(QStringView(character)), reading.left(1));
}

void TestHzSpell::fullPinyinHasNoStrayBlanks() {
    // Every pair of units, including pieces that give nothing, around and between blanks.
    const QList<QByteArray> pieces = {" ", "a", "\xD5\xC5", "\xA1\xA3", "\xA2\xEE", "\xFE\x40", "'"};
    // Seven pieces in three places make 343 texts. Every piece is a whole unit, so joining them
    // never forms a new two-byte character across a seam. With a letter on both sides of the
    // apostrophe the result must be "a a", with one blank and not two.
    for (const QByteArray &a : pieces) {
        for (const QByteArray &b : pieces) {
            for (const QByteArray &c : pieces) {
                const QByteArray text = a + b + c;
                const QByteArray full = HzSpellOf(text);
                // Only the placing of blanks is checked here, not the spelling. The text is
                // reported in hex because its bytes are not readable as they stand.
                QVERIFY2(!full.startsWith(' ') && !full.endsWith(' ') && !full.contains("  "),
                         text.toHex().constData());
            }
        }
    }
}

void TestHzSpell::textsAgreeWithUnitSpellings() {
    // The text conversions take faster paths than CharSpell; every pair of
    // bytes, one unit of two or two units of one, must come out the same.
    for (int first = 0; first <= 0xFF; ++first) {
        // Both loops run through all 256 values, which makes 65,536 texts, among them pairs that
        // are no GBK character.
        for (int second = 0; second <= 0xFF; ++second) {
            const char bytes[2] = {char(first), char(second)};
            QList<QByteArray> pieces;
            // From 0x81 up the first byte takes the second with it, whatever that is. Below that,
            // 0x80 included, the two bytes are separate units. So 61 B0 is split into "a" and a
            // lone lead byte that spells nothing, while B0 31 stays one unit.
            if (first >= 0x81)
                pieces = {CharSpell(bytes, 2)};
            else
                pieces = {CharSpell(bytes, 1), CharSpell(bytes + 1, 1)};
            QByteArray initials;
            QByteArrayList nonEmpty;
            for (const QByteArray &piece : pieces) {
                // left(1) of an empty spelling is empty, so a unit without a reading adds no
                // initial.
                initials += piece.left(1);
                // Empty spellings are left out before joining, or the join would put a blank
                // beside nothing. For 61 20 the expected full form is "a", not "a" with a blank
                // after it.
                if (!piece.isEmpty())
                    nonEmpty.append(piece);
            }
            // The length is given outright because either byte may be zero, which would otherwise
            // end the text early.
            const QByteArrayView text(bytes, 2);
            const QByteArray where = text.toByteArray().toHex();
            QVERIFY2(PyHeadOf(text) == initials, where.constData());
            QVERIFY2(HzSpellOf(text) == nonEmpty.join(' '), where.constData());
        }
    }
}

// Runs without an application object, as the conversions here need neither an event loop nor a
// window.
QTEST_APPLESS_MAIN(TestHzSpell)
#include "test_hzspell.moc"
