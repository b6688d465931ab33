// This computer's printing: its settings in quenmori.ini, the test page it is
// calibrated on, and the PDF copy of every slip that went to the printer,
// through the real preview.
#include "desk/print_command.h"
#include "desk/slip_text.h"
#include "platform/program_folder.h"
#include "printing/print_archive.h"
#include "printing/print_settings.h"
#include "printing/print_test_page.h"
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

// Checks printing on files instead of paper, all in temporary program folders. The Desk helper
// scripts the real preview dialog to print into a PDF, so a test can set what the printer got
// against the copy in the archive folder. Settings go through quenmori.ini and have to be written
// before the print they are meant for. The clock stands still at 2024-03-15 09:30:05, which is why
// that time appears in the expected file names. File naming, the search for copies and the test
// page are checked directly, without a dialog.
void writeFile(const QString &path, const QByteArray &bytes) {
    // The folder comes first: opening a file for writing does not create the month folders that
    // some tests put files in.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Ends the whole run, as nothing a test says would mean much without the file it starts from.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a caller cannot tell a missing file from an
// empty one.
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
    // QDirIterator promises no order; sorted, the list can be compared with a fixed one.
    found.sort();
    return found;
}

// The desk's print through the real preview, in a program folder of its own.
// print: whether the user prints from the preview (to a PDF standing in for
// the printer) or only closes it.
struct Desk {
    // Writes a template of a single text with two fields, so a printed slip holds little more than
    // the name and the amount, such as 欧阳明 ￥12.50.
    Desk() : folder(dir.path()) {
        writeFile(folder.defaultTemplatePath(), "[text]\nat = 0 0 100 100\ntext = {name} {hjje}\n");
    }

    // Queues what the user does in the preview, then runs the print command, which opens it. The
    // step has to be queued first, since the dialog is answered while run is still under way. The
    // outcome is Shown whether or not anything was printed, so the tests look at the files to tell
    // the two apart.
    PrintOutcome print(bool printIt, const QString &name = QStringLiteral("欧阳明")) {
        services.dialogs.steps.enqueue([this, printIt](QDialog &dialog) {
            if (!printIt)
                return;
            // Format and file name must be set before print() below, which sends the pages to this
            // same printer object.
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
        // Made anew for each print, so settings a test has written to the folder by then take
        // effect. The empty number stands for a slip not saved yet, and the callback collects in
        // said what the user would be told.
        return command.run(
            nullptr, slip, true, QString(),
            slipPrintingFor(folder, clock, QString(), [this](const QString &text) { said << text; }));
    }
    // Lies beside the archive folder, not in it, so it never counts among the kept copies.
    QString printerOutput() const { return dir.filePath(QStringLiteral("printer.pdf")); }

    // Must stay above folder, which is built from its path. It also removes everything the desk
    // wrote when the test ends.
    QTemporaryDir dir;
    ProgramFolder folder;
    TestServices services;
    FixedClock clock;
    // Messages from keeping the copy arrive here, apart from services.prompter, which records the
    // boxes shown to the user.
    QStringList said;
};

} // namespace

class ComputerPrintingTest : public QObject {
    Q_OBJECT

  private slots:
    void settingsDefaultWhenUnsetOrBad_data();
    void settingsDefaultWhenUnsetOrBad();
    void settingsWriteKeepsTheRestOfTheFile();
    void slipTakesThisComputersCalibration();
    void printedSlipIsKept();
    void closedPreviewKeepsNothing();
    void failedCopyStillPrintsAndIsSaidOnce();
    void archiveSwitchedOffKeepsNothing();
    void fileNames_data();
    void fileNames();
    void copiesOfOneRecordNewestFirst();
    void testPageShowsRulersCrossesAndTheTemplatesFields();
};

void ComputerPrintingTest::settingsDefaultWhenUnsetOrBad_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<qreal>("x");
    QTest::addColumn<qreal>("y");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("archive");

    QTest::newRow("no file") << QByteArray() << 0.0 << 0.0 << 1.0 << true;
    // Spaces around the equals sign do not matter, and the scale is written in percent: 102 is
    // read as 1.02.
    QTest::newRow("set") << QByteArray("[printing]\noffset-x = 3\noffset-y=-2.5\nscale=102\narchive=no\n")
                         << 3.0 << -2.5 << 1.02 << false;
    // 31 and 150 are out of range, 0.3 is off the step that the -2.5 above keeps to, and maybe is
    // no answer for a switch. All four give the defaults instead of an error or the nearest
    // allowed value.
    QTest::newRow("out of range or off the step")
        << QByteArray("[printing]\noffset-x = 31\noffset-y=0.3\nscale=150\narchive=maybe\n") << 0.0 << 0.0
        << 1.0 << true;
    // The key counts only in its own section: the same offset-x under [database] changes nothing.
    QTest::newRow("other section") << QByteArray("[database]\noffset-x = 3\n") << 0.0 << 0.0 << 1.0 << true;
}

void ComputerPrintingTest::settingsDefaultWhenUnsetOrBad() {
    QFETCH(QByteArray, ini);
    QFETCH(qreal, x);
    QFETCH(qreal, y);
    QFETCH(qreal, scale);
    QFETCH(bool, archive);
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    // With no bytes no file is written, so the first row really reads a folder without settings.
    if (!ini.isEmpty())
        writeFile(folder.settingsPath(), ini);
    const PrintSettings s = readPrintSettings(folder);
    QCOMPARE(s.calibration.offsetXmm, x);
    QCOMPARE(s.calibration.offsetYmm, y);
    QCOMPARE(s.calibration.scale, scale);
    QCOMPARE(s.keepArchive, archive);
}

void ComputerPrintingTest::settingsWriteKeepsTheRestOfTheFile() {
    QTemporaryDir dir;
    const ProgramFolder folder(dir.path());
    // Has what a careless rewrite would lose or change: comments in both styles, another section,
    // and a password with a comma and quotes.
    writeFile(folder.settingsPath(), "; the clinic's own note\n[database]\npassword=a,b \"c\"\n"
                                     "[printing]\noffset-x=1\n# kept\n");
    PrintSettings s;
    // In the order of offset x, offset y and scale; each differs from its default, so a value that
    // was not written would show.
    s.calibration = {-1.5, 2, 0.95};
    s.keepArchive = false;
    QString error;
    QVERIFY2(writePrintSettings(folder, s, &error), qPrintable(error));
    QCOMPARE(readPrintSettings(folder), s);
    const QString text = QString::fromUtf8(readFile(folder.settingsPath()));
    QVERIFY(text.contains(QStringLiteral("; the clinic's own note\n[database]\npassword=a,b \"c\"\n")));
    QVERIFY(text.contains(QStringLiteral("# kept")));
    // The old offset-x=1 has to be replaced. Had the new value been added beside it, the key would
    // be there twice.
    QCOMPARE(text.count(QStringLiteral("offset-x")), 1);
}

void ComputerPrintingTest::slipTakesThisComputersCalibration() {
    Desk desk;
    PrintSettings settings;
    settings.calibration = {3, -2, 1.02};
    QString error;
    QVERIFY(writePrintSettings(desk.folder, settings, &error));
    // A recording viewer takes the preview's place, as the question is only whether the
    // calibration gets from the settings file through the print command to the viewer.
    RecordingViewer viewer;
    ScriptedGate gate;
    PrintCommand command(gate, desk.services.prompter, viewer, desk.folder.defaultTemplatePath());
    QCOMPARE(command.run(nullptr, fullSlip(), true, QString(),
                         slipPrintingFor(desk.folder, desk.clock, QString(), nullptr)),
             PrintOutcome::Shown);
    QCOMPARE(viewer.calibration, settings.calibration);
}

void ComputerPrintingTest::printedSlipIsKept() {
    Desk desk;
    QCOMPARE(desk.print(true), PrintOutcome::Shown);
    QVERIFY(QFile::exists(desk.printerOutput()));
    const QString archive = desk.folder.printArchiveDir();
    // A folder for the month, then date and time, 未保存 in place of the number the slip does not
    // have yet, and the patient's name.
    QCOMPARE(filesUnder(archive), QStringList{QStringLiteral("2024-03/2024-03-15-093005-未保存-欧阳明.pdf")});
    const QString copy = archive + QStringLiteral("/2024-03/2024-03-15-093005-未保存-欧阳明.pdf");
    // The copy names a patient, so only the account that printed it may read or write it.
    QCOMPARE(fileMode(copy), 0600);
    // 077 picks out the rights of the group and of others: a folder with 0700 gives 0, one with
    // 0755 would give 055 and fail.
    QCOMPARE(fileMode(archive) & 077, 0);
    QVERIFY(desk.said.isEmpty());
    // The checks above need no pdftotext, so they come before the tool is asked for.
    QM_REQUIRE_PDFTOTEXT();
    // Compares the text and not the bytes, since the two are separate PDF files.
    QCOMPARE(pdfText(copy), pdfText(desk.printerOutput()));
    QVERIFY(pdfText(copy).contains(QStringLiteral("欧阳明 ￥12.50")));

    // Printed again in the same second: a second copy, the first kept.
    QCOMPARE(desk.print(true), PrintOutcome::Shown);
    // The clock has not moved, so both copies would get the same name; the second must get one of
    // its own and not overwrite the first.
    QCOMPARE(filesUnder(archive).size(), 2);
}

// Looking at the preview is not printing: not even the archive folder may be made.
void ComputerPrintingTest::closedPreviewKeepsNothing() {
    Desk desk;
    QCOMPARE(desk.print(false), PrintOutcome::Shown);
    QVERIFY(!QFileInfo::exists(desk.folder.printArchiveDir()));
    QVERIFY(desk.said.isEmpty());
}

void ComputerPrintingTest::failedCopyStillPrintsAndIsSaidOnce() {
    Desk desk;
    // No folder can be made where a file stands, as no file can be written to a full disk.
    writeFile(desk.folder.printArchiveDir(), "not a folder");
    QCOMPARE(desk.print(true), PrintOutcome::Shown);
    // The slip matters more than its copy, so the printer's PDF must be there although nothing
    // could be kept.
    QVERIFY(QFile::exists(desk.printerOutput()));
    QCOMPARE(desk.said.size(), 1);
    QVERIFY2(desk.said[0].startsWith(QStringLiteral("打印存档未能保存：")), qPrintable(desk.said[0]));
    QVERIFY(desk.services.prompter.shown.isEmpty()); // no box stands in the way of the next slip
}

void ComputerPrintingTest::archiveSwitchedOffKeepsNothing() {
    Desk desk;
    PrintSettings off;
    off.keepArchive = false;
    QString error;
    QVERIFY(writePrintSettings(desk.folder, off, &error));
    QCOMPARE(desk.print(true), PrintOutcome::Shown);
    QVERIFY(QFile::exists(desk.printerOutput()));
    // The folder itself must be missing, as with a preview that was only closed, while the
    // printer's PDF above shows that the slip was printed.
    QVERIFY(!QFileInfo::exists(desk.folder.printArchiveDir()));
}

void ComputerPrintingTest::fileNames_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");

    // The middle character lies outside the basic plane and takes two UTF-16 units, so it must be
    // kept whole and not be treated as two characters.
    QTest::newRow("stored") << QStringLiteral("1024") << QStringLiteral("张𠀾明")
                            << QStringLiteral("2024-03-15-093005-1024-张𠀾明.pdf");
    // A name of nothing but spaces counts as no name and becomes 无名.
    QTest::newRow("unsaved, no name")
        << QString() << QStringLiteral("  ") << QStringLiteral("2024-03-15-093005-未保存-无名.pdf");
    // The leading dots are dropped and each refused character becomes one underscore: the slash
    // before a, the backslash and the colon give _a_b_c, and the seven after c, the line break
    // among them, give seven more.
    QTest::newRow("separators and refused characters")
        << QString() << QStringLiteral("../a\\b:c*?\"<>|\n")
        << QStringLiteral("2024-03-15-093005-未保存-_a_b_c_______.pdf");
}

void ComputerPrintingTest::fileNames() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(PrintArchive::fileNameFor(FixedClock().now(), number, name), file);
}

// Of the six files three belong to record 7 of 王五. Number 17 and the name 王五六 merely contain what
// is looked for, and the unsaved slip has no number, so a loose match on the file name would find
// too many.
void ComputerPrintingTest::copiesOfOneRecordNewestFirst() {
    QTemporaryDir dir;
    for (const char *f :
         {"2024-02/2024-02-01-080000-7-王五.pdf", "2024-03/2024-03-15-093005-7-王五.pdf",
          "2024-03/2024-03-15-093005-7-王五 (2).pdf", "2024-03/2024-03-15-093005-17-王五.pdf",
          "2024-03/2024-03-15-093005-7-王五六.pdf", "2024-03/2024-03-15-093005-未保存-王五.pdf"})
        writeFile(dir.filePath(QString::fromUtf8(f)), "%PDF");
    const QStringList copies = PrintArchive(dir.path()).copiesOf(QStringLiteral("7"), QStringLiteral("王五"));
    QStringList names;
    for (const QString &c : copies)
        names << QDir(dir.path()).relativeFilePath(c);
    // The copy marked (2) was made after the plain one of the same second and comes first. Simply
    // sorting the names backwards would swap the two, because a space sorts before a dot.
    QCOMPARE(names, (QStringList{QStringLiteral("2024-03/2024-03-15-093005-7-王五 (2).pdf"),
                                 QStringLiteral("2024-03/2024-03-15-093005-7-王五.pdf"),
                                 QStringLiteral("2024-02/2024-02-01-080000-7-王五.pdf")}));
}

void ComputerPrintingTest::testPageShowsRulersCrossesAndTheTemplatesFields() {
    Report slip;
    QVERIFY(slip.load(qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/Report/xycf.rmf")));
    Report report;
    // The test page is a template too, made from the slip's own, so it can be loaded and laid out
    // like any other report.
    report.setTemplate(printTestPage(slip.reportTemplate()));
    const ReportTemplate &page = report.reportTemplate();
    QCOMPARE(page.pageLayout().fullRect(QPageLayout::Millimeter).size(), QSizeF(148, 210)); // A5, as the slip
    // Without margins every position counts from the paper's corner, which is where the user holds
    // the ruler.
    QCOMPARE(page.page.margins, QMarginsF());

    // Finds a line by its exact end points in millimetres and in this direction; the same line
    // drawn the other way round would not be found.
    const auto hasLine = [&](QPointF from, QPointF to) {
        return std::any_of(page.elements.begin(), page.elements.end(), [&](const ReportElement &e) {
            const auto *l = std::get_if<LineElement>(&e.item);
            return l && l->from == from && l->to == to;
        });
    };
    // Marks along the top edge: 5 mm long at 0 and 10, 2 mm long at 1.
    QVERIFY(hasLine({0, 0}, {0, 5}) && hasLine({10, 0}, {10, 5}) && hasLine({1, 0}, {1, 2}));
    // Marks along the left edge: 5 mm long at 200 and 3.5 mm at 205, so the fives stand out from
    // the single millimetres.
    QVERIFY(hasLine({0, 200}, {5, 200}) && hasLine({0, 205}, {3.5, 205}));
    QVERIFY(hasLine({138, 200}, {142, 200}) && hasLine({140, 198}, {140, 202})); // the cross at (140, 200)

    // The patient's name box, measured from the paper's corner: the slip's
    // margins (10 mm) added to where the template puts it.
    const QImage device = [] {
        // Only the resolution of this image matters: the box looked for below starts about 165
        // pixels from the left, far outside its 10 by 10.
        QImage image(10, 10, QImage::Format_RGB32);
        image.setDotsPerMeterX(11811); // 300 dpi
        image.setDotsPerMeterY(11811);
        return image;
    }();
    const PreparedReport prepared = report.prepare(device);
    QCOMPARE(prepared.pages.size(), size_t(1)); // every label fits: nothing runs on
    // About 11.81 pixels to the millimetre, used to turn the laid-out boxes back into millimetres.
    const qreal pxPerMm = 300 / 25.4;
    bool nameBox = false;
    // Each field is shown by the name of its variable. The name box must start 14 mm from the left
    // and 31 mm from the top, which is 4 and 21 in the template plus the 10 mm margins; its width
    // of 46 mm takes no margin. If no such text is found, nameBox stays false.
    for (const PlacedText *t : prepared.pages[0].texts()) {
        if (t->text == QLatin1String("name"))
            nameBox = qAbs(t->box.left() / pxPerMm - 14) < 0.01 && qAbs(t->box.top() / pxPerMm - 31) < 0.01 &&
                      qAbs(t->box.width() / pxPerMm - 46) < 0.01;
    }
    QVERIFY(nameBox);
    QStringList captions;
    for (const PlacedText *t : prepared.pages[0].texts())
        captions << t->text;
    // The field's name is given as the failure message, so a missing one can be told from the
    // output.
    for (const char *variable :
         {"bt", "sex", "old", "cfdate", "address", "bzlx", "cf", "bz", "doctor", "hjje"})
        QVERIFY2(captions.contains(QString::fromLatin1(variable)), variable);
    QVERIFY(captions.contains(QStringLiteral("Rp.")));                 // a field of fixed text shows its text
    QVERIFY(!captions.join(QString()).contains(QStringLiteral("续"))); // continuation pages only: left out
}

// The preview is a real dialog made of widgets and needs a QApplication, so the main without a GUI
// would not do here.
QTEST_MAIN(ComputerPrintingTest)
#include "test_computer_printing.moc"
