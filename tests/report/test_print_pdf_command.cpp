// quenmori-admin print-pdf: a template and name=value pairs into a PDF, with
// no window and no screen.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "support/fixtures.h"

#include <QtTest>

namespace {

// The exit code starts at -1, which no test here expects, so a run that was not filled in cannot
// pass for a result.
struct Run {
    int exitCode = -1;
    QString errors;
};

// Runs the built command as a process of its own, so the tests see what a caller sees: the exit
// code, the error text and the files. A crash is reported as -1, apart from the command's own
// codes.
Run admin(const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The command must find its own way without a display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_ADMIN), QStringList{QStringLiteral("print-pdf")} + args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Gives back the path of the new file. It returns a value, so QVERIFY cannot be used here, and a
// failed open ends the whole run instead.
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
};

void PrintPdfCommandTest::writesValuesIntoThePdf() {
    QTemporaryDir dir;
    // {none} gets no value and must print as nothing, leaving two bars side by side; x=y is plain
    // text of the template. The pair unused=1 has no placeholder and must not be refused.
    const QString templ = write(dir, QStringLiteral("t.rmf"),
                                "[text]\nat = 0 0 120 150\ntext = {name}|{cf}|{hjje}|{none}|x=y\n");
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const Run run = admin({templ, pdf, QStringLiteral("name=张三"), QStringLiteral("cf=甘草 6g\n大枣 3枚"),
                           QStringLiteral("hjje=a=b"), QStringLiteral("unused=1")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFile::exists(pdf));
    // Placed after the first two checks, which need no tool to read the PDF.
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

    // Exit code 1 stands for a template that cannot be used, 2 for a wrong command line.
    QTest::newRow("missing template") << QByteArray() << QStringList() << 1 << QStringLiteral("t.rmf");
    QTest::newRow("malformed template")
        << QByteArray("[text]\ntext = a\n") << QStringList() << 1 << QStringLiteral("第1行");
    QTest::newRow("pair without =") << QByteArray("[text]\nat = 0 0 9 9\ntext = a\n")
                                    << QStringList{QStringLiteral("name")} << 2
                                    << QStringLiteral("name=value");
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
    // A refused run must not leave a PDF behind, not even an empty one.
    QVERIFY(!QFile::exists(pdf));

    QCOMPARE(admin({templ}).exitCode, 2); // no output named
}

// The drawing happens in the child process, so the test itself needs no GUI application and no
// display.
QTEST_GUILESS_MAIN(PrintPdfCommandTest)
#include "test_print_pdf_command.moc"
