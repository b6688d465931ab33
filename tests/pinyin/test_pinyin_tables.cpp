// The generated tables: which cells hold a reading, the syllable list, and
// that the committed table source is what the generator makes of the data.
#include "pinyin/hzspell.h"
#include "pinyin/pinyin_tables.h"
#include "support/system_fixtures.h"

#include <QtTest>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

using namespace qm;
using qm::test::runsOnWindows;

// Checks the reading tables from three sides. Two-byte cells go through CharSpell and are compared
// with Qt's own view of them, less the exceptions in hasNoReadingByRule. The syllable list is
// walked for form and order, and the generator is run again so that its file can be compared with
// the committed one. The first check is skipped on Windows, the last where python3 or its data is
// absent.
class TestPinyinTables : public QObject {
    Q_OBJECT

  private slots:
    void exactlyTheIdeographsHaveReadings();
    void syllablesAreSortedPlainLetters();
    void generatorReproducesCommittedTables();
};

// Ideographs as Qt's GBK decoder sees the cell.
static bool isIdeograph(unsigned char lead, unsigned char trail) {
    const char bytes[2] = {char(lead), char(trail)};
    QStringDecoder decoder("GBK");
    // decode converts only when its result becomes a QString, so hasError has to be asked after
    // this line. A cell counts only if it gives exactly one UTF-16 unit.
    const QString text = decoder.decode(QByteArrayView(bytes, 2));
    if (decoder.hasError() || text.size() != 1)
        return false;
    const QChar c = text.front();
    // The script alone is too wide: 々 and 〇 are Han as well, but not of category Letter_Other.
    return c.script() == QChar::Script_Han && c.category() == QChar::Letter_Other;
}

static bool hasNoReadingByRule(int code) {
    // Two single cells, 5 from FD9C and 16 from FE40 make 23, the difference between 20,923 and
    // the 20,900 counted below.
    return code == 0x83C0 || code == 0xAD9F || (code >= 0xFD9C && code <= 0xFDA0) ||
           (code >= 0xFE40 && code <= 0xFE4F);
}

void TestPinyinTables::exactlyTheIdeographsHaveReadings() {
    if (runsOnWindows())
        QSKIP("Qt on Windows has no GBK codec (no ICU); the program's own conversion is tested in "
              "test_hzspell");
    QVERIFY(QStringDecoder("GBK").isValid());
    static const QRegularExpression syllable(QStringLiteral("^[a-z]{1,6}$"));
    int withReading = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        if (lead == 0xA2 || lead == 0xA3 || lead == 0xA6)
            continue; // numbers, full-width ASCII and Greek, checked with the conversions
        // These rows must give no reading, even for a cell that Qt would call an ideograph.
        const bool symbolRow = lead >= 0xA1 && lead <= 0xA9;
        // The range runs over 0x7F too, which is no GBK trail byte, so a cell without a character
        // is also asked for.
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const int code = lead << 8 | trail;
            const char unit[2] = {char(lead), char(trail)};
            const QByteArray reading = CharSpell(unit, 2);
            const bool expected = !symbolRow && isIdeograph(lead, trail) && !hasNoReadingByRule(code);
            const QByteArray where = QByteArray::number(code, 16) + ' ' + reading;
            // Holds in both directions: a reading that is missing fails, and so does one where
            // none belongs.
            QVERIFY2(reading.isEmpty() != expected, where.constData());
            if (expected) {
                QVERIFY2(syllable.match(QString::fromLatin1(reading)).hasMatch(), where.constData());
                ++withReading;
            }
        }
    }
    // The 20,923 ideographs Qt finds in GBK, less 21 compatibility ideographs and two unit characters.
    QCOMPARE(withReading, 20900);
}

void TestPinyinTables::syllablesAreSortedPlainLetters() {
    using namespace pinyin_tables;
    QCOMPARE(kSyllables[0][0], char(0));
    QByteArray previous;
    // The bound is inclusive because kSyllableCount leaves out the empty entry 0. The first byte
    // of an entry is its length, the letters follow: 3, then zuo.
    for (int i = 1; i <= kSyllableCount; ++i) {
        const QByteArray syllable(kSyllables[i] + 1, kSyllables[i][0]);
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z]{1,6}$"))
                     .match(QString::fromLatin1(syllable))
                     .hasMatch(),
                 syllable.constData());
        // Strictly less, so a syllable listed twice fails as well. The first one passes because
        // the empty previous sorts before it.
        QVERIFY2(previous < syllable, syllable.constData());
        previous = syllable;
    }
    QCOMPARE(QByteArray(kSyllables[1] + 1, kSyllables[1][0]), QByteArray("a"));
    QCOMPARE(previous, QByteArray("zuo"));
}

void TestPinyinTables::generatorReproducesCommittedTables() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString unihan = QStringLiteral("/usr/share/unicode");
    if (python.isEmpty() || !QFile::exists(unihan + QStringLiteral("/Unihan_Readings.txt.bz2")))
        QSKIP("python3 or the Unihan data (package unicode-data) is missing");
    const QString source = qEnvironmentVariable("QM_SOURCE_DIR", QStringLiteral(QM_SOURCE_DIR_FALLBACK));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("pinyin_tables.h"));
    QProcess generator;
    generator.start(python, {source + QStringLiteral("/tools/gen_pinyin_tables.py"),
                             QStringLiteral("--unihan"), unihan, QStringLiteral("--output"), output});
    // Also false when the process could not start. The exit code means something only once it has
    // finished, for which it gets two minutes.
    QVERIFY(generator.waitForFinished(120000));
    QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());

    QFile made(output);
    QFile committed(source + QStringLiteral("/src/pinyin/pinyin_tables.h"));
    // Both are read without the Text flag, so a difference in line ends counts as a difference.
    QVERIFY(made.open(QIODevice::ReadOnly));
    QVERIFY(committed.open(QIODevice::ReadOnly));
    QVERIFY2(made.readAll() == committed.readAll(), "run tools/gen_pinyin_tables.py and commit its output");
}

QTEST_APPLESS_MAIN(TestPinyinTables)
#include "test_pinyin_tables.moc"
