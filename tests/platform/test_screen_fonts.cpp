// The package's fonts alone (QM_FONT_PACKAGES, as the package depends on
// them) draw a patient's name with ideographs of CJK Extensions A and B in
// the screen's font, the missing ones taken from the fallback font: no boxes
// in the desk, the lists or 处方管理.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QSet>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#include "support/system_fixtures.h"

// Lays out two names, each with a rare ideograph, and fails if a glyph is the box a font draws for
// a missing character. main writes a fontconfig setup from the file lists of the installed
// packages, points FONTCONFIG_FILE at it, and only then creates the application and runs the test.
// The test shapes each name in a QLabel's font, so it meets the font and fallback a widget would
// get.
class ScreenFontsTest : public QObject {
    Q_OBJECT

  private slots:
    void rareIdeographsAreDrawn_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Extension A") << QStringLiteral("李䶮");
        // U+2003E does not fit in 16 bits, so the QString holds it as a surrogate pair: three
        // QChars for two ideographs.
        QTest::newRow("Extension B") << QString(QStringLiteral("王") + QString::fromUcs4(U"\U0002003E"));
    }

    void rareIdeographsAreDrawn() {
        if (qm::test::runsOnWindows())
            QSKIP("Windows draws with its own fonts, not with the Debian packages' ones this checks through "
                  "fontconfig (the tests under Wine borrow them only to measure text)");
        QFETCH(QString, name);
        QLabel label(name);
        QTextLayout layout(name, label.font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            for (quint32 glyph : run.glyphIndexes()) {
                // Glyph 0 is what a font draws for a character it lacks; the message names the
                // font that left the box.
                QVERIFY2(glyph != 0, qPrintable(QStringLiteral("a box in ") + run.rawFont().familyName()));
                ++glyphs;
            }
        }
        // The count also fails a layout without glyph runs, where the loop above would have
        // checked nothing.
        QCOMPARE(glyphs, 2);
    }
};

namespace {

// A fontconfig setup that knows only the fonts the named packages install.
QByteArray fontsOfPackages(const QStringList &packages, const QString &cache) {
    // A set, so that a directory holding several fonts is written once.
    QSet<QString> dirs;
    for (const QString &package : packages) {
        QFile list(QStringLiteral("/var/lib/dpkg/info/%1.list").arg(package));
        if (!list.open(QIODevice::ReadOnly))
            qFatal("font package %s is not installed (scripts/setup.sh installs it)", qPrintable(package));
        for (const QByteArray &line : list.readAll().split('\n')) {
            const QString path = QString::fromUtf8(line);
            if (path.endsWith(QLatin1String(".ttf")) || path.endsWith(QLatin1String(".ttc")) ||
                path.endsWith(QLatin1String(".otf")))
                dirs.insert(QFileInfo(path).absolutePath());
        }
    }
    QByteArray conf = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const QString &dir : dirs)
        conf += "  <dir>" + dir.toUtf8() + "</dir>\n";
    conf += "  <cachedir>" + cache.toUtf8() + "</cachedir>\n</fontconfig>\n";
    return conf;
}

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir dir;
    const QStringList packages =
        qEnvironmentVariable("QM_FONT_PACKAGES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (packages.isEmpty())
        qFatal("QM_FONT_PACKAGES names no font package");
    QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
    if (!conf.open(QIODevice::WriteOnly) ||
        conf.write(fontsOfPackages(packages, dir.filePath(QStringLiteral("cache")))) < 0)
        qFatal("cannot write fonts.conf");
    conf.close();
    // fontconfig reads this variable when it is first initialised, so it is set before
    // QApplication exists, and the file is closed first so that its text is on disk.
    qputenv("FONTCONFIG_FILE", QFile::encodeName(conf.fileName()));
    QApplication app(argc, argv);
    ScreenFontsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_fonts.moc"
