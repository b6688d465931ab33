// The report engine: reading templates, filling variables, flowing text over
// pages, and the PDF that comes out.
#include "report/report.h"
#include "support/fixtures.h"
#include "support/system_fixtures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#include <sys/stat.h>

using namespace qm;

namespace {

// A page-sized image at 300 dpi stands in for a printer.
QImage device() {
    QImage image(10, 10, QImage::Format_RGB32);
    // Qt takes the resolution in dots per metre: 300 dots / 0.0254 m = 11811. pageSettings() turns
    // millimetres into pixels with 300 / 25.4, so the two figures have to change together. The
    // image is only 10 by 10 pixels, because page size comes from the template and not from the
    // device.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    return image;
}

// For templates that are meant to parse. qFatal() ends the whole test program, so a broken text
// here stops the run instead of failing one row. Texts that should be refused go through
// Report::load(), as in malformedTemplateNamesFileAndLine().
ReportTemplate parsed(const QString &text) {
    TemplateError error;
    auto t = parseTemplate(text, QStringLiteral("test.rmf"), QDir::tempPath(), &error);
    if (!t)
        qFatal("template did not parse: %s", qPrintable(error.message()));
    return *t;
}

// The text of each element on each page, by element index.
QList<QMap<int, QString>> pageTexts(const Report &report) {
    const QImage image = device();
    QList<QMap<int, QString>> pages;
    // The loop may run over a temporary: .pages is a data member, so binding to it keeps the whole
    // prepared report alive until the loop ends. The strings are copied into the maps, which
    // therefore outlive it.
    for (const PreparedPage &page : report.prepare(image).pages) {
        QMap<int, QString> texts;
        // An element that puts nothing on a page gets no entry in that page's map. contains()
        // tells such an element from one with empty text; value() gives an empty string for both.
        for (const PlacedText *t : page.texts())
            texts.insert(t->element, t->text);
        pages.append(texts);
    }
    return pages;
}

// Prints to standard output ("-") and keeps the columns of the page. pdftotext ends each page with
// a form feed, which callers count to get the number of pages. If the program cannot start, the
// result is an empty string, so tests look for pdftotext first and skip without it.
QString pdfText(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The template that ships in the source tree. QM_SOURCE_DIR must be set when the test is run by
// hand; without it the path starts at "/Report" and load() has nothing to read.
QString defaultTemplatePath() {
    return qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/Report/xycf.rmf");
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test: it fills the table for the slot it is named after, which then runs once a row. Each test
// builds its own Report, so no state passes from one to the next and the order does not matter.
class ReportEngineTest : public QObject {
    Q_OBJECT

  private slots:
    void malformedTemplateNamesFileAndLine_data();
    void malformedTemplateNamesFileAndLine();
    void unreadableFileIsNamed_data();
    void unreadableFileIsNamed();
    void onlyRegularFilesUpToTheCapAreRead_data();
    void onlyRegularFilesUpToTheCapAreRead();
    void pageSettings_data();
    void pageSettings();

    void placeholders_data();
    void placeholders();
    void unusedVariablesAreKept();

    void longTextFlowsOntoFollowingPages();
    void pageRulesAndPageNumbers();
    void boxLowerThanALineStillMovesOn();
    void narrowBoxWithoutWrapIsAllowed();
    void longParagraphIsLaidOutOnceAcrossPages();
    void trailingLineBreaksAddNoPage();

    void defaultTemplatePrintsEveryVariable();
    void longPrescriptionMakesMorePdfPages();
    void rareCharactersPrintAndReadBack_data();
    void rareCharactersPrintAndReadBack();
    void pdfIsNotWrittenIntoAMissingFolder();
    void pdfIsForItsOwnerOnly();
};

// Each row is a faulty template, the line the error must give, counted from 1, and a piece of text
// the message must contain.
void ReportEngineTest::malformedTemplateNamesFileAndLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("mentions");

    const QString box = QStringLiteral("[text]\nat = 1 2 3 4\n");
    QTest::newRow("key before any section")
        << QStringLiteral("# slip\ntext = x\n") << 2 << QStringLiteral("text");
    QTest::newRow("unknown section") << QStringLiteral("[page]\n\n[box]\n") << 3 << QStringLiteral("box");
    QTest::newRow("unknown key") << (box + QStringLiteral("text = a\ncolour = red\n")) << 4
                                 << QStringLiteral("colour");
    QTest::newRow("repeated key") << (box + QStringLiteral("text = a\nat = 0 0 1 1\n")) << 4
                                  << QStringLiteral("at");
    QTest::newRow("missing key names the section")
        << QStringLiteral("\n[text]\ntext = a\n") << 2 << QStringLiteral("at");
    QTest::newRow("not a number") << QStringLiteral("[text]\nat = 1 2 x 4\ntext = a\n") << 2
                                  << QStringLiteral("x");
    // The text to look for is the count of numbers that "at" needs, not something taken from the
    // line.
    QTest::newRow("too few numbers") << QStringLiteral("[text]\nat = 1 2 3\ntext = a\n") << 2
                                     << QStringLiteral("4");
    QTest::newRow("unclosed placeholder")
        << (box + QStringLiteral("text = 姓名：{name\n")) << 3 << QStringLiteral("{");
    QTest::newRow("empty placeholder") << (box + QStringLiteral("text = {}\n")) << 3 << QStringLiteral("{}");
    QTest::newRow("unknown built-in")
        << (box + QStringLiteral("text = {#total}\n")) << 3 << QStringLiteral("#total");
    // An empty text is found in every message, so this row checks the file name and the line
    // number only.
    QTest::newRow("line without =") << (box + QStringLiteral("text = a\nhello\n")) << 4 << QString();
    QTest::newRow("unknown paper") << QStringLiteral("[page]\npaper = A9\n") << 2 << QStringLiteral("A9");
    QTest::newRow("second page section")
        << QStringLiteral("[page]\n[page]\n") << 2 << QStringLiteral("[page]");
    QTest::newRow("bad choice") << (box + QStringLiteral("text = a\nalign = middle\n")) << 4
                                << QStringLiteral("middle");
    QTest::newRow("bad colour") << QStringLiteral("[line]\nfrom = 0 0\nto = 1 1\ncolor = #12\n") << 4
                                << QStringLiteral("#12");
    QTest::newRow("negative size") << QStringLiteral("[rect]\nat = 0 0 -5 5\n") << 2 << QString();
    // Boxes that hold no line would print one line, or one character, a page.
    QTest::newRow("box lower than its font")
        << QStringLiteral("[text]\nat = 0 0 100 3\ntext = a\nfont-size = 10\n") << 2 << QStringLiteral("3.6");
    // A 10 pt font is 10 / 72 * 25.4 = 3.53 mm high, given in the message as 3.6, so the 3 mm box
    // above is refused while 3.6 passes in boxLowerThanALineStillMovesOn(). The font size there
    // comes two lines after the box, yet the error points to the box: the check needs the whole
    // section first.
    QTest::newRow("box of no size") << QStringLiteral("[text]\nat = 0 0 0 0\ntext = a\n") << 2 << QString();
    // High enough for many lines but only 2 mm wide. The limit holds for boxes that wrap;
    // narrowBoxWithoutWrapIsAllowed() covers the others.
    QTest::newRow("wrapping box narrower than a character")
        << QStringLiteral("[text]\nat = 0 0 2 50\ntext = a\n") << 2 << QStringLiteral("宽");
    QTest::newRow("continuation box too low")
        << QStringLiteral("[text]\nat = 0 0 50 50\nnext-at = 0 0 50 0.1\ntext = a\n") << 3
        << QStringLiteral("0.1");
}

void ReportEngineTest::malformedTemplateNamesFileAndLine() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, mentions);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slip.rmf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Closing flushes the text to disk. load() opens the path by itself and could otherwise see an
    // empty file.
    file.close();

    Report report;
    QVERIFY(!report.load(path));
    // A failed load must not leave a half-read template behind that could be printed.
    QVERIFY(!report.isLoaded());
    QCOMPARE(report.error().line, line);
    const QString message = report.error().message();
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("第%1行").arg(line)), qPrintable(message));
    QVERIFY2(message.contains(mentions), qPrintable(message));
}

void ReportEngineTest::unreadableFileIsNamed_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    // An engine template of another program, or a file in the Windows code page.
    QTest::newRow("binary") << QByteArray("RMF\0\x01\x02[page]", 11);
    QTest::newRow("GBK text") << QByteArray("[text]\nat = 0 0 10 10\ntext = \xd0\xd5\xc3\xfb\n");
}

void ReportEngineTest::unreadableFileIsNamed() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xycf.rmf"));
    // The "missing" row has no bytes, so no file is made and load() meets a path that does not
    // exist.
    if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Report report;
    QVERIFY(!report.load(path));
    QCOMPARE(report.error().line, 0);
    QVERIFY(report.error().message().contains(QDir::toNativeSeparators(path)));
}

// "kind" tells the test what to put at the path; a kind that starts with "/" is itself the path to
// load. "mentions" is used only for rows that must not load.
void ReportEngineTest::onlyRegularFilesUpToTheCapAreRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("FIFO (would block)") << "fifo" << false << QStringLiteral("不是普通文件");
    QTest::newRow("device (never ends)") << "/dev/zero" << false << QStringLiteral("不是普通文件");
    QTest::newRow("folder") << "folder" << false << QStringLiteral("不是普通文件");
    QTest::newRow("one byte over the cap") << "over" << false << QStringLiteral("1 MB");
    QTest::newRow("exactly the cap") << "cap" << true << QString();
    QTest::newRow("link to a regular file") << "link" << true << QString();
}

void ReportEngineTest::onlyRegularFilesUpToTheCapAreRead() {
    QFETCH(QString, kind);
    QFETCH(bool, loads);
    QFETCH(QString, mentions);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("xycf.rmf"));
    const QByteArray body("[text]\nat = 0 0 50 50\ntext = x\n");
    // Pads the template with comment lines to an exact size, so that a file at the cap is still
    // valid and can fail only for its length. A round adds "#", up to 200 x's and a line break,
    // 202 bytes at most. With one byte left to fill, the count of x's is -1, which gives none, and
    // "#" plus the break is one byte too many; truncate() cuts it off.
    const auto writeSized = [&](const QString &file, qsizetype size) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray bytes = body;
        while (bytes.size() < size)
            bytes +=
                QByteArray("#").append(QByteArray(std::min<qsizetype>(size - bytes.size() - 2, 200), 'x')) +
                '\n';
        bytes.truncate(size);
        f.write(bytes);
    };
    if (kind == QLatin1String("fifo")) {
        if (!test::makeFifo(path))
            QSKIP("no FIFOs in this system's file system (Windows)");
    } else if (kind.startsWith(QLatin1Char('/'))) {
        // Replaces the path in the temporary folder, so nothing is created for this row.
        path = kind;
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("xycf.rmf")));
    } else if (kind == QLatin1String("over") || kind == QLatin1String("cap")) {
        // The two rows are one byte apart, which pins the limit itself: a file of
        // kMaxTemplateBytes loads, one byte more does not.
        writeSized(path, kMaxTemplateBytes + (kind == QLatin1String("over") ? 1 : 0));
    } else {
        if (!test::hasFileModes())
            QSKIP("a link on Windows is a shortcut file (.lnk), not the file it names");
        // The size asked for is that of the template, so no padding is added. The real file has
        // another name, and the path under test is the link to it.
        writeSized(dir.filePath(QStringLiteral("real.rmf")), body.size());
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real.rmf")), path));
    }
    Report report;
    // If load() read the FIFO or the device like a normal file, the test would hang here rather
    // than fail, since nothing writes to the one and the other has no end.
    QCOMPARE(report.load(path), loads);
    if (!loads) {
        QCOMPARE(report.error().line, 0);
        QVERIFY2(report.error().message().contains(mentions), qPrintable(report.error().message()));
        QVERIFY(report.error().message().contains(QDir::toNativeSeparators(path)));
    }
}

// "page" is the section put in front of a small text box. The rows also show that the paper name
// may be in lower case and that a single margin number counts for all four sides. Four numbers
// come in the order left, top, right, bottom, as in QMarginsF.
void ReportEngineTest::pageSettings_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QSizeF>("paperMm"); // as printed, orientation applied
    QTest::addColumn<QMarginsF>("margins");

    QTest::newRow("no page section: A5 portrait")
        << QString() << QSizeF(148, 210) << QMarginsF(10, 10, 10, 10);
    QTest::newRow("landscape A4, four margins")
        << QStringLiteral("[page]\npaper = a4\norientation = landscape\nmargins = 5 6 7 8\n")
        << QSizeF(297, 210) << QMarginsF(5, 6, 7, 8);
    QTest::newRow("custom size") << QStringLiteral("[page]\npaper = 140 x 200\nmargins = 0\n")
                                 << QSizeF(140, 200) << QMarginsF(0, 0, 0, 0);
}

void ReportEngineTest::pageSettings() {
    QFETCH(QString, page);
    QFETCH(QSizeF, paperMm);
    QFETCH(QMarginsF, margins);

    Report report;
    report.setTemplate(parsed(page + QStringLiteral("[text]\nat = 0 0 10 10\ntext = x\n")));
    const QPageLayout layout = report.pageLayout();
    const QSizeF size = layout.fullRect(QPageLayout::Millimeter).size();
    // Half a millimetre leaves room for page sizes rounded to whole points, which are 0.35 mm
    // each.
    QVERIFY2(qAbs(size.width() - paperMm.width()) < 0.5 && qAbs(size.height() - paperMm.height()) < 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    QCOMPARE(report.reportTemplate().page.margins, margins);
    // In full page mode Qt does not move the origin inside the margins, so the report has to add
    // them itself. The box check below proves that they are added, and added once.
    QCOMPARE(layout.mode(), QPageLayout::FullPageMode);

    // The text box is measured from inside the margins.
    const QImage image = device();
    const PreparedReport prepared = report.prepare(image);
    const PlacedText *t = prepared.pages.at(0).texts().at(0);
    const qreal pxPerMm = 300 / 25.4;
    // The box is at 0 0, so its corner must fall on the margins. For the landscape row that is 5 *
    // 11.81 = 59 pixels from the left and 6 * 11.81 = 71 from the top.
    QVERIFY(qAbs(t->box.left() - margins.left() * pxPerMm) < 1);
    QVERIFY(qAbs(t->box.top() - margins.top() * pxPerMm) < 1);
}

void ReportEngineTest::placeholders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("姓名：{name}") << QStringLiteral("姓名：张三");
    QTest::newRow("blanks inside braces") << QStringLiteral("{ name }") << QStringLiteral("张三");
    // The square brackets are plain text; they show that the placeholder was removed and not left
    // standing.
    QTest::newRow("unknown variable is empty") << QStringLiteral("[{nobody}]") << QStringLiteral("[]");
    // "{{" gives "{" and "}}" gives "}", so "name" between them is plain text and no variable is
    // looked up. The single "}" at the end opens nothing and stays.
    QTest::newRow("doubled braces") << QStringLiteral("{{name}} }") << QStringLiteral("{name} }");
    // A value that looks like a placeholder is printed as it stands.
    QTest::newRow("value not expanded again") << QStringLiteral("{tricky}") << QStringLiteral("{name}");
    QTest::newRow("escaped break") << QStringLiteral("a\\nb\\\\n") << QStringLiteral("a\nb\\n");
    QTest::newRow("value with breaks and blanks")
        << QStringLiteral("{cf}") << QStringLiteral("  1. 甘草 6g\n\n2. 大枣 3枚  ");
}

void ReportEngineTest::placeholders() {
    QFETCH(QString, text);
    QFETCH(QString, expected);

    Report report;
    report.setTemplate(
        parsed(QStringLiteral("[text]\nat = 0 0 120 150\ntext = ") + text + QLatin1Char('\n')));
    report.setVariable(QStringLiteral("name"), QStringLiteral("张三"));
    report.setVariable(QStringLiteral("tricky"), QStringLiteral("{name}"));
    // Has Windows line ends and blanks at both ends. The expected text has single \n breaks, with
    // the empty line and the blanks kept.
    report.setVariable(QStringLiteral("cf"), QStringLiteral("  1. 甘草 6g\r\n\r\n2. 大枣 3枚  "));
    const auto pages = pageTexts(report);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].value(0), expected);
}

void ReportEngineTest::unusedVariablesAreKept() {
    Report report;
    report.setTemplate(parsed(QStringLiteral("[text]\nat = 0 0 50 10\ntext = {bt}\n")));
    report.setVariable(QStringLiteral("bt"), QStringLiteral("一"));
    report.setVariable(QStringLiteral("extra"), QStringLiteral("x"));
    // Setting a name again replaces its value and adds no second entry, so the list below still
    // has two names.
    report.setVariable(QStringLiteral("bt"), QStringLiteral("二"));
    QCOMPARE(report.variableNames(), QStringList({QStringLiteral("bt"), QStringLiteral("extra")}));
    QCOMPARE(report.variable(QStringLiteral("extra")), QStringLiteral("x"));
    QCOMPARE(pageTexts(report).at(0).value(0), QStringLiteral("二"));
}

void ReportEngineTest::longTextFlowsOntoFollowingPages() {
    // A title that repeats, a body box of about six lines, and a wider box for
    // the continuation.
    Report report;
    report.setTemplate(
        parsed(QStringLiteral("[text]\nat = 0 0 100 8\ntext = {bt}\n"
                              "[text]\nat = 0 10 60 30\nnext-at = 0 10 100 120\ntext = {cf}\n")));
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("%1. 处方第%1行，用法：每日三次").arg(i);
    const QString body = lines.join(QLatin1Char('\n'));
    report.setVariable(QStringLiteral("bt"), QStringLiteral("诊所"));
    report.setVariable(QStringLiteral("cf"), body);

    const auto pages = pageTexts(report);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    QStringList pieces;
    for (const auto &page : pages) {
        QCOMPARE(page.value(0), QStringLiteral("诊所"));
        // A page on which the body had no text left would be a blank sheet with only a title.
        QVERIFY(!page.value(1).isEmpty());
        pieces << page.value(1);
    }
    // Nothing lost, nothing printed twice, whether a page breaks between lines
    // or inside a wrapped one.
    QString joined;
    // Puts the body together again from its pages. The break at which a page ends is not part of
    // either piece. If the piece continues a wrapped line, joined + piece is already the start of
    // the body and nothing is added; if a new line begins there, the two do not match without the
    // break, so it is put back. For "a\nb" and "c" out of "a\nb\nc", "a\nbc" does not match, so
    // "\n" goes in.
    for (const QString &piece : pieces) {
        if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('\n')) && !body.startsWith(joined + piece))
            joined += QLatin1Char('\n');
        joined += piece;
    }
    QCOMPARE(joined, body);

    // Continuation pages use the larger box, so they hold more than the first.
    const QImage image = device();
    const PreparedReport prepared = report.prepare(image);
    // Index 1 is the body, since the title comes first in the template and is on both pages.
    QVERIFY(prepared.pages[1].texts()[1]->box.height() > prepared.pages[0].texts()[1]->box.height());
    QVERIFY(pieces[1].size() > pieces[0].size());
}

void ReportEngineTest::pageRulesAndPageNumbers() {
    Report report;
    report.setTemplate(
        parsed(QStringLiteral("[text]\nat = 0 0 100 8\ntext = 首页抬头\npages = first\n"
                              "[text]\nat = 0 0 100 8\ntext = 续 {#page}/{#pages}\npages = following\n"
                              "[text]\nat = 0 10 100 20\ntext = {cf}\npages = first\n"
                              "[text]\nat = 0 40 100 8\ntext = 第{#page}页\n")));
    report.setVariable(QStringLiteral("cf"), QStringLiteral("行\n").repeated(30));

    const auto pages = pageTexts(report);
    QVERIFY(pages.size() >= 3);
    // The first continuation page already prints the total, so {#pages} can be filled in only
    // after the text has been flowed to its end.
    const QString count = QString::number(pages.size());
    for (int p = 0; p < pages.size(); ++p) {
        // contains() and not value(): the heading must be absent from the other pages, not just
        // empty there.
        QCOMPARE(pages[p].contains(0), p == 0);
        QCOMPARE(pages[p].contains(1), p > 0);
        if (p > 0)
            QCOMPARE(pages[p].value(1), QStringLiteral("续 %1/%2").arg(p + 1).arg(count));
        // A first-page-only body still continues: its text must not be lost.
        QVERIFY(pages[p].contains(2));
        QCOMPARE(pages[p].value(3), QStringLiteral("第%1页").arg(p + 1));
    }
}

void ReportEngineTest::boxLowerThanALineStillMovesOn() {
    // As high as the font but lower than its line: one line a page.
    Report report;
    report.setTemplate(
        parsed(QStringLiteral("[text]\nat = 0 0 100 3.6\nfont-size = 10\ntext = 甲\\n乙\\n丙\n")));
    const auto pages = pageTexts(report);
    // Three lines make three pages. Each page has to take at least one line even when it does not
    // quite fit; a flow that waited for a better fit would never get past the first.
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages[2].value(0), QStringLiteral("丙"));
}

void ReportEngineTest::narrowBoxWithoutWrapIsAllowed() {
    // A box that does not wrap may be of no width: its text runs past the edge.
    Report report;
    report.setTemplate(parsed(QStringLiteral("[text]\nat = 0 0 0 6\nwrap = no\ntext = 姓名：{name}\n")));
    report.setVariable(QStringLiteral("name"), QStringLiteral("欧阳明"));
    const auto pages = pageTexts(report);
    QCOMPARE(pages.size(), 1);
    // The text stays whole in the prepared page and is not cut to the width of the box, and the
    // zero width causes no further pages.
    QCOMPARE(pages[0].value(0), QStringLiteral("姓名：欧阳明"));
}

void ReportEngineTest::longParagraphIsLaidOutOnceAcrossPages() {
    // One paragraph of 12,000 characters in a one-line box: every page shows
    // the next lines of one shared layout instead of laying out the whole rest
    // of the paragraph again.
    Report report;
    report.setTemplate(parsed(QStringLiteral("[text]\nat = 0 0 100 5\nfont-size = 10\ntext = {cf}\n")));
    QString body;
    // Each round adds 5 characters, so 2400 rounds give exactly 12,000. There is no line break in
    // it, which is what makes it one paragraph.
    for (int i = 0; body.size() < 12000; ++i)
        body += QStringLiteral("甘草%1g，").arg(i % 10);
    report.setVariable(QStringLiteral("cf"), body);

    const QImage image = device();
    const PreparedReport prepared = report.prepare(image);
    // Even with 60 characters to a 100 mm line there would be 200 pages, so the limit of 100 does
    // not depend on the exact font.
    QVERIFY2(prepared.pages.size() > 100, qPrintable(QString::number(prepared.pages.size())));
    // The layouts are compared by address. That works because "prepared" holds on to the pages,
    // and with them the layouts, during the whole loop, so the address of a freed layout cannot
    // turn up again for a new one.
    const QTextLayout *shared = nullptr;
    int nextLine = 0;
    QString joined;
    for (const PreparedPage &page : prepared.pages) {
        const PlacedText *t = page.texts().at(0);
        QCOMPARE(t->paragraphs.size(), size_t(1));
        const PlacedParagraph &p = t->paragraphs[0];
        if (!shared)
            shared = p.layout.get();
        QCOMPARE(p.layout.get(), shared);
        QCOMPARE(p.firstLine, nextLine);
        QCOMPARE(p.lineCount, 1);
        nextLine += p.lineCount;
        joined += t->text;
    }
    // No breaks are put back here, unlike in longTextFlowsOntoFollowingPages(), because the pages
    // cut only inside the one paragraph.
    QCOMPARE(joined, body);
}

void ReportEngineTest::trailingLineBreaksAddNoPage() {
    Report report;
    report.setTemplate(parsed(QStringLiteral("[text]\nat = 0 0 100 10\ntext = {cf}\n")));
    // If the 200 empty lines were flowed like text, a box 10 mm high would spread them over dozens
    // of pages with nothing on them.
    report.setVariable(QStringLiteral("cf"), QStringLiteral("甘草 6g") + QStringLiteral("\n").repeated(200));
    QCOMPARE(pageTexts(report).size(), 1);
}

void ReportEngineTest::defaultTemplatePrintsEveryVariable() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Report report;
    QVERIFY2(report.load(defaultTemplatePath()), qPrintable(report.error().message()));
    // One value for each variable, each different from the others, so that finding it in the PDF
    // shows which field was printed. The body has three lines to check its breaks as well.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("bt"), QStringLiteral("仁心诊所处方笺")},
        {QStringLiteral("name"), QStringLiteral("欧阳明")},
        {QStringLiteral("sex"), QStringLiteral("女")},
        {QStringLiteral("old"), QStringLiteral("37岁")},
        {QStringLiteral("cfdate"), QStringLiteral("2024-03-15")},
        {QStringLiteral("bzlx"), QStringLiteral("慢性咽炎")},
        {QStringLiteral("bz"), QStringLiteral("忌烟酒")},
        {QStringLiteral("address"), QStringLiteral("河西路8号")},
        {QStringLiteral("doctor"), QStringLiteral("周大夫")},
        {QStringLiteral("hjje"), QStringLiteral("￥12.50")},
        {QStringLiteral("cf"), QStringLiteral("金银花 10g\n连翘 12g\n甘草 6g")}};
    for (const auto &[name, value] : values)
        report.setVariable(name, value);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("slip.pdf"));
    QString error;
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    QCOMPARE(text.count(QLatin1Char('\f')), 1); // one page
    for (const auto &[name, value] : values) {
        // The body is looked up line by line, because pdftotext indents lines to keep the layout
        // and the whole value would not match as one string.
        for (const QString &line : value.split(QLatin1Char('\n')))
            QVERIFY2(text.contains(line),
                     qPrintable(name + QStringLiteral(": ") + line + QStringLiteral("\n") + text));
    }
    // The Rp body keeps its line breaks.
    QVERIFY(text.indexOf(QStringLiteral("金银花")) < text.indexOf(QStringLiteral("连翘")));
    // If the breaks were turned into blanks, the first two lines would stand next to each other in
    // this form.
    QVERIFY(!text.contains(QStringLiteral("金银花 10g 连翘")));
}

void ReportEngineTest::rareCharactersPrintAndReadBack_data() {
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    // Measured from the edge of the paper. In the first row the rare character is the second one:
    // 10 mm of margin and one character of about 3.5 mm, plus a little, give 13.8. In the second
    // row it comes first, so it starts at the margin.
    QTest::addColumn<qreal>("rareAtMm"); // where the first line's rare character stands; 0: not looked at

    const QString plain = QStringLiteral("[text]\nat = 0 0 100 10\ntext = {name}\n");
    QTest::newRow("Extension B in a name")
        << plain << QStringLiteral("张𠀾明") << QStringList{QStringLiteral("张𠀾明")} << 13.8;
    // Characters of Extension B take two UTF-16 units in a QString, those of Extension A and the
    // BMP one. Mixing them, with one repeated, shows that the text read back has them whole and in
    // order.
    QTest::newRow("repeated, with Extension A and a rare BMP one")
        << plain << QStringLiteral("𠮷䶮𠀾堃𠮷") << QStringList{QStringLiteral("𠮷䶮𠀾堃𠮷")} << 10.0;
    // Bold is a font of its own in the PDF; the title's name comes first.
    QTest::newRow("bold and regular")
        << QStringLiteral("[text]\nat = 0 0 100 10\ntext = 患者{name}\nweight = bold\n"
                          "[text]\nat = 0 20 100 10\ntext = {name}𠮷 {sex}\n")
        << QStringLiteral("张𠀾明")
        << QStringList{QStringLiteral("患者张𠀾明"), QStringLiteral("张𠀾明𠮷 男")} << 0.0;
}

void ReportEngineTest::rareCharactersPrintAndReadBack() {
    QFETCH(QString, templateText);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QFETCH(qreal, rareAtMm);
    QM_REQUIRE_PDFTOTEXT();
    Report report;
    report.setTemplate(parsed(templateText));
    report.setVariable(QStringLiteral("name"), name);
    // Only the "bold and regular" row prints it; for the others it is an unused variable, which a
    // report accepts.
    report.setVariable(QStringLiteral("sex"), QStringLiteral("男"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("slip.pdf"));
    QString error;
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    const QString text = qm::test::pdfText(pdf);
    for (const QString &line : expected)
        QVERIFY2(text.contains(line), qPrintable(text));

    // Printed, not a blank: the glyph has ink where the character stands.
    QProcess render;
    // Drawn at 100 dpi, the figure that ink() counts with. -singlefile keeps the page number out
    // of the name, so the picture is p.png.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("p"))});
    render.waitForFinished(30000);
    const QImage page(dir.filePath(QStringLiteral("p.png")));
    if (page.isNull() || rareAtMm == 0)
        return; // pdftoppm comes with pdftotext; without it the text check stands alone
    // Counts the dark pixels between two distances from the left edge, in the band from 10 to 15
    // mm from the top where the first line stands. For 13.8 to 17.2 mm that is columns 54 to 66
    // and rows 39 to 58, or 260 pixels. The next character starts at about 17.06 mm, column 67, so
    // its ink is not counted.
    const auto ink = [&](qreal fromMm, qreal toMm) {
        int dark = 0;
        for (int x = int(fromMm / 25.4 * 100); x < int(toMm / 25.4 * 100); ++x) {
            for (int y = int(10 / 25.4 * 100); y < int(15 / 25.4 * 100); ++y)
                dark += qGray(page.pixel(x, y)) < 128;
        }
        return dark;
    };
    // 10 pt characters are about 3.5 mm wide; the page's margins are 10 mm.
    QVERIFY(ink(rareAtMm, rareAtMm + 3.4) > 10);
}

void ReportEngineTest::longPrescriptionMakesMorePdfPages() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Report report;
    QVERIFY(report.load(defaultTemplatePath()));
    report.setVariable(QStringLiteral("name"), QStringLiteral("欧阳明"));
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("药品%1号 10g").arg(i);
    report.setVariable(QStringLiteral("cf"), lines.join(QLatin1Char('\n')));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QVERIFY(report.writePdf(pdf));
    const QString text = pdfText(pdf);
    const int pages = int(text.count(QLatin1Char('\f')));
    QVERIFY2(pages >= 2, qPrintable(text));
    // Exactly once: a line lost at the page break gives 0, one printed on both sheets gives 2. The
    // numbers cannot be mixed up, since 药品 before and 号 after them keep 1 from matching inside 11.
    for (const QString &line : lines)
        QCOMPARE(text.count(line), 1);
    // The patient is named on every sheet; continuation sheets say so.
    QCOMPARE(int(text.count(QStringLiteral("欧阳明"))), pages);
    QVERIFY(text.contains(QStringLiteral("第2页/共%1页").arg(pages)));
}

void ReportEngineTest::pdfIsNotWrittenIntoAMissingFolder() {
    Report report;
    report.setTemplate(parsed(QStringLiteral("[text]\nat = 0 0 10 10\ntext = x\n")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    QString error;
    QVERIFY(!report.writePdf(path, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    // A failed write must leave nothing at the path that could be taken for a finished slip.
    QVERIFY(!QFile::exists(path));
}

void ReportEngineTest::pdfIsForItsOwnerOnly() {
    // A slip names a patient: other accounts read nothing, whatever the umask
    // and the mode of a file it replaces.
    qm::test::ScopedUmask everyoneReads(022);
    Report report;
    report.setTemplate(parsed(QStringLiteral("[text]\nat = 0 0 10 10\ntext = x\n")));
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new.pdf"));
    const QString old = dir.filePath(QStringLiteral("old.pdf"));
    // Stands for a slip from an earlier run. With group and others allowed to read it, writing
    // into it without touching its mode would leave the new slip readable too.
    QFile widened(old);
    QVERIFY(widened.open(QIODevice::WriteOnly));
    widened.close();
    QVERIFY(
        widened.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    for (const QString &path : {fresh, old}) {
        QVERIFY(report.writePdf(path));
        // With the umask set above, a new file would normally come out as 0644, so 0600 has to be
        // set by writePdf() itself, for the new file and the replaced one alike.
        QCOMPARE(qm::test::fileMode(path), 0600);
        QVERIFY(QFileInfo(path).size() > 0);
    }
    // Hidden files are counted too, so a temporary file left beside the PDFs would show up as a
    // third entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Makes the application object, which fonts and text layout need, and runs the slots. The include
// after it is needed because the Q_OBJECT class is defined in a .cpp file: without it the
// meta-object code that finds the slots would not be compiled in.
QTEST_MAIN(ReportEngineTest)
#include "test_report_engine.moc"
