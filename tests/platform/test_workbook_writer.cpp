// Writing list rows to a workbook: the property rules, the layout of title,
// headings and data, blocks and sheets, the progress events and the failures.
#include "exporting/export_grid.h"
#include "platform/workbook/workbook_writer.h"
#include "support/fixtures.h"
#include "support/test_services.h"
#include "support/xlsx_sheet.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/native_file.h"
#include "platform/workbook/workbook_reader.h"

#include <stdexcept>

using namespace qm;
using namespace qm::test;

namespace {

// Rows made up on demand: cell (r, k) is "r:k"; records every fetch.
class MadeRows : public ExportRows {
  public:
    explicit MadeRows(qint64 count, int fields = 1) : count(count), fields(fields) {}
    qint64 rowCount() override { return count; }
    // The block size is recorded before the failure check, so a fetch that throws still shows up
    // in the list of fetches.
    void fetch(qint64 first, int n, std::vector<QVariantList> &rows) override {
        fetches << n;
        // A block fails as a whole as soon as its end passes failAt. With failAt 1500 and blocks
        // of 1000, the first fetch ends at 1000 and succeeds; the second would end at 2000 and
        // throws before adding a row.
        if (first + n > failAt)
            throw std::runtime_error("disk gone");
        for (qint64 r = first; r < first + n; ++r) {
            QVariantList values;
            for (int k = 0; k < fields; ++k)
                values << QVariant(QString::number(r) + u':' + QString::number(k));
            rows.push_back(values);
        }
    }
    qint64 count;
    int fields;
    // The default lies far beyond the row counts used here, so fetches succeed unless a test
    // lowers it.
    qint64 failAt = 1LL << 40;
    QList<int> fetches;
};

// Serves prepared rows by copying the asked range. There is no bounds check: first + n must not
// pass rowCount().
class FixedRows : public ExportRows {
  public:
    explicit FixedRows(std::vector<QVariantList> rows) : rows_(std::move(rows)) {}
    qint64 rowCount() override { return qint64(rows_.size()); }
    void fetch(qint64 first, int n, std::vector<QVariantList> &rows) override {
        rows.insert(rows.end(), rows_.begin() + first, rows_.begin() + first + n);
    }

  private:
    std::vector<QVariantList> rows_;
};

// Makes n text columns headed 列1, 列2 and so on. Each is one pixel wider than the one before,
// starting at 70, so a test can tell from a width which column it belongs to.
QList<GridExportColumn> columns(int n) {
    QList<GridExportColumn> list;
    for (int k = 0; k < n; ++k)
        list.append({QStringLiteral("列") + QString::number(k + 1), 70 + k, true});
    return list;
}

} // namespace

class TestExportGrid : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    TestServices s;

    // Hands out pointers into s, and the temporary folder as documents folder. The last entry, the
    // file chooser, is null here; a test that needs to be asked for a place fills it in on its
    // copy.
    ExportServices services() { return {&s.prompter, &s.launcher, &s.clock, dir.path(), nullptr}; }
    // Hidden files are listed too, because a part file begins with a dot; without that flag a
    // forgotten one would go unnoticed in the checks for leftover files.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

  private slots:
    // Qt Test calls this before each test function and each data row. Only files directly in the
    // folder are removed; subfolders stay, and so do the queued answers of s.files.
    void init() {
        s.prompter.clear();
        s.launcher.opened.clear();
        for (const QString &f : filesInDir())
            QFile::remove(dir.filePath(f));
    }

    void columnNames_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 1 << "A";
        QTest::newRow("Z") << 26 << "Z";
        QTest::newRow("AA") << 27 << "AA";
        // Letters count in base 26 without a zero: AZ is 1 * 26 + 26 = 52, BA is 2 * 26 + 1 = 53
        // and IV is 9 * 26 + 22 = 256.
        QTest::newRow("AZ") << 52 << "AZ";
        QTest::newRow("BA") << 53 << "BA";
        QTest::newRow("IV") << 256 << "IV";
        // Numbers outside 1 to 256 give an empty name, not a clamped one.
        QTest::newRow("none before") << 0 << "";
        QTest::newRow("none after") << 257 << "";
    }
    void columnNames() {
        QFETCH(int, column);
        QFETCH(QString, name);
        QCOMPARE(ExportGrid::columnName(column), name);
    }

    // One grid is used from start to end, so each check builds on the values left by the earlier
    // ones; reordering the steps changes the expected results.
    void propertyRules() {
        ExportGrid g(services());
        QCOMPARE(g.dataBeginRow(), 1);
        // A block size outside 100 to 5000 falls back to 1000 instead of moving to the nearest
        // bound: 50 and 6000 both become 1000, while the bounds themselves are accepted.
        g.setMaxVarOnce(50);
        QCOMPARE(g.maxVarOnce(), 1000);
        g.setMaxVarOnce(100);
        QCOMPARE(g.maxVarOnce(), 100);
        g.setMaxVarOnce(6000);
        QCOMPARE(g.maxVarOnce(), 1000);
        g.setMaxVarOnce(5000);
        QCOMPARE(g.maxVarOnce(), 5000);
        // The first data column, unlike the block size, is clamped: 300 becomes 255 and 0 becomes
        // 1.
        g.setDataBeginCol(300);
        QCOMPARE(g.dataBeginCol(), 255);
        g.setDataBeginCol(0);
        QCOMPARE(g.dataBeginCol(), 1);

        // Without a title the title row and column stay 0.
        g.setTitleRow(5);
        g.setTitleCol(5);
        QCOMPARE(g.titleRow(), 0);
        QCOMPARE(g.titleCol(), 0);
        g.setDataBeginRow(0);
        QCOMPARE(g.dataBeginRow(), 1);

        // Setting a title places it at row 1, column 1 and pushes the start of the data down to
        // row 3, which leaves row 2 empty between them.
        g.setTitle(QStringLiteral("T"));
        QCOMPARE(g.titleRow(), 1);
        QCOMPARE(g.titleCol(), 1);
        QCOMPARE(g.dataBeginRow(), 3);
        // Row 1 is taken by the title, so the start goes back to two rows below it. Row 2,
        // directly under the title, is allowed when asked for.
        g.setDataBeginRow(1);
        QCOMPARE(g.dataBeginRow(), 3);
        g.setDataBeginRow(2);
        QCOMPARE(g.dataBeginRow(), 2);
        // Column numbers outside the sheet, 0 and 256, end at 1; 256 is not clamped to the last
        // column. A value inside, such as 7, is kept.
        g.setTitleCol(0);
        QCOMPARE(g.titleCol(), 1);
        g.setTitleCol(256);
        QCOMPARE(g.titleCol(), 1);
        g.setTitleCol(7);
        QCOMPARE(g.titleCol(), 7);
        // The title row is held at 65533 so that the rest still fits: the data start follows two
        // rows below at 65535, and one row remains before the sheet ends at 65536.
        g.setTitleRow(65535);
        QCOMPARE(g.titleRow(), 65533);
        QCOMPARE(g.dataBeginRow(), 65535);
        g.setTitleRow(0);
        QCOMPARE(g.titleRow(), 1);

        // Removing the title undoes its effects: its row and column return to 0, and the data
        // start, last pushed down by the title, returns to 1.
        g.setTitle(QString());
        QCOMPARE(g.titleRow(), 0);
        QCOMPARE(g.titleCol(), 0);
        QCOMPARE(g.dataBeginRow(), 1);
    }

    // The layout every list window uses: 18 columns and 5 records.
    void listLayout() {
        ExportGrid g(services());
        g.useListSettings();
        // The spies must be connected before the export, since the signals are emitted while
        // exportGrid() runs.
        QSignalSpy begin(&g, &ExportGrid::workBegin), work(&g, &ExportGrid::work),
            end(&g, &ExportGrid::workEnd);
        MadeRows rows(5, 18);
        QCOMPARE(g.exportGrid(rows, columns(18)), 5);
        QCOMPARE(begin.size(), 1);
        QCOMPARE(begin.first().first().toInt(), 5);
        // Progress is reported once per record here and carries the running count, so the fifth
        // and last signal says 5.
        QCOMPARE(work.size(), 5);
        QCOMPARE(work.last().first().toInt(), 5);
        QCOMPARE(end.size(), 1);

        // No file name was set, so the name is built from the title and the time of the test
        // clock, in the documents folder.
        const QString expected = dir.filePath(QStringLiteral("Quenmori导出记录-20240315-093005.xlsx"));
        QCOMPARE(g.writtenFile(), expected);
        // A single file also proves that no part file remains beside the finished workbook.
        QCOMPARE(filesInDir(), QStringList{QFileInfo(expected).fileName()});
        QCOMPARE(s.launcher.opened, QList<QUrl>{QUrl::fromLocalFile(expected)});
        QVERIFY(s.prompter.shown.isEmpty());

        const XlsxBook book = readXlsx(expected);
        QCOMPARE(book.sheets.size(), 1);
        const XlsxSheet &sheet = book.sheets[0];
        // The title is merged over the width of the data: 18 columns reach from A to R.
        QCOMPARE(sheet.merged, QStringList{QStringLiteral("A1:R1")});
        QCOMPARE(sheet.cells[QStringLiteral("A1")].value, QStringLiteral("Quenmori导出记录"));
        QCOMPARE(book.fontOf(sheet.cells[QStringLiteral("A1")]).name, QStringLiteral("黑体"));
        QCOMPARE(book.fontOf(sheet.cells[QStringLiteral("A1")]).size, 12.0);
        QVERIFY(!book.bordered(sheet.cells[QStringLiteral("A1")]));
        // Row 2 separates title and headings and must hold no cells at all. The pattern is
        // anchored so that only row 2 matches, not row 12 or 22.
        for (const QString &ref : sheet.cells.keys())
            QVERIFY2(!QRegularExpression(QStringLiteral("^[A-Z]+2$")).match(ref).hasMatch(), qPrintable(ref));
        const XlsxCell &head = sheet.cells[QStringLiteral("R3")];
        QCOMPARE(head.value, QStringLiteral("列18"));
        QVERIFY(book.fontOf(head).bold);
        QCOMPARE(book.fontOf(head).name, QStringLiteral("宋体"));
        QCOMPARE(book.fontOf(head).size, 10.0); // 13 pixels
        QVERIFY(book.bordered(head));
        QCOMPARE(sheet.cells[QStringLiteral("A4")].value, QStringLiteral("0:0"));
        // Headings are in row 3, so five records fill rows 4 to 8. The last cell is record 4,
        // field 17, both counted from 0.
        const XlsxCell &last = sheet.cells[QStringLiteral("R8")];
        QCOMPARE(last.value, QStringLiteral("4:17"));
        QVERIFY(!book.fontOf(last).bold);
        QCOMPARE(book.fontOf(last).size, 10.0);
        QVERIFY(book.bordered(last));
        // One row below and one column to the right of the data must be untouched, borders
        // included.
        QVERIFY(!sheet.cells.contains(QStringLiteral("A9")));
        QVERIFY(!sheet.cells.contains(QStringLiteral("S4")));
        // widths: pixels / 7 characters (the file adds the cell padding)
        QCOMPARE(int(sheet.widths[1]), 10);
        // Column 18 is 70 + 17 = 87 pixels wide, and 87 / 7 is 12 whole characters. The cast to
        // int drops the fraction, so the padding does not disturb the comparison.
        QCOMPARE(int(sheet.widths[18]), 12);
    }

    // Text columns keep what was typed; other columns hold numbers.
    void textAndNumberColumns() {
        ExportGrid g(services());
        g.useListSettings();
        g.fileName = dir.filePath(QStringLiteral("out.xlsx"));
        FixedRows rows({{QStringLiteral("0012"), QStringLiteral("12.5"), QVariant()},
                        {QStringLiteral("x'%_\""), QStringLiteral("abc"), QStringLiteral("0012")}});
        const QList<GridExportColumn> cols{{QStringLiteral("编码"), 70, true},
                                           {QStringLiteral("收费"), 70, false},
                                           {QStringLiteral("备注"), 70, true}};
        QCOMPARE(g.exportGrid(rows, cols), 2);
        QVERIFY(s.launcher.opened.isEmpty()); // saved under its name, not opened
        const XlsxBook book = readXlsx(g.fileName);
        const XlsxSheet &sheet = book.sheets.at(0);
        const XlsxCell code = sheet.cells[QStringLiteral("A4")];
        QCOMPARE(code.value, QStringLiteral("0012"));
        QVERIFY(code.isText);
        QVERIFY(book.textFormat(code));
        // The text format must be on the whole column as well, not only on written cells. This
        // cell is made up just to pass the column's style to textFormat().
        QVERIFY(book.textFormat(XlsxCell{{}, false, sheet.columnStyles[1]}));
        const XlsxCell fee = sheet.cells[QStringLiteral("B4")];
        QVERIFY(!fee.isText);
        QCOMPARE(fee.value, QStringLiteral("12.5"));
        QVERIFY(!book.textFormat(fee));
        QVERIFY(sheet.cells[QStringLiteral("B5")].isText);         // not a number: kept as text
        QVERIFY(book.bordered(sheet.cells[QStringLiteral("C4")])); // an empty cell keeps its lines
        QCOMPARE(sheet.cells[QStringLiteral("A5")].value, QStringLiteral("x'%_\""));
    }

    // An XML parser turns a raw carriage return, alone or before a line feed, into a line feed.
    // The four texts mix all three kinds of break, so any such change on the way out or back shows
    // up.
    void lineBreaksKeptAsStored() {
        // A clinic re-imports its own export: every text must read back as stored.
        const QStringList texts{QStringLiteral("阿莫西林\r\n口服"), QStringLiteral("一\r二"),
                                QStringLiteral("一\n二"), QStringLiteral("一\r\n二\n三\r四")};
        std::vector<QVariantList> values;
        for (const QString &text : texts)
            values.push_back({text});
        ExportGrid g(services());
        g.useListSettings();
        g.fileName = dir.filePath(QStringLiteral("breaks.xlsx"));
        FixedRows rows(values);
        QCOMPARE(g.exportGrid(rows, columns(1)), int(texts.size()));
        // Read with the program's own reader instead of the test helper, because the round trip
        // through an import is what counts here.
        const std::unique_ptr<Workbook> book = Workbook::open(g.fileName);
        QStringList read;
        book->readRows(0, 1, kMaxSheetRows, [&](qint64 row, const QStringList &cells) {
            // Rows 1 to 3 are title, gap and headings; records start at row 4.
            if (row > 3)
                read << cells.value(0);
            return true;
        });
        QCOMPARE(read, texts);
    }

    void leftoversOfAKilledExportGo() {
        // Three files tell the rules apart: a part of a workbook that nobody holds, one of the
        // same form that is locked, and a dot file that ends in .part but has no .xlsx in its
        // name. Only the first may be deleted, although it belongs to a different workbook than
        // the one being exported.
        const QString stale = dir.filePath(QStringLiteral(".处方记录-20240315-093000.xlsx.k3j9.part"));
        const QString busy = dir.filePath(QStringLiteral(".其他.xlsx.a1b2.part"));
        const QString other = dir.filePath(QStringLiteral(".notes.part"));
        for (const QString &path : {stale, busy, other}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("张三,13800001111");
        }
        // Another export still writing holds its part.
        NativeFile held = NativeFile::openForReading(busy);
        // The lock has to be held through the whole export, as it is what marks this part as still
        // in use; it is released only after exportGrid() returns.
        QVERIFY(held.isOpen() && held.tryLock());
        ExportGrid g(services());
        g.useListSettings();
        g.fileName = dir.filePath(QStringLiteral("out.xlsx"));
        MadeRows rows(3);
        QCOMPARE(g.exportGrid(rows, columns(1)), 3);
        held.close();
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(busy));
        QVERIFY(QFile::exists(other));
        QCOMPARE(filesInDir(),
                 QStringList({QStringLiteral(".notes.part"), QStringLiteral(".其他.xlsx.a1b2.part"),
                              QStringLiteral("out.xlsx")}));
    }

    // The list settings leave the block size at 1000. Exactly 1000 records must take one fetch,
    // with no empty one after it, and record 1001 costs a second fetch of a single row.
    void blocks_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<QList<int>>("fetches");
        QTest::newRow("one block") << 1000 << QList<int>{1000};
        QTest::newRow("two blocks") << 1001 << QList<int>{1000, 1};
        QTest::newRow("fewer than a block") << 3 << QList<int>{3};
    }
    void blocks() {
        QFETCH(int, records);
        QFETCH(QList<int>, fetches);
        ExportGrid g(services());
        g.useListSettings();
        MadeRows rows(records);
        QCOMPARE(g.exportGrid(rows, columns(1)), records);
        QCOMPARE(rows.fetches, fetches);
    }

    // A sheet ends at row 65,536; the next one starts with its own head.
    void newSheetAfterLastRow() {
        ExportGrid g(services());
        g.useListSettings();
        g.setMaxVarOnce(5000);
        // Title, gap and headings take 3 rows of each sheet, which leaves 65536 - 3 = 65533
        // records per sheet.
        const int perSheet = ExportGrid::kSheetRows - 3;
        MadeRows rows(perSheet + 2);
        QCOMPARE(g.exportGrid(rows, columns(1)), perSheet + 2);
        // Blocks are cut at the end of a sheet. Thirteen full blocks make 65000 records, the
        // fourteenth takes the 533 that still fit, and the fifteenth fetches the 2 for the next
        // sheet.
        QCOMPARE(rows.fetches.size(), 15);
        QCOMPARE(rows.fetches.at(13), perSheet - 13 * 5000);
        QCOMPARE(rows.fetches.last(), 2);
        const XlsxBook book = readXlsx(g.writtenFile());
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets[0].lastRow, ExportGrid::kSheetRows);
        // Records count from 0, so the last row of the first sheet holds record 65532.
        QCOMPARE(book.sheets[0].cells[QStringLiteral("A65536")].value,
                 QString::number(perSheet - 1) + QStringLiteral(":0"));
        const XlsxSheet &second = book.sheets[1];
        QCOMPARE(second.cells[QStringLiteral("A1")].value, QStringLiteral("Quenmori导出记录"));
        QCOMPARE(second.cells[QStringLiteral("A3")].value, QStringLiteral("列1"));
        // Numbering runs on across sheets: the first record here is 65533, and with one more the
        // sheet ends at row 5.
        QCOMPARE(second.cells[QStringLiteral("A4")].value, QString::number(perSheet) + QStringLiteral(":0"));
        QCOMPARE(second.lastRow, 5);
    }

    // An empty list is no failure: the export returns 0 before workBegin, shows no message and
    // creates no file.
    void nothingToExport() {
        ExportGrid g(services());
        QSignalSpy begin(&g, &ExportGrid::workBegin);
        MadeRows rows(0);
        QCOMPARE(g.exportGrid(rows, columns(3)), 0);
        QCOMPARE(begin.size(), 0);
        QVERIFY(s.prompter.shown.isEmpty());
        QVERIFY(filesInDir().isEmpty());
    }

    void tooManyColumns() {
        ExportGrid g(services());
        // The value is clamped to 255, the last allowed start, so one column fits and two do not.
        g.setDataBeginCol(300);
        QSignalSpy begin(&g, &ExportGrid::workBegin);
        MadeRows one(2, 1);
        QCOMPARE(g.exportGrid(one, columns(1)), 1 * 2); // column 255 is still inside
        MadeRows two(2, 2);
        QCOMPARE(g.exportGrid(two, columns(2)), 0);
        // The count is still 1 from the first export: the width check refuses the second before
        // workBegin is emitted.
        QCOMPARE(begin.size(), 1);
        QCOMPARE(s.prompter.shown.size(), 1);
        QCOMPARE(s.prompter.shown[0].caption, QStringLiteral("错误"));
        QCOMPARE(s.prompter.shown[0].icon, Icon::Critical);
        QCOMPARE(s.prompter.shown[0].text, QStringLiteral("字段太多或者字段开始行太大"));
    }

    // A folder that cannot be written, or rows that fail to read, leave no file.
    void failuresLeaveNoFile() {
        ExportGrid g(services());
        g.useListSettings();
        QSignalSpy end(&g, &ExportGrid::workEnd);
        g.fileName = dir.filePath(QStringLiteral("missing/out.xlsx"));
        MadeRows rows(10);
        QCOMPARE(g.exportGrid(rows, columns(2)), 0);
        // The message names the full path tried and why it failed.
        QCOMPARE(s.prompter.texts(),
                 QStringList{QStringLiteral("路径不存在或者文件不可写！\n") +
                             QDir::toNativeSeparators(g.fileName) + QStringLiteral("：文件夹不存在")});
        // workEnd is emitted on failure too, so a listener that shows progress can close it.
        QCOMPARE(end.size(), 1);

        s.prompter.clear();
        g.fileName.clear();
        // Rows are read in blocks of 1000, so the failure comes in the second block, after the
        // first has been fetched. This covers an export that breaks off midway, not one that never
        // starts.
        MadeRows failing(3000);
        failing.failAt = 1500;
        QCOMPARE(g.exportGrid(failing, columns(1)), 0);
        QCOMPARE(s.prompter.texts(), QStringList{QStringLiteral("disk gone")});
        QCOMPARE(end.size(), 2);
        // Neither a workbook nor a hidden part file may remain, and writtenFile() must not name a
        // file that was given up.
        QVERIFY(filesInDir().isEmpty());
        QVERIFY(g.writtenFile().isEmpty());
    }

    // The writer on its own asks and tells nothing: what came of it is in
    // its result, a failure's reason included, and a fresh name is found
    // beside a file that exists.
    void theWriterReportsInsteadOfTelling() {
        WorkbookWriter w;
        w.useListSettings();
        MadeRows rows(5);
        const QList<ExportColumn> two = {{QStringLiteral("甲"), QStringLiteral("10")},
                                         {QStringLiteral("乙"), QStringLiteral("10")}};
        const QString missing = dir.filePath(QStringLiteral("missing/out.xlsx"));
        // The same writer is used again below, so a failed write must not spoil the next one.
        const WorkbookWritten failed = w.write(rows, two, missing, WorkbookWriter::Placement::Replace);
        QVERIFY(!failed.ok());
        QCOMPARE(failed.failure, QStringLiteral("路径不存在或者文件不可写！\n") +
                                     QDir::toNativeSeparators(missing) + QStringLiteral("：文件夹不存在"));
        QCOMPARE(failed.rows, 0);
        QVERIFY(failed.file.isEmpty());

        const QString taken = dir.filePath(QStringLiteral("out.xlsx"));
        QFile old(taken);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep");
        old.close();
        const WorkbookWritten fresh = w.write(rows, two, taken, WorkbookWriter::Placement::FreshName);
        QVERIFY(fresh.ok());
        QCOMPARE(fresh.rows, 5);
        QCOMPARE(fresh.file, dir.filePath(QStringLiteral("out-2.xlsx")));
        // The four bytes of "keep" are still there, so the existing file was not touched.
        QCOMPARE(QFileInfo(taken).size(), 4);
        QVERIFY(s.prompter.texts().isEmpty());
        QVERIFY(s.launcher.opened.isEmpty());
    }

    // A fresh name never replaces an earlier export; a set name is replaced.
    void fileNames() {
        ExportGrid g(services());
        g.useListSettings();
        MadeRows rows(1);
        // The test clock stands still, so this is exactly the name the export will build, and the
        // clash is certain.
        const QString first = dir.filePath(QStringLiteral("Quenmori导出记录-20240315-093005.xlsx"));
        QFile old(first);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep");
        old.close();
        QCOMPARE(g.exportGrid(rows, columns(1)), 1);
        QCOMPARE(g.writtenFile(), dir.filePath(QStringLiteral("Quenmori导出记录-20240315-093005-2.xlsx")));
        QCOMPARE(QFileInfo(first).size(), 4);

        // With a name set, the file there is overwritten: "keep" is no workbook, so reading one
        // sheet back proves the replacement. The folder still holds two files, this one and the -2
        // from before.
        g.fileName = first;
        QCOMPARE(g.exportGrid(rows, columns(1)), 1);
        QCOMPARE(readXlsx(first).sheets.size(), 1);
        QCOMPARE(filesInDir().size(), 2);
    }

    // A fresh account may have no documents folder: it is made; where it
    // cannot be, the user is asked for a place, and cancelling writes nothing.
    void missingDocumentsFolder() {
        ExportServices sv = services();
        sv.files = &s.files;
        // Neither home nor the folder in it exists yet, so both levels have to be made.
        sv.documentsDir = dir.filePath(QStringLiteral("home/文档"));
        MadeRows rows(2);
        {
            ExportGrid g(sv);
            g.useListSettings();
            QCOMPARE(g.exportGrid(rows, columns(1)), 2);
            QCOMPARE(QFileInfo(g.writtenFile()).absolutePath(), sv.documentsDir);
            QVERIFY(s.files.asked.isEmpty());
        }
        // A file stands where the folder would be made.
        QVERIFY(QDir(sv.documentsDir).removeRecursively());
        QFile blocker(sv.documentsDir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString chosen = dir.filePath(QStringLiteral("chosen.xlsx"));
        // Answers are used in order: the first export gets a path, the second an empty string,
        // which stands for cancelling.
        s.files.answers.enqueue(chosen);
        s.files.answers.enqueue(QString());
        ExportGrid g(sv);
        g.useListSettings();
        QCOMPARE(g.exportGrid(rows, columns(1)), 2);
        QCOMPARE(g.writtenFile(), chosen);
        QCOMPARE(s.files.asked.size(), 1);
        // The chooser is offered a full path with a suggested file name, not just a folder.
        QVERIFY(s.files.asked[0].dir.endsWith(QStringLiteral(".xlsx")));
        // The count includes the export of the first grid. A workbook saved at a chosen place is
        // opened like one with a generated name, unlike one whose fileName was set beforehand.
        QCOMPARE(s.launcher.opened.size(), 2);
        // The chosen path is not kept as fileName, so the next export asks again and meets the
        // cancelled answer; it returns 0 without any message.
        QVERIFY(g.fileName.isEmpty());
        QCOMPARE(g.exportGrid(rows, columns(1)), 0);
        QVERIFY(s.prompter.shown.isEmpty());
    }

    // Rows deleted since the listing are left out, and the user is told how many.
    void goneRowsAreSkippedAndCounted() {
        // Drops records whose number leaves 1 when divided by 3, so a fetch may add fewer rows
        // than it was asked for. Of six records, 1 and 4 are gone.
        class GappyRows : public MadeRows {
          public:
            using MadeRows::MadeRows;
            void fetch(qint64 first, int n, std::vector<QVariantList> &rows) override {
                for (qint64 r = first; r < first + n; ++r) {
                    if (r % 3 == 1) {
                        ++gone;
                        continue;
                    }
                    rows.push_back({QVariant(QString::number(r))});
                }
            }
            qint64 goneCount() const override { return gone; }
            qint64 gone = 0;
        };
        ExportGrid g(services());
        g.useListSettings();
        GappyRows rows(6);
        // The result counts rows written, 6 - 2 = 4, not rows listed.
        QCOMPARE(g.exportGrid(rows, columns(1)), 4);
        QCOMPARE(g.goneCount(), 2);
        const XlsxBook book = readXlsx(g.writtenFile());
        QCOMPARE(book.sheets[0].cells[QStringLiteral("A4")].value, QStringLiteral("0"));
        // The rows close up over the gap: record 2 follows record 0 directly, and the four rows
        // end at row 7.
        QCOMPARE(book.sheets[0].cells[QStringLiteral("A5")].value, QStringLiteral("2"));
        QVERIFY(!book.sheets[0].cells.contains(QStringLiteral("A8")));
        QCOMPARE(s.prompter.texts(),
                 QStringList{QStringLiteral("列表中有2条记录已被删除（可能是在其他电脑上），没有导出。")});
    }

    // A text longer than a cell holds goes in cut, and the user is told which.
    void textsTooLongForACellAreNamed() {
        // Only the second record is too long, with 40000 characters where an xlsx cell takes
        // 32767.
        class LongRows : public MadeRows {
          public:
            using MadeRows::MadeRows;
            void fetch(qint64 first, int n, std::vector<QVariantList> &rows) override {
                for (qint64 r = first; r < first + n; ++r)
                    rows.push_back({QVariant(r == 1 ? QString(40000, u'药') : QStringLiteral("短"))});
            }
        };
        ExportGrid g(services());
        g.useListSettings();
        LongRows rows(3);
        QCOMPARE(g.exportGrid(rows, columns(1)), 3);
        const XlsxBook book = readXlsx(g.writtenFile());
        QCOMPARE(book.sheets[0].cells[QStringLiteral("A5")].value.size(), qsizetype(32767));
        const QString said = s.prompter.texts().join(u'|');
        // The message gives the number of cut texts and counts records from 1, so index 1 is named
        // as record 2.
        QVERIFY2(said.contains(QStringLiteral("有1处文字超过")) && said.contains(QStringLiteral("第2条记录")),
                 qPrintable(said));
    }

    // Patients' rows are for the clinic's account alone, whatever the umask
    // and the mode of a workbook replaced.
    void workbooksAreForTheirOwnerOnly() {
        // Under this umask a file created in the usual way would be readable by everyone, so a
        // mode of 0600 can only come from the export itself.
        ScopedUmask everyoneReads(022);
        ExportGrid g(services());
        g.useListSettings();
        MadeRows rows(2);
        QCOMPARE(g.exportGrid(rows, columns(1)), 2);
        QCOMPARE(fileMode(g.writtenFile()), 0600);
        g.fileName = dir.filePath(QStringLiteral("named.xlsx"));
        QFile old(g.fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        // The old file is readable by others, mode 0604; the workbook that replaces it must not
        // take that over.
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QCOMPARE(g.exportGrid(rows, columns(1)), 2);
        QCOMPARE(fileMode(g.fileName), 0600);
        QCOMPARE(readXlsx(g.fileName).sheets.size(), 1);
    }

    // With no program to open it, the user is told where the workbook is.
    void nothingOpensTheFile() {
        class Refusing : public Launcher {
          public:
            bool openUrl(const QUrl &) override { return false; }
        } refusing;
        ExportServices sv = services();
        sv.launcher = &refusing;
        ExportGrid g(sv);
        g.useListSettings();
        MadeRows rows(1);
        // The workbook was written, so the export still returns its row count; failing to open it
        // only adds a notice that ends with the full path.
        QCOMPARE(g.exportGrid(rows, columns(1)), 1);
        QCOMPARE(s.prompter.shown.size(), 1);
        QCOMPARE(s.prompter.shown[0].caption, QStringLiteral("提示"));
        QVERIFY(s.prompter.shown[0].text.endsWith(QDir::toNativeSeparators(g.writtenFile())));
    }
};

// Runs the tests with a core application only, so no display is needed. The moc include below must
// stay, because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestExportGrid)
#include "test_workbook_writer.moc"
