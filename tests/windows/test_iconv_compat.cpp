// The iconv the Windows build gives FreeXL and libmdb: the conversions they
// ask for, and the errors iconv's callers rely on to stop or to grow a buffer.
#include <QtTest>

#include <cerrno>
#include <iconv.h>

namespace {

// What one call of iconv left behind. error is 0 unless the call failed, and inputLeft counts the
// bytes it did not consume.
struct Converted {
    size_t result = 0;
    int error = 0;
    QByteArray out;
    size_t inputLeft = 0;
};

// Converts in a single call with an output buffer of exactly room bytes, so a test can make the
// buffer too small on purpose.
Converted convert(const char *to, const char *from, const QByteArray &in, size_t room = 256) {
    Converted c;
    iconv_t cd = iconv_open(to, from);
    // A refused name is reported like a failed conversion, with result -1 and errno in error.
    // There is no descriptor to close then.
    if (cd == (iconv_t)-1) {
        c.error = errno;
        c.result = size_t(-1);
        return c;
    }
    // iconv takes a pointer to non-const input and moves it forward, so it works on a copy and the
    // caller's bytes stay as they are.
    QByteArray input = in;
    QByteArray output(int(room), '\0');
    char *inPtr = input.data();
    size_t inLeft = size_t(input.size());
    char *outPtr = output.data();
    size_t outLeft = room;
    // errno is cleared so that a value left by an earlier call cannot be taken for this one's.
    errno = 0;
    c.result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    c.error = c.result == size_t(-1) ? errno : 0;
    // iconv lowers outLeft by what it writes: with room 4 and 1 byte left over, the first 3 bytes
    // are the result.
    c.out = output.left(int(room - outLeft));
    c.inputLeft = inLeft;
    // Closing comes after errno was copied, because the close may change it.
    iconv_close(cd);
    return c;
}

} // namespace

class TestIconvCompat : public QObject {
    Q_OBJECT
  private slots:
    void convertsTheCodePagesWorkbooksName_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("GBK") << QByteArray("CP936") << QByteArray("\xD6\xD0\xCE\xC4")
                             << QStringLiteral("中文");
        QTest::newRow("Big5") << QByteArray("CP950") << QByteArray("\xA4\xA4\xA4\xE5")
                              << QStringLiteral("中文");
        QTest::newRow("Latin") << QByteArray("CP1252") << QByteArray("caf\xE9 \x80")
                               << QStringLiteral("café €");
        QTest::newRow("DOS") << QByteArray("CP437") << QByteArray("\x82") << QStringLiteral("é");
        QTest::newRow("ASCII") << QByteArray("ASCII") << QByteArray("A1") << QStringLiteral("A1");
        QTest::newRow("Mac") << QByteArray("MacRoman") << QByteArray("\x8E") << QStringLiteral("é");
        // The length is given because the bytes contain a zero, at which QByteArray would
        // otherwise stop. The last four bytes are the surrogates D83D and DE00, which must join
        // into the one character U+1F600.
        QTest::newRow("UTF-16 with a pair")
            << QByteArray("UTF-16LE") << QByteArray("\x2D\x4E\x3D\xD8\x00\xDE", 6) << QStringLiteral("中😀");
        QTest::newRow("UCS-2 of libmdb")
            << QByteArray("UCS-2LE") << QByteArray("\x87\x65", 2) << QStringLiteral("文");
    }
    void convertsTheCodePagesWorkbooksName() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const Converted c = convert("UTF-8", from.constData(), bytes);
        // iconv returns the number of characters it converted irreversibly, not a length, so 0
        // means that nothing was replaced.
        QCOMPARE(c.result, size_t(0));
        QCOMPARE(QString::fromUtf8(c.out), text);
        QCOMPARE(c.inputLeft, size_t(0));
    }

    void writesBackToTheOldCodePage() {
        // libmdb writes text back the other way.
        const Converted c = convert("CP936", "UTF-8", QStringLiteral("处方").toUtf8());
        QCOMPARE(c.result, size_t(0));
        QCOMPARE(c.out, QByteArray("\xB4\xA6\xB7\xBD"));
        const Converted wide = convert("UCS-2LE", "UTF-8", QStringLiteral("方").toUtf8());
        // U+65B9 comes out low byte first. Comparing with exactly two bytes also shows that no
        // byte order mark is put in front.
        QCOMPARE(wide.out, QByteArray("\xB9\x65", 2));
    }

    void errorsAsIconvGivesThem_data() {
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("converted");
        // Each of the two characters takes 3 bytes in UTF-8. The first fits into 4, the second
        // does not fit into the 1 byte left, and no part of it may be written.
        QTest::newRow("output full after one") << QByteArray("UTF-8") << QByteArray("CP936")
                                               << QByteArray("\xD6\xD0\xCE\xC4") << 4 << E2BIG << 3;
        // A lead byte without its second byte gives EINVAL, which tells the caller to come back
        // with more input. EILSEQ is for input that more bytes would not mend.
        QTest::newRow("half a character at the end")
            << QByteArray("UTF-8") << QByteArray("CP936") << QByteArray("A\xD6") << 16 << EINVAL << 1;
        QTest::newRow("not a character")
            << QByteArray("UTF-8") << QByteArray("UTF-8") << QByteArray("A\xFF\xFF") << 16 << EILSEQ << 1;
        // The low surrogate comes first with no high one before it, so nothing is converted. The
        // length is needed because the first byte is zero.
        QTest::newRow("lone surrogate") << QByteArray("UTF-8") << QByteArray("UTF-16LE")
                                        << QByteArray("\x00\xDC", 2) << 16 << EILSEQ << 0;
        // The input is valid UTF-8, but the target page lacks the second character. It must stop
        // there, with only the x written, and not put in a substitute.
        QTest::newRow("no such character in the target")
            << QByteArray("CP1252") << QByteArray("UTF-8") << QStringLiteral("x中").toUtf8() << 16 << EILSEQ
            << 1;
    }
    void errorsAsIconvGivesThem() {
        QFETCH(QByteArray, to);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, bytes);
        QFETCH(int, room);
        QFETCH(int, error);
        QFETCH(int, converted);
        const Converted c = convert(to.constData(), from.constData(), bytes, size_t(room));
        QCOMPARE(c.result, size_t(-1));
        QCOMPARE(c.error, error);
        // What was converted before the stop stays converted, and the input
        // is left at the character that stopped it.
        QCOMPARE(c.out.size(), converted);
        QVERIFY(c.inputLeft > 0);
    }

    void unknownNamesAreRefused() {
        // The names cover an unknown word, a prefix without a number, a number that is no known
        // page, and an empty name.
        for (const char *name : {"EBCDIC-XYZ", "CP", "CP99999", ""}) {
            // Cleared on every round, so that the EINVAL of one name cannot pass for that of the
            // next.
            errno = 0;
            QCOMPARE(iconv_open("UTF-8", name), (iconv_t)-1);
            QCOMPARE(errno, EINVAL);
        }
    }
};

QTEST_GUILESS_MAIN(TestIconvCompat)
#include "test_iconv_compat.moc"
