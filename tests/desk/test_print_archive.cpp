// This computer's printing: its settings in quenmori.ini, and the PDF copy of
// every slip that went to the printer, through the real preview.
#include "desk/print_command.h"
#include "desk/slip_text.h"
#include "platform/program_folder.h"
#include "printing/print_archive.h"
#include "printing/print_settings.h"
#include "report/report.h"
#include "report/ui/print_preview_viewer.h"
#include "support/fixtures.h"
#include "support/test_services.h"

#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Creates the parent folders first, because QFile::open does not make them. An existing file is
// truncated, so a second call replaces its content. A failure to open ends the whole run through
// qFatal, so no test goes on without the file it set up.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so the caller cannot tell a missing file from an
// empty one by the result.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under dir, relative to it.
QStringList filesUnder(const QString &dir) {
    QStringList found;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    // QDirIterator promises no order, so the names are sorted before a test compares them with a
    // fixed list. A folder that does not exist gives an empty list.
    found.sort();
    return found;
}

// The desk's print through the real preview, in a program folder of its own.
// print: whether the user prints from the preview (to a PDF standing in for
// the printer) or only closes it.
struct Desk {
    // Writes the template at the path that print() later hands to PrintCommand. Its text has one
    // space between the name and the fee, which is why printedSlipIsKept can look for "欧阳明 ￥12.50"
    // as one string.
    Desk() : folder(dir.path()) {
        writeFile(folder.defaultTemplatePath(), "[text]\nat = 0 0 100 100\ntext = {name} {hjje}\n");
    }

    PrintOutcome print(bool printIt, const QString &name = QStringLiteral("欧阳明")) {
        // The step has to be queued before command.run below, as the preview is opened and closed
        // within that call. printIt is captured by value because the lambda runs after this
        // statement has ended.
        services.dialogs.steps.enqueue([this, printIt](QDialog &dialog) {
            if (!printIt)
                return;
            // The output format and file name are set on the preview's own printer before print()
            // is called, so the job goes to printer.pdf. print() of the preview widget sends the
            // pages straight to that printer, while the dialog's own print button would ask the
            // user first.
            auto *preview = static_cast<QPrintPreviewDialog &>(dialog).printer();
            preview->setOutputFormat(QPrinter::PdfFormat);
            preview->setOutputFileName(printerOutput());
            dialog.findChild<QPrintPreviewWidget *>()->print();
        });
        PrintPreviewViewer viewer(services.prompter, services.files, &services.dialogs);
        ScriptedGate gate;
        PrintCommand command(gate, services.prompter, viewer, folder.defaultTemplatePath());
        SlipText slip = fullSlip();
        slip.name = name;
        // The permission gate, viewer and command are new for each call, but the folder, clock and
        // list of messages belong to Desk. A second print therefore meets the copies left by the
        // first and the same time of day. The callback gathers in said what the user would be
        // told.
        return command.run(
            nullptr, slip, true, QString(),
            slipPrintingFor(folder, clock, QString(), [this](const QString &text) { said << text; }));
    }
    QString printerOutput() const { return dir.filePath(QStringLiteral("printer.pdf")); }

    // Has to stay above folder: members are initialised in the order of declaration, and folder is
    // built from dir.path(). The temporary folder and all in it go when the Desk does.
    QTemporaryDir dir;
    ProgramFolder folder;
    TestServices services;
    FixedClock clock;
    QStringList said;
};

} // namespace

class PrintArchiveTest : public QObject {
    Q_OBJECT

  private slots:
    void settingsDefaultWhenUnsetOrBad_data();
    void settingsDefaultWhenUnsetOrBad();
    void settingsWriteKeepsTheRestOfTheFile();
    void printedSlipIsKept();
    void closedPreviewKeepsNothing();
    void failedCopyStillPrintsAndIsSaidOnce();
    void archiveSwitchedOffKeepsNothing();
    void fileNames_data();
    void fileNames();
    void copiesOfOneRecordNewestFirst();
};

void PrintArchiveTest::settingsDefaultWhenUnsetOrBad_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<qreal>("x");
    QTest::addColumn<qreal>("y");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("archive");

    // An empty value makes the test write no settings file at all, so this row covers a missing
    // file, not an empty one.
    QTest::newRow("no file") << QByteArray() << 0.0 << 0.0 << 1.0 << true;
    // The scale is stored in percent and read as a factor: 102 becomes 1.02. Blanks around the
    // equals sign may be present or absent.
    QTest::newRow("set") << QByteArray("[printing]\noffset-x = 3\noffset-y=-2.5\nscale=102\narchive=no\n")
                         << 3.0 << -2.5 << 1.02 << false;
    // Each value here is refused, and each falls back to its own default: 31 and 0.3 to 0, 150 to
    // a factor of 1, and "maybe" to keeping the archive.
    QTest::newRow("out of range or off the step")
        << QByteArray("[printing]\noffset-x = 31\noffset-y=0.3\nscale=150\narchive=maybe\n") << 0.0 << 0.0
        << 1.0 << true;
    QTest::newRow("other section") << QByteArray("[database]\noffset-x = 3\n") << 0.0 << 0.0 << 1.0 << true;
}

void PrintArchiveTest::settingsDefaultWhenUnsetOrBad() {
    QFETCH(QByteArray, ini);
    QFETCH(qreal, x);
    QFETCH(qreal, y);
    QFETCH(qreal, scale);
    QFETCH(bool, archive);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    if (!ini.isEmpty())
        writeFile(folder.settingsPath(), ini);
    const PrintSettings s = readPrintSettings(folder);
    // QCOMPARE compares floating-point values with a small tolerance, so 102 percent need not give
    // exactly the same bits as 1.02.
    QCOMPARE(s.calibration.offsetXmm, x);
    QCOMPARE(s.calibration.offsetYmm, y);
    QCOMPARE(s.calibration.scale, scale);
    QCOMPARE(s.keepArchive, archive);
}

void PrintArchiveTest::settingsWriteKeepsTheRestOfTheFile() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    // The comments, the foreign section and the comma and quotes in its value are what a general
    // ini writer such as QSettings would drop or quote anew. The test wants them back byte for
    // byte.
    writeFile(folder.settingsPath(), "; the clinic's own note\n[database]\npassword=a,b \"c\"\n"
                                     "[printing]\noffset-x=1\n# kept\n");
    PrintSettings s;
    // These values differ from the defaults and from the offset-x=1 already in the file, so the
    // comparison after reading can succeed only if all of them were written.
    s.calibration = {-1.5, 2, 0.95};
    s.keepArchive = false;
    QString error;
    QVERIFY2(writePrintSettings(folder, s, &error), qPrintable(error));
    QCOMPARE(readPrintSettings(folder), s);
    const QString text = QString::fromUtf8(readFile(folder.settingsPath()));
    QVERIFY(text.contains(QStringLiteral("; the clinic's own note\n[database]\npassword=a,b \"c\"\n")));
    QVERIFY(text.contains(QStringLiteral("# kept")));
    // The old offset-x line has to be replaced. A second line added beside it would leave two
    // values for one key.
    QCOMPARE(text.count(QStringLiteral("offset-x")), 1);
}

void PrintArchiveTest::printedSlipIsKept() {
    Desk desk;
    QCOMPARE(desk.print(true), PrintOutcome::Shown);
    QVERIFY(QFile::exists(desk.printerOutput()));
    const QString archive = desk.folder.printArchiveDir();
    // The copy lies in a folder for its month, and its name joins the time, the record number and
    // the patient. This slip has no number, so 未保存 stands in its place.
    QCOMPARE(filesUnder(archive), QStringList{QStringLiteral("2024-03/2024-03-15-093005-未保存-欧阳明.pdf")});
    const QString copy = archive + QStringLiteral("/2024-03/2024-03-15-093005-未保存-欧阳明.pdf");
    // The modes are octal. The copy can be read and written by its owner alone, and the mask 077
    // shows that the folder gives group and others no rights.
    QCOMPARE(fileMode(copy), 0600);
    QCOMPARE(fileMode(archive) & 077, 0);
    QVERIFY(desk.said.isEmpty());
    QM_REQUIRE_PDFTOTEXT();
    QCOMPARE(pdfText(copy), pdfText(desk.printerOutput()));
    QVERIFY(pdfText(copy).contains(QStringLiteral("欧阳明 ￥12.50")));

    // Printed again in the same second: a second copy, the first kept.
    QCOMPARE(desk.print(true), PrintOutcome::Shown);
    // The time and the patient are the same, so the first name is already taken. Only the number
    // of files is checked here; copiesOfOneRecordNewestFirst shows the "(2)" form of a later copy.
    QCOMPARE(filesUnder(archive).size(), 2);
}

void PrintArchiveTest::closedPreviewKeepsNothing() {
    Desk desk;
    // Shown means that the preview was opened. It is returned whether or not the user printed, so
    // the outcome cannot tell if a copy is due.
    QCOMPARE(desk.print(false), PrintOutcome::Shown);
    QVERIFY(!QFileInfo::exists(desk.folder.printArchiveDir()));
    QVERIFY(desk.said.isEmpty());
}

void PrintArchiveTest::failedCopyStillPrintsAndIsSaidOnce() {
    Desk desk;
    // No folder can be made where a file stands, as no file can be written to a full disk.
    writeFile(desk.folder.printArchiveDir(), "not a folder");
    QCOMPARE(desk.print(true), PrintOutcome::Shown);
    QVERIFY(QFile::exists(desk.printerOutput()));
    // The count comes before said[0] is read, because a failed QCOMPARE leaves the test and so
    // keeps the index within the list.
    QCOMPARE(desk.said.size(), 1);
    QVERIFY2(desk.said[0].startsWith(QStringLiteral("打印存档未能保存：")), qPrintable(desk.said[0]));
    QVERIFY(desk.services.prompter.shown.isEmpty()); // no box stands in the way of the next slip
}

void PrintArchiveTest::archiveSwitchedOffKeepsNothing() {
    Desk desk;
    PrintSettings off;
    off.keepArchive = false;
    QString error;
    // The settings go into the folder that print() passes to slipPrintingFor, so they have to be
    // on disk before the print.
    QVERIFY(writePrintSettings(desk.folder, off, &error));
    QCOMPARE(desk.print(true), PrintOutcome::Shown);
    QVERIFY(QFile::exists(desk.printerOutput()));
    QVERIFY(!QFileInfo::exists(desk.folder.printArchiveDir()));
}

void PrintArchiveTest::fileNames_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");

    // The middle character of this name lies outside the basic plane and takes two UTF-16 units.
    // Handling the units one by one could split or replace it.
    QTest::newRow("stored") << QStringLiteral("1024") << QStringLiteral("张𠀾明")
                            << QStringLiteral("2024-03-15-093005-1024-张𠀾明.pdf");
    // A name of blanks counts as no name and becomes 无名, as the empty number becomes 未保存.
    QTest::newRow("unsaved, no name")
        << QString() << QStringLiteral("  ") << QStringLiteral("2024-03-15-093005-未保存-无名.pdf");
    // The two leading dots are dropped and each refused character becomes one underscore. The
    // slash, backslash and colon give "_a_b_c", and the seven characters after c, the line break
    // included, give seven more.
    QTest::newRow("separators and refused characters")
        << QString() << QStringLiteral("../a\\b:c*?\"<>|\n")
        << QStringLiteral("2024-03-15-093005-未保存-_a_b_c_______.pdf");
}

void PrintArchiveTest::fileNames() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(PrintArchive::fileNameFor(FixedClock().now(), number, name), file);
}

void PrintArchiveTest::copiesOfOneRecordNewestFirst() {
    QTemporaryDir dir;
    for (const char *f :
         {"2024-02/2024-02-01-080000-7-王五.pdf", "2024-03/2024-03-15-093005-7-王五.pdf",
          "2024-03/2024-03-15-093005-7-王五 (2).pdf", "2024-03/2024-03-15-093005-17-王五.pdf",
          "2024-03/2024-03-15-093005-7-王五六.pdf", "2024-03/2024-03-15-093005-未保存-王五.pdf"})
        writeFile(dir.filePath(QString::fromUtf8(f)), "%PDF");
    // The other three files are near misses: number 17 ends in 7, 王五六 begins with 王五, and one copy
    // has no number. A loose match on number or name would let them in.
    const QStringList copies = PrintArchive(dir.path()).copiesOf(QStringLiteral("7"), QStringLiteral("王五"));
    QStringList names;
    for (const QString &c : copies)
        names << QDir(dir.path()).relativeFilePath(c);
    // Within one second "(2)" is the later copy and comes first. Sorting the names backwards would
    // not do, as a blank sorts before the dot of ".pdf". The extra parentheses keep the macro from
    // splitting the list at its commas.
    QCOMPARE(names, (QStringList{QStringLiteral("2024-03/2024-03-15-093005-7-王五 (2).pdf"),
                                 QStringLiteral("2024-03/2024-03-15-093005-7-王五.pdf"),
                                 QStringLiteral("2024-02/2024-02-01-080000-7-王五.pdf")}));
}

QTEST_MAIN(PrintArchiveTest)
#include "test_print_archive.moc"
