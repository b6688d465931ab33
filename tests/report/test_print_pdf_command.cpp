// quenmori-admin print-pdf: a template and name=value pairs into a PDF, with
// no window and no screen.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "support/fixtures.h"

#include <QtTest>

namespace {

// Outcome of one run of the command. An exit code of -1 stands for a crash, a value no test here
// expects, so a crash cannot pass for a refusal.
struct Run {
    int exitCode = -1;
    QString errors;
};

// Runs the real program as a child process and blocks until it ends, for at most a minute, so its
// files can be examined as soon as this returns.
Run admin(const QStringList &args) {
    QProcess p;
    // A copy of the test's own environment: the removals below affect the child alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The command must find its own way without a display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    // The arguments go over as a list with no shell between, so a value holding spaces or a line
    // break arrives as one argument.
    p.start(QStringLiteral(QM_ADMIN), QStringList{QStringLiteral("print-pdf")} + args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Writes the bytes as they are, without newline translation. The file is closed when f goes out of
// scope, so its contents are on disk before the command reads them. A failure to open ends the
// whole test program.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text);
    return path;
}

} // namespace

class PrintPdfCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void writesValuesIntoThePdf();
    void refusals_data();
    void refusals();
    void calibrationMovesAndScalesThePrint_data();
    void calibrationMovesAndScalesThePrint();
};

void PrintPdfCommandTest::writesValuesIntoThePdf() {
    QTemporaryDir dir;
    // {none} gets no value and must print as nothing, leaving "||". The closing "x=y" is plain
    // text and shows that an equals sign inside a template's text is kept.
    const QString templ = write(dir, QStringLiteral("t.rmf"),
                                "[text]\nat = 0 0 120 150\ntext = {name}|{cf}|{hjje}|{none}|x=y\n");
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const Run run = admin({templ, pdf, QStringLiteral("name=张三"), QStringLiteral("cf=甘草 6g\n大枣 3枚"),
                           QStringLiteral("hjje=a=b"), QStringLiteral("unused=1")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFile::exists(pdf));
    // Placed after the exit code and file checks, which do not depend on pdftotext.
    QM_REQUIRE_PDFTOTEXT();
    const QString text = qm::test::pdfText(pdf);
    // Only the first "=" separates name from value.
    QVERIFY2(text.contains(QStringLiteral("张三|甘草 6g\n大枣 3枚|a=b||x=y")), qPrintable(text));
}

void PrintPdfCommandTest::refusals_data() {
    QTest::addColumn<QByteArray>("templateText"); // empty: no template file
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("mentions");

    // The exit codes have two meanings: 1 for a template that cannot be used, 2 for arguments that
    // are wrong.
    QTest::newRow("missing template") << QByteArray() << QStringList() << 1 << QStringLiteral("t.rmf");
    QTest::newRow("malformed template")
        << QByteArray("[text]\ntext = a\n") << QStringList() << 1 << QStringLiteral("第1行");
    QTest::newRow("offset with one figure")
        << QByteArray("[text]\nat = 0 0 9 9\ntext = a\n")
        << QStringList{QStringLiteral("--offset"), QStringLiteral("3")} << 2 << QStringLiteral("横向,纵向");
    // 30.5 is a whole number of half millimetres, so only the limit of 30 can refuse it; the next
    // row is the reverse, with 0.3 inside the limit but off the step.
    QTest::newRow("offset beyond 30 mm") << QByteArray("[text]\nat = 0 0 9 9\ntext = a\n")
                                         << QStringList{QStringLiteral("--offset"), QStringLiteral("0,30.5")}
                                         << 2 << QStringLiteral("0.5 毫米");
    QTest::newRow("offset off the half millimetre")
        << QByteArray("[text]\nat = 0 0 9 9\ntext = a\n")
        << QStringList{QStringLiteral("--offset"), QStringLiteral("0.3,0")} << 2
        << QStringLiteral("0.5 毫米");
    QTest::newRow("scale out of range")
        << QByteArray("[text]\nat = 0 0 9 9\ntext = a\n")
        << QStringList{QStringLiteral("--scale"), QStringLiteral("120")} << 2 << QStringLiteral("90 到 110");
    // The option comes last, so there is nothing after it to take as its value.
    QTest::newRow("scale without a value")
        << QByteArray("[text]\nat = 0 0 9 9\ntext = a\n") << QStringList{QStringLiteral("--scale")} << 2
        << QStringLiteral("--scale");
    QTest::newRow("pair without =") << QByteArray("[text]\nat = 0 0 9 9\ntext = a\n")
                                    << QStringList{QStringLiteral("name")} << 2 << QStringLiteral("名称=值");
}

void PrintPdfCommandTest::refusals() {
    QFETCH(QByteArray, templateText);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(QString, mentions);

    QTemporaryDir dir;
    const QString templ = templateText.isEmpty() ? dir.filePath(QStringLiteral("t.rmf"))
                                                 : write(dir, QStringLiteral("t.rmf"), templateText);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const Run run = admin(QStringList{templ, pdf} + extra);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains(mentions), qPrintable(run.errors));
    // A refused run must leave no output behind, not even an empty file.
    QVERIFY(!QFile::exists(pdf));

    // Runs for each row, including the one whose template does not exist. That row also gives 2
    // and not 1, so the arguments are checked before the template is opened.
    QCOMPARE(admin({templ}).exitCode, 2); // no output named
}

void PrintPdfCommandTest::calibrationMovesAndScalesThePrint_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QPointF>("movedMm"); // where the word's corner goes, against no calibration

    // Positive figures move the print right and down, so -2 goes up.
    QTest::newRow("3 right, 2 up") << QStringList{QStringLiteral("--offset"), QStringLiteral("3,-2")}
                                   << QPointF(3, -2);
    QTest::newRow("half millimetres left and down")
        << QStringList{QStringLiteral("--offset"), QStringLiteral("-1.5,0.5")} << QPointF(-1.5, 0.5);
    // Scaled about the paper's corner: a word 40 mm in comes 4 mm further at 110 %.
    QTest::newRow("110 per cent") << QStringList{QStringLiteral("--scale"), QStringLiteral("110%")}
                                  << QPointF(4, 3);
    // The offset is added after scaling and is not scaled itself: 90 % takes 4 mm and 3 mm off the
    // corner at 40, 30, then 3 and -2 are added, giving -1 and -5. The percent sign is optional,
    // as this row and the one above show.
    QTest::newRow("both") << QStringList{QStringLiteral("--scale"), QStringLiteral("90"),
                                         QStringLiteral("--offset"), QStringLiteral("3,-2")}
                          << QPointF(-4 + 3, -3 - 2);
}

void PrintPdfCommandTest::calibrationMovesAndScalesThePrint() {
    QFETCH(QStringList, options);
    QFETCH(QPointF, movedMm);
    QM_REQUIRE_PDFTOTEXT();

    QTemporaryDir dir;
    // With no margins the position counts from the paper's corner, the point the scaling is about,
    // which keeps the expected figures simple.
    const QString templ = write(dir, QStringLiteral("t.rmf"),
                                "[page]\npaper = A5\nmargins = 0\n"
                                "[text]\nat = 40 30 60 10\ntext = {name}\nwrap = no\n");
    // Gives the top left corner of the marked word, or a point far off the page if it is not
    // found. Absent from one file, it makes the shift hundreds of millimetres; absent from both,
    // the shift is 0. Each row expects a move, so both cases fail.
    const auto corner = [&](const QString &pdf) {
        for (const auto &w : qm::test::pdfWords(pdf)) {
            if (w.text == QLatin1String("MARK"))
                return w.box.topLeft();
        }
        return QPointF(-1000, -1000);
    };
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    const QString moved = dir.filePath(QStringLiteral("moved.pdf"));
    // The uncalibrated print is the reference. Subtracting it cancels the small distance between
    // the text's frame and the word's own box.
    QCOMPARE(admin({templ, plain, QStringLiteral("name=MARK")}).exitCode, 0);
    const Run run = admin(QStringList{templ, moved} + options + QStringList{QStringLiteral("name=MARK")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    // A point is 1/72 inch and an inch 25.4 mm, so a shift of about 8.5 points is 3 mm. The
    // tolerance of 0.3 mm below is smaller than the half millimetre step, so an offset wrong by
    // one step is noticed.
    const QPointF shift = (corner(moved) - corner(plain)) * 25.4 / 72; // points to millimetres
    // The glyph's own box scales with the text; its corner stays within a fraction of a millimetre.
    QVERIFY2(qAbs(shift.x() - movedMm.x()) < 0.3 && qAbs(shift.y() - movedMm.y()) < 0.3,
             qPrintable(QStringLiteral("moved by %1, %2 mm").arg(shift.x()).arg(shift.y())));
}

// Starts the test without a GUI application, so the test itself needs no display either.
QTEST_GUILESS_MAIN(PrintPdfCommandTest)
#include "test_print_pdf_command.moc"
