// Workbooks read as text by heading: both file formats, cell kinds, our own
// export's layout, and files that must be refused without a crash.
#include "platform/this_process.h"
#include "platform/workbook/biff_workbook.h"
#include "platform/workbook/workbook_reader.h"
#include "support/files.h"
#include "support/system_fixtures.h"
#include "support/test_database.h"
#include "xls_maker.h"
#include "zip_maker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <cstdio>

#ifndef _WIN32
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace qm;
using namespace qm::test;

namespace {

// Reads workbooks from fixtures or made on the spot, and compares headings, rows and refusal
// messages with what is expected. Most tests go through readAll, which gathers a HeadedSheet into
// a Sheet; a refused file surfaces as a WorkbookError, whose message is then searched for a
// telling phrase. Some .xls tests go lower: they run BiffWorkbook beside Workbook::open, or find,
// pause and kill the reader process that opening an .xls file starts. Files that the tests make
// lie in one temporary directory shared by the whole run.
struct Sheet {
    QStringList headings;
    QList<QStringList> rows; // cells as read
    QList<qint64> numbers;
    QStringList sheets;
};

// Errors are left to the caller: a WorkbookError from opening or from reading rows passes through,
// and the rows gathered so far are lost with it.
Sheet readAll(const QString &path) {
    HeadedSheet s = HeadedSheet::open(path);
    Sheet out;
    out.headings = s.headings();
    s.readRows([&](const HeadedSheet::Row &row) {
        out.rows << row.cells;
        out.numbers << row.number;
        // Each sheet name is kept once, in the order in which its first row arrives.
        if (!out.sheets.contains(row.sheet))
            out.sheets << row.sheet;
        // True asks for the next row.
        return true;
    });
    return out;
}

// An .xls workbook opened, and the number of the reader process it started.
std::unique_ptr<Workbook> openStartingReader(const QString &path, qint64 *reader) {
    // The reader is found by comparing this process's children before and after the opening. When
    // no new child appears, *reader keeps its old value, so callers set it to 0 first and check
    // that it has become positive.
    const QList<qint64> before = childProcessesOf(currentProcessId());
    std::unique_ptr<Workbook> workbook = Workbook::open(path);
    for (qint64 pid : childProcessesOf(currentProcessId()))
        if (!before.contains(pid))
            *reader = pid;
    return workbook;
}

// Gives an empty string for an unknown heading, for a row past the end and for a row that stops
// before the column. Rows can be shorter than the headings, so the index is checked against the
// row itself.
QString cellOf(const Sheet &s, int row, const QString &heading) {
    const int c = s.headings.indexOf(heading);
    const QStringList &cells = s.rows.value(row);
    return c >= 0 && c < cells.size() ? cells[c] : QString();
}

// In the export layout a title stands in the first row and the headings in the third, index 2, so
// data starts at index 3. Otherwise the headings are in the first row and data starts at index 1.
void writeHead(lxw_worksheet *ws, const QStringList &headings, bool exportLayout) {
    const int row = exportLayout ? 2 : 0;
    if (exportLayout)
        worksheet_write_string(ws, 0, 0, "Quenmori导出记录", nullptr);
    for (int i = 0; i < headings.size(); ++i)
        worksheet_write_string(ws, row, i, headings[i].toUtf8().constData(), nullptr);
}

} // namespace

class WorkbookReaderTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void bothFormatsReadAlike_data();
    void bothFormatsReadAlike();
    void valuesAsText();
    void cellKindsAsText();
    void exportLayoutContinuesOnLaterSheets();
    void templateLayoutReadsSheet1Only();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void zipBombIsRefused();
    void smallHostileWorkbooks();
    void pathWithSpacesAndChinese();
    void damagedXlsThatOverrunsTheLibrary();
    void aReaderThatDiesIsADamagedFile();
    void theXlsReaderEndsWithItsParent();
    void xlsTextsAsTheFileHoldsThem_data();
    void xlsTextsAsTheFileHoldsThem();
    void xlsFilesOfEmptyAndLongTexts();
    void ownXlsReaderAgreesWithTheLibrary_data();
    void ownXlsReaderAgreesWithTheLibrary();
    void xlsCellKindsWithoutTheLibrary();
    void damagedXlsRecordsAreRefused_data();
    void damagedXlsRecordsAreRefused();

  private:
    // Removed together with the test object. The tests share it, so a file made by one must not
    // take a name that another relies on being absent, such as missing.xls.
    QTemporaryDir dir_;
};

void WorkbookReaderTest::bothFormatsReadAlike_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");
    QTest::newRow("drugs") << "drugs-import" << 10;
    QTest::newRow("prescriptions") << "prescriptions-import" << 8;
}

void WorkbookReaderTest::bothFormatsReadAlike() {
    QFETCH(QString, name);
    QFETCH(int, rows);
    const Sheet xls = readAll(fixturePath(name + QStringLiteral(".xls")));
    const Sheet xlsx = readAll(fixturePath(name + QStringLiteral(".xlsx")));
    // The count is settled before the loop below indexes the rows; QCOMPARE leaves the test when
    // it fails.
    QCOMPARE(xls.rows.size(), rows);
    QCOMPARE(xls.headings, xlsx.headings);
    for (int i = 0; i < rows; ++i)
        QCOMPARE(xls.rows[i], xlsx.rows[i]);
    // Row numbers count from 1 as a spreadsheet shows them: headings in row 1, first data row 2.
    QCOMPARE(xls.numbers.first(), 2); // the first data row is below the headings
}

void WorkbookReaderTest::valuesAsText() {
    const Sheet drugs = readAll(fixturePath(QStringLiteral("drugs-import.xls")));
    QCOMPARE(drugs.headings,
             QStringList({QStringLiteral("药品名称"), QStringLiteral("拼音"), QStringLiteral("单位"),
                          QStringLiteral("规格"), QStringLiteral("零售价"), QStringLiteral("用法"),
                          QStringLiteral("药品编码")}));
    // The number comes out as plain digits, with no decimal point, beside codes such as YP1001
    // that are text in the same column.
    QCOMPARE(cellOf(drugs, 6, QStringLiteral("药品编码")), QStringLiteral("1007")); // a number cell
    QCOMPARE(cellOf(drugs, 0, QStringLiteral("药品编码")), QStringLiteral("YP1001"));
    QCOMPARE(cellOf(drugs, 8, QStringLiteral("用法")), QString());

    const Sheet rx = readAll(fixturePath(QStringLiteral("prescriptions-import.xlsx")));
    QCOMPARE(cellOf(rx, 0, QStringLiteral("收费")), QStringLiteral("12.5"));
    // A fee of zero must stay "0" and not turn into an empty cell.
    QCOMPARE(cellOf(rx, 6, QStringLiteral("收费")), QStringLiteral("0"));
    QCOMPARE(cellOf(rx, 4, QStringLiteral("电话")), QStringLiteral("13703710004"));
    QCOMPARE(cellOf(rx, 2, QStringLiteral("年龄")), QStringLiteral("6月"));
    QCOMPARE(cellOf(rx, 3, QStringLiteral("姓名")), QStringLiteral("O'Brien 欧文"));
    // The line break inside the cell is part of the value and must survive.
    QCOMPARE(cellOf(rx, 5, QStringLiteral("备注")),
             QStringLiteral("患者说'不想打针',只开口服药\n家长坚持输液，已签字"));
    QCOMPARE(cellOf(rx, 0, QStringLiteral("就诊日期")), QStringLiteral("2024-07-01"));
}

void WorkbookReaderTest::cellKindsAsText() {
    const QString path = dir_.filePath(QStringLiteral("kinds.xlsx"));
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *time = workbook_add_format(wb);
    format_set_num_format(time, "hh:mm:ss");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy/m/d h:mm");
    lxw_format *money = workbook_add_format(wb);
    // The quoted currency sign and the D of [Red] must not make this a date format: -3 is expected
    // back as "-3", without sign, colour or padded decimals.
    format_set_num_format(money, "\"¥\"#,##0.00;[Red]-0.00");
    lxw_format *exponent = workbook_add_format(wb); // its E is no date's letter
    format_set_num_format(exponent, "0.0E+00");
    writeHead(ws,
              {QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("时刻"), QStringLiteral("数"),
               QStringLiteral("公式"), QStringLiteral("文本"), QStringLiteral("金额"),
               QStringLiteral("科学")},
              false);
    lxw_datetime day = {2024, 7, 1, 0, 0, 0};
    // With no year, month or day the cell holds just a fraction of a day, and the expected text is
    // the time alone.
    lxw_datetime clock = {0, 0, 0, 8, 5, 9};
    lxw_datetime both = {2023, 12, 31, 23, 58, 40};
    worksheet_write_datetime(ws, 1, 0, &day, date);
    worksheet_write_datetime(ws, 1, 1, &clock, time);
    worksheet_write_datetime(ws, 1, 2, &both, stamp);
    // Expected in full as 0.0000001: the text must not fall into exponent form.
    worksheet_write_number(ws, 1, 3, 1e-7, nullptr);
    // The library stores the given result beside the formula without calculating it, so the 3.5
    // read back is the stored result.
    worksheet_write_formula_num(ws, 1, 4, "=1+2.5", nullptr, 3.5);
    // As a text cell it keeps its leading zeros and its CR LF; read as a number it would become
    // 12.
    worksheet_write_string(ws, 1, 5, "0012\r\n第二行", nullptr);
    worksheet_write_number(ws, 1, 6, -3, money);
    worksheet_write_number(ws, 1, 7, 12345, exponent);
    worksheet_write_number(ws, 2, 3, 13703710004.0, nullptr);
    worksheet_write_number(ws, 2, 6, 23.6215, money);
    // Closing is what writes the file, and it frees the workbook with its sheets and formats, so
    // reading comes after it and none of those pointers may be used again.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    const Sheet s = readAll(path);
    QCOMPARE(s.rows.size(), 2);
    QCOMPARE(s.rows[0], QStringList({QStringLiteral("2024-07-01"), QStringLiteral("08:05:09"),
                                     QStringLiteral("2023-12-31 23:58:40"), QStringLiteral("0.0000001"),
                                     QStringLiteral("3.5"), QStringLiteral("0012\r\n第二行"),
                                     QStringLiteral("-3"), QStringLiteral("12345")}));
    // Eleven digits must come through whole, as a phone number typed into a number cell needs.
    QCOMPARE(s.rows[1].value(3), QStringLiteral("13703710004"));
    QCOMPARE(s.rows[1].value(6), QStringLiteral("23.6215"));
}

void WorkbookReaderTest::exportLayoutContinuesOnLaterSheets() {
    const QString path = dir_.filePath(QStringLiteral("export.xlsx"));
    const QStringList head = {QStringLiteral("药品名称"), QStringLiteral("规格")};
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    // Counts on across both sheets: Sheet1 gets 药0 to 药2 and Sheet2 药3 to 药5, which makes 药5 the
    // sixth row read.
    int n = 0;
    for (const char *name : {"Sheet1", "Sheet2"}) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, name);
        writeHead(ws, head, true);
        for (int r = 0; r < 3; ++r, ++n)
            worksheet_write_string(ws, 3 + r, 0, QStringLiteral("药%1").arg(n).toUtf8().constData(), nullptr);
    }
    lxw_worksheet *other = workbook_add_worksheet(wb, "Sheet3"); // another table: not part of the export
    // The layout is the same but the heading differs, and that alone must keep 张三 out of the
    // result.
    writeHead(other, {QStringLiteral("姓名")}, true);
    worksheet_write_string(other, 3, 0, "张三", nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    const Sheet s = readAll(path);
    QCOMPARE(s.headings, head);
    QCOMPARE(s.sheets, QStringList({QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
    QCOMPARE(s.rows.size(), 6);
    QCOMPARE(s.rows[5].value(0), QStringLiteral("药5"));
    // The first data row is written at index 3, which is row 4 when counted from 1.
    QCOMPARE(s.numbers.first(), 4);
}

void WorkbookReaderTest::templateLayoutReadsSheet1Only() {
    // Sheet1 need not come first; blank rows are no records.
    const QString path = dir_.filePath(QStringLiteral("template.xlsx"));
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *notes = workbook_add_worksheet(wb, "说明");
    worksheet_write_string(notes, 0, 0, "x", nullptr);
    // Written in lower case on purpose for the lookup: the sheet must be found although its name
    // differs in case from Sheet1.
    lxw_worksheet *ws = workbook_add_worksheet(wb, "sheet1");
    writeHead(ws, {QStringLiteral("药品名称"), QStringLiteral("单位")}, false);
    worksheet_write_string(ws, 1, 1, "盒", nullptr);
    // A cell of nothing but blanks must not make its row a record.
    worksheet_write_string(ws, 3, 0, "  ", nullptr);
    worksheet_write_string(ws, 5, 0, "碘伏", nullptr);
    // The same headings again, but without the export's title row: here the second sheet must not
    // be taken as a continuation.
    lxw_worksheet *more = workbook_add_worksheet(wb, "Sheet2");
    writeHead(more, {QStringLiteral("药品名称"), QStringLiteral("单位")}, false);
    worksheet_write_string(more, 1, 0, "不读", nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    const Sheet s = readAll(path);
    // Data was written at indexes 1, 3 and 5, that is rows 2, 4 and 6; row 4 holds only blanks and
    // drops out. The numbers still point at the rows of the sheet and are not renumbered.
    QCOMPARE(s.numbers, QList<qint64>({2, 6}));
    // One filled cell is enough for a record, and the empty name before it keeps its place so that
    // 盒 stays under 单位.
    QCOMPARE(s.rows[0], QStringList({QString(), QStringLiteral("盒")}));
}

// The bytes column is either the file's content or a key. Values beginning with "zip" choose a
// package that the test builds, "-" leaves the file unwritten, and anything else, the empty array
// included, is written as it stands.
void WorkbookReaderTest::badFilesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: made by the test below
    QTest::addColumn<QString>("message");
    QTest::newRow("not a workbook") << "notes.xls" << QByteArray("姓名,性别\n张三,男\n")
                                    << "不是电子表格工作簿";
    QTest::newRow("empty file") << "empty.xlsx" << QByteArray() << "不是电子表格工作簿";
    QTest::newRow("missing") << "missing.xls" << QByteArray("-") << "文件不存在";
    QTest::newRow("compound garbage")
        << "broken.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x7f')
        << "已损坏";
    // The 8 bytes and 504 zeros put the name EncryptedPackage, in two-byte characters, at offset
    // 512. Its length of 32 is given because a C string would end at the first zero byte.
    QTest::newRow("encrypted xlsx") << "locked.xlsx"
                                    << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                                           QByteArray(504, '\0') +
                                           QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32)
                                    << "密码";
    QTest::newRow("truncated zip") << "cut.xlsx" << QByteArray("zip") << "已损坏";
    QTest::newRow("no Sheet1") << "other.xlsx" << QByteArray("zip:名单") << "Sheet1";
    QTest::newRow("huge cell") << "huge.xlsx" << QByteArray("zip:huge") << "过长";
    QTest::newRow("bad shared string") << "sst.xlsx" << QByteArray("zip:sst") << "已损坏";
    QTest::newRow("rows out of order") << "order.xlsx" << QByteArray("zip:order") << "已损坏";
    QTest::newRow("no headings") << "blank.xlsx" << QByteArray("zip:blank") << "没有标题";
}

void WorkbookReaderTest::badFilesAreRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = dir_.filePath(name);
    // A valid heading row, shared by most of the packages below, so that each is refused for its
    // own damage and not for lacking a heading.
    const QByteArray row1 = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>";
    // A good package is written first and then cut in half, which takes away the directory that a
    // zip file keeps at its end.
    if (bytes == "zip") {
        QVERIFY(writeZip(path, xlsxMembers(row1)));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    } else if (bytes == "zip:名单") {
        QVERIFY(writeZip(path, xlsxMembers(row1, {}, QStringLiteral("名单"))));
    } else if (bytes == "zip:huge") {
        // One character past the limit, the smallest size that must be refused.
        const QByteArray big(kMaxCellChars + 1, 'x');
        QVERIFY(writeZip(path, xlsxMembers(row1 + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>",
                                           "<si><t>" + big + "</t></si>")));
    } else if (bytes == "zip:sst") {
        // The cell asks for shared text 7 while the table holds one, number 0.
        QVERIFY(writeZip(path, xlsxMembers(row1 + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>7</v></c></row>",
                                           "<si><t>a</t></si>")));
    } else if (bytes == "zip:order") {
        // Row 3 comes before row 2, and rows have to rise.
        QVERIFY(writeZip(path, xlsxMembers(row1 + "<row r=\"3\"><c r=\"A3\"><v>1</v></c></row>"
                                                  "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>")));
    } else if (bytes == "zip:blank") {
        // Row 1 is absent and the first content stands in row 2, so no heading is found.
        QVERIFY(writeZip(path, xlsxMembers("<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>")));
    } else if (bytes != "-") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    try {
        readAll(path);
        // QFAIL reports and returns from the test. It throws no WorkbookError, so the handler
        // below sees the reader's refusals alone.
        QFAIL("a bad file was read");
    } catch (const WorkbookError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void WorkbookReaderTest::zipBombIsRefused() {
    // A few hundred kilobytes that inflate past what the reader holds in memory.
    const QString path = dir_.filePath(QStringLiteral("bomb.xlsx"));
    ZipMembers members =
        xlsxMembers("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>a</t></si>");
    // Relies on xlsxMembers putting the shared strings last; otherwise another part would go
    // missing and the package would hold two members of that name.
    members.removeLast(); // the shared strings come as the large member
    // One mebibyte of blanks, handed out again for each piece: 300 pieces make up the 314,572,800
    // bytes of the member without the test holding them in memory.
    const QByteArray piece(1 << 20, ' ');
    QVERIFY(writeZipWithLargeMember(path, members, QStringLiteral("xl/sharedStrings.xml"), qint64(300) << 20,
                                    [&](qint64) { return piece; }));
    // The shift binds tighter than the comparison, so the limit is 2 MiB. It shows that the file
    // is small and that its size once unpacked is what counts.
    QVERIFY(QFileInfo(path).size() < 2 << 20);
    try {
        // Opening alone must refuse the file, before a row is asked for.
        HeadedSheet::open(path);
        QFAIL("the bomb was read");
    } catch (const WorkbookError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("过大")), qPrintable(e.message()));
    }
}

void WorkbookReaderTest::smallHostileWorkbooks() {
    // The message a refused file gets; empty when it was read.
    const auto refusal = [](const QString &path) {
        try {
            readAll(path);
        } catch (const WorkbookError &e) {
            return e.message();
        }
        return QString();
    };
    const QByteArray head = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c>"
                            "<c r=\"B1\" t=\"inlineStr\"><is><t>性别</t></is></c></row>";
    const QByteArray data = "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>张三</t></is></c></row>";

    // Cells far to the right of the last heading are passed over: the row
    // holding only such a cell is no data row, and no row grows to XFD.
    const QString far = dir_.filePath(QStringLiteral("far.xlsx"));
    QVERIFY(
        writeZip(far, xlsxMembers(head +
                                  "<row r=\"2\"><c r=\"XFD2\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                                  "<row r=\"3\"><c r=\"C3\"><v>1</v></c><c r=\"XFD3\"><v>2</v></c></row>" +
                                  data)));
    const Sheet s = readAll(far);
    // Row 2 has a cell in column XFD alone. Row 3 has one in C, just past the last heading in B,
    // and one in XFD. Neither counts as data, so row 5 is the first record.
    QCOMPARE(s.numbers, QList<qint64>({5}));
    // The row ends at its last filled cell: one value, although there are two headings.
    QCOMPARE(s.rows[0], QStringList({QStringLiteral("张三")}));

    // More shared texts than the sheet could ever name.
    const QString strings = dir_.filePath(QStringLiteral("strings.xlsx"));
    QByteArray empties;
    // The sheet's own texts are written inline, so not one of these 3000 entries is named by a
    // cell.
    for (int i = 0; i < 3000; ++i)
        empties += "<si/>";
    QVERIFY(writeZip(strings, xlsxMembers(head + data, empties)));
    QVERIFY2(refusal(strings).contains(QStringLiteral("共享文本")),
             "a workbook of idle shared texts was read");

    // A long text between tags, which the parser would hold whole.
    const QString spaced = dir_.filePath(QStringLiteral("spaced.xlsx"));
    QVERIFY(writeZip(spaced, xlsxMembers(head + QByteArray(2 << 20, ' ') + data)));
    QVERIFY2(refusal(spaced).contains(QStringLiteral("过长")),
             "two megabytes of blanks between two rows were read");

    // Millions of elements that hold nothing, for one cell of text.
    const QString idle = dir_.filePath(QStringLiteral("idle.xlsx"));
    QByteArray nothing;
    // 393,216 rounds of eight make 3,145,728 elements, all inside one row that has no cell.
    for (int i = 0; i < (3 << 20) / 8; ++i)
        nothing += "<x/><x/><x/><x/><x/><x/><x/><x/>";
    QVERIFY(writeZip(idle, xlsxMembers(head + data + "<row r=\"6\">" + nothing + "</row>")));
    QVERIFY2(refusal(idle).contains(QStringLiteral("用不到的单元格过多")),
             "a sheet of three million empty elements was read");

    // A sheet of two hundred megabytes packed into a small file is refused before
    // it is parsed, although it stays below the limit for a large workbook.
    const QString packed = dir_.filePath(QStringLiteral("packed.xlsx"));
    ZipMembers members = xlsxMembers(head + data);
    // Everything up to the end of the sheet's data, so that blanks can follow the last row and the
    // closing tags can be written separately. It counts on the sheet being member 3.
    const QByteArray sheetHead = members[3].second.left(members[3].second.indexOf("</sheetData>"));
    const QByteArray sheetTail = "</sheetData></worksheet>";
    // Taken out because the sheet is written below as the large member under the same name.
    members.removeAt(3);
    const qint64 size = qint64(200) << 20;
    const QByteArray blanks(1 << 20, ' ');
    // The member is given piece by piece: the head at offset 0, then blanks, then the closing
    // tags. This needs each offset to be the sum of the sizes handed out before it.
    QVERIFY(writeZipWithLargeMember(packed, members, QStringLiteral("xl/worksheets/sheet1.xml"), size,
                                    [&](qint64 offset) {
                                        if (offset == 0)
                                            return sheetHead;
                                        const qint64 tailAt = size - sheetTail.size();
                                        if (offset == tailAt)
                                            return sheetTail;
                                        // The last piece of blanks is shortened to end exactly
                                        // where the tail starts. The tail has 24 bytes, so for
                                        // 209,715,200 bytes that is offset 209,715,176; without
                                        // the cut the offset would jump past it and the tail would
                                        // never be written.
                                        return blanks.left(std::min<qint64>(blanks.size(), tailAt - offset));
                                    }));
    // Under 1 MiB on disk, which is what makes two hundred megabytes of content out of proportion.
    QVERIFY(QFileInfo(packed).size() < 1 << 20);
    QVERIFY2(refusal(packed).contains(QStringLiteral("过大")),
             "a small file that unpacks to two hundred megabytes was read");
}

void WorkbookReaderTest::pathWithSpacesAndChinese() {
    // The directory has to exist first, as QFile::copy does not create one.
    QDir(dir_.path()).mkpath(QStringLiteral("我的 文件"));
    for (const char *ext : {".xls", ".xlsx"}) {
        const QString path = dir_.filePath(QStringLiteral("我的 文件/药品 清单") + QLatin1String(ext));
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("drugs-import") + QLatin1String(ext)), path));
        QCOMPARE(readAll(path).rows.size(), 10);
    }
}

void WorkbookReaderTest::damagedXlsThatOverrunsTheLibrary() {
    // Found by fuzzing: FreeXL overruns a stack buffer on this file, so it is
    // read in a child process; the program itself must carry on.
    try {
        // Either outcome is accepted here, rows or a WorkbookError; what matters is that this
        // process is still there for the next read.
        readAll(fixturePath(QStringLiteral("fuzz-freexl-overrun.xls")));
    } catch (const WorkbookError &) {
    }
    // A sound file read afterwards shows that the earlier failure leaves nothing behind that
    // spoils a later opening.
    QCOMPARE(readAll(fixturePath(QStringLiteral("drugs-import.xls"))).rows.size(), 10);
}

namespace {

using TextRows = QList<QList<XlsSharedText>>;

// Makes one row of cells from bare strings; the other fields of each XlsSharedText keep their
// defaults. Rows that need them are written out with their numbers.
QList<XlsSharedText> texts(const QStringList &cells) {
    QList<XlsSharedText> out;
    for (const QString &c : cells)
        out << XlsSharedText{c};
    return out;
}

QStringList plain(const QList<XlsSharedText> &cells) {
    QStringList out;
    for (const XlsSharedText &c : cells)
        out << c.text;
    return out;
}

} // namespace

void WorkbookReaderTest::xlsTextsAsTheFileHoldsThem_data() {
    QTest::addColumn<TextRows>("rows"); // below the heading row
    QTest::addColumn<int>("maxBody");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<QList<QStringList>>("expected");
    // 9000 characters at one byte each exceed the 8224 bytes allowed to a record here, so the text
    // has to go on in a second one.
    const QString latin(9000, QLatin1Char('a'));
    // 4200 characters at two bytes each are 8400 bytes, again more than one record of 8224 can
    // take.
    const QString chinese(4200, QChar(0x4E2D));
    // The NUL is joined on as a QChar, which makes it an ordinary character of the string with 三
    // after it: three characters in all.
    const QString nul = QStringLiteral("张") + QChar(0) + QStringLiteral("三");
    // A high surrogate with no low one after it. It must come back unchanged, neither dropped nor
    // replaced.
    const QString half = QStringLiteral("李") + QChar(0xD800) + QStringLiteral("四");

    // A formula's "" pasted as a value leaves a shared text of no characters.
    QTest::newRow("empty texts")
        << TextRows{texts({QStringLiteral("阿莫西林"), QLatin1String(""), QStringLiteral("盒")}),
                    texts({QLatin1String(""), QLatin1String("")}), texts({QStringLiteral("碘伏")})}
        << 8224 << true
        << QList<QStringList>{{QStringLiteral("阿莫西林"), QString(), QStringLiteral("盒")},
                              {QStringLiteral("碘伏")}};
    // One byte a character while the record lasts, two in the next one.
    const QString oneThenTwo = latin + chinese;
    QTest::newRow("long text going on in two-byte characters")
        << TextRows{texts({oneThenTwo, QStringLiteral("后面的文字")}), texts({QStringLiteral("x"), latin})}
        << 8224 << true
        << QList<QStringList>{{oneThenTwo, QStringLiteral("后面的文字")}, {QStringLiteral("x"), latin}};
    // The opposite order to the row above: the width of a character has to be taken afresh where a
    // text continues, whichever way it changes.
    const QString twoThenOne = chinese + latin;
    QTest::newRow("long text going on in one-byte characters")
        << TextRows{texts({twoThenOne, chinese}), texts({QStringLiteral("末尾")})} << 8224 << true
        << QList<QStringList>{{twoThenOne, chinese}, {QStringLiteral("末尾")}};
    // Records of a few bytes cut texts, runs and phonetic blocks anywhere.
    QTest::newRow("runs and phonetic blocks over short records")
        << TextRows{{XlsSharedText{QStringLiteral("处方abc"), 3, 0},
                     XlsSharedText{QStringLiteral("注音"), 0, 30},
                     XlsSharedText{QStringLiteral("both两者"), 2, 17},
                     XlsSharedText{QLatin1String(""), 1, 9}},
                    texts({QStringLiteral("最后"), QStringLiteral("abcdefghijklmnopqrstuvwxyz")})}
        << 24 << true
        << QList<QStringList>{{QStringLiteral("处方abc"), QStringLiteral("注音"), QStringLiteral("both两者")},
                              {QStringLiteral("最后"), QStringLiteral("abcdefghijklmnopqrstuvwxyz")}};
    // The one row that passes false for pad. The empty text at the end of the record leaves no
    // cell in the result, while one between two filled cells is read as an empty string.
    QTest::newRow("a small workbook in the mini stream")
        << TextRows{texts({QStringLiteral("碘伏"), QLatin1String("")})} << 8224 << false
        << QList<QStringList>{{QStringLiteral("碘伏")}};
    // A reader of C strings would stop at the NUL; the whole text is read,
    // for the import to refuse.
    QTest::newRow("NUL inside a text") << TextRows{texts({nul, QStringLiteral("男")})} << 8224 << true
                                       << QList<QStringList>{{nul, QStringLiteral("男")}};
    QTest::newRow("unpaired UTF-16 half") << TextRows{texts({half, QStringLiteral("女")})} << 8224 << true
                                          << QList<QStringList>{{half, QStringLiteral("女")}};
}

void WorkbookReaderTest::xlsTextsAsTheFileHoldsThem() {
    QFETCH(TextRows, rows);
    QFETCH(int, maxBody);
    QFETCH(bool, pad);
    QFETCH(QList<QStringList>, expected);
    // Four headings, because cells to the right of the last heading are passed over and the widest
    // row in the table has four cells. The heading texts join the shared table too, ahead of the
    // others.
    rows.prepend(texts(
        {QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("备注"), QStringLiteral("其他")}));
    const QString path = dir_.filePath(QStringLiteral("texts.xls"));
    // Each row of the table overwrites the same file, so it has to be read before the next row
    // runs.
    writeBytes(path, xlsTextWorkbook(rows, maxBody, pad));
    Sheet s;
    try {
        s = readAll(path);
    } catch (const WorkbookError &e) {
        // Caught here so that the failure shows the reader's own message instead of an unexpected
        // exception.
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(s.headings, plain(rows.first()));
    // Rows made up of empty texts are left out: the first table row writes three records and
    // expects two.
    QCOMPARE(s.rows, expected);
}

void WorkbookReaderTest::xlsFilesOfEmptyAndLongTexts() {
    // Written by another program (python3-xlwt); FreeXL refuses both.
    const QStringList drug = {QStringLiteral("药品名称"), QStringLiteral("单位"), QStringLiteral("拼音"),
                              QStringLiteral("规格"),     QStringLiteral("用法"), QStringLiteral("药品编码")};
    Sheet empty, longCells;
    try {
        empty = readAll(fixturePath(QStringLiteral("drugs-empty-text-cell.xls")));
        longCells = readAll(fixturePath(QStringLiteral("drugs-long-cells.xls")));
    } catch (const WorkbookError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(empty.headings, drug);
    QCOMPARE(empty.rows.size(), 3);
    // The empty text in the fourth column must hold its place, or 口服 and YP2 would move one
    // heading to the left.
    QCOMPARE(empty.rows[1], QStringList({QStringLiteral("头孢"), QStringLiteral("盒"), QStringLiteral("tb"),
                                         QString(), QStringLiteral("口服"), QStringLiteral("YP2")}));

    QCOMPARE(longCells.rows.size(), 4);
    // Lengths are compared instead of the texts; both exceed what a record of 8224 bytes can hold,
    // even at one byte a character.
    QCOMPARE(longCells.rows[0].value(0).size(), 9000);
    QCOMPARE(longCells.rows[2].value(0).size(), 18000);
    // The row after the long texts is compared whole: a wrong count of the bytes they take up
    // would shift the texts that follow them.
    QCOMPARE(longCells.rows[3],
             QStringList({QStringLiteral("再后"), QStringLiteral("盒"), QStringLiteral("zh"),
                          QStringLiteral("w"), QStringLiteral("口服"), QStringLiteral("YP4")}));
}

void WorkbookReaderTest::ownXlsReaderAgreesWithTheLibrary_data() {
    QTest::addColumn<QString>("file");
    for (const char *name : {"drugs-import.xls", "prescriptions-import.xls", "prescriptions-badfee.xls",
                             "prescriptions-missing-heading.xls"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void WorkbookReaderTest::ownXlsReaderAgreesWithTheLibrary() {
    // Where FreeXL refuses a file, our reader reads all of it: on the files
    // FreeXL reads, the two must give the same cells.
    QFETCH(QString, file);
    const QString path = fixturePath(file);
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Our reader is given the file's bytes and works in this process, while Workbook::open below
    // takes the path.
    const BiffWorkbook own(in.readAll());
    const std::unique_ptr<Workbook> library = Workbook::open(path);
    // Checked first, since the loop uses one index for both lists of sheets.
    QCOMPARE(own.sheets().size(), library->sheetNames().size());
    for (int sheet = 0; sheet < own.sheets().size(); ++sheet) {
        QCOMPARE(own.sheets()[sheet].name, library->sheetNames()[sheet]);
        QList<QPair<qint64, QStringList>> ours, theirs;
        // Both readers get the same limits on columns and rows, so a difference cannot come from
        // one of them stopping earlier.
        own.readRows(sheet, kMaxSheetColumns, kMaxSheetRows, [&](qint64 row, const QStringList &cells) {
            ours << qMakePair(row, cells);
            return true;
        });
        library->readRows(sheet, kMaxSheetColumns, kMaxSheetRows, [&](qint64 row, const QStringList &cells) {
            theirs << qMakePair(row, cells);
            return true;
        });
        // Pairs are compared, so the row numbers must agree as well as the cells, and so must the
        // rows each reader leaves out.
        QCOMPARE(ours, theirs);
    }
}

void WorkbookReaderTest::xlsCellKindsWithoutTheLibrary() {
    // An empty text makes FreeXL refuse the file: every other kind of cell
    // is then read by our own reader.
    QByteArray dateFormat;
    // The number is stored low byte first: 0xA4 and 0 make 164. The bytes are appended one at a
    // time because a string literal would end at the zero.
    dateFormat.append('\xA4').append('\0'); // format 164
    // The 10 is the length of "yyyy-mm-dd" and has to change with it.
    dateFormat.append(char(10)).append('\0').append('\0').append("yyyy-mm-dd");
    QByteArray dateXf(20, '\0');
    // Ties the cell format to the date format above by its number, 164.
    dateXf[2] = char(164);
    const QByteArray globals = xlsRecord(0x041E, dateFormat) + xlsRecord(0x00E0, dateXf);
    QByteArray cells =
        xlsTextCell(0, 0, 0) + xlsTextCell(0, 1, 1) + xlsTextCell(0, 2, 2) + xlsTextCell(0, 3, 3);
    // Text 4 is the empty one, so this row starts with an empty cell. 45474 is the day number of
    // 2024-07-01, and it becomes a date through its format; as a bare number it would read
    // "45474".
    cells += xlsTextCell(1, 0, 4) + xlsNumberCell(1, 1, 12.5) + xlsRkCell(1, 2, 1007) +
             xlsNumberCell(1, 3, 45474, 16); // the 17th format: the date
    // Columns 1 and 2 have no cell at all here. They are expected as empty strings, so that -3
    // stays in the fourth column.
    cells += xlsNumberCell(2, 0, 13703710004.0) + xlsRkCell(2, 3, -3);
    QList<XlsSharedText> shared;
    // The order fixes the numbers used by the text cells above: 0 to 3 are the headings, 4 is the
    // empty text.
    for (const char *t : {"姓名", "收费", "机号", "日期", ""})
        shared << XlsSharedText{QString::fromUtf8(t)};
    const QString path = dir_.filePath(QStringLiteral("kinds.xls"));
    writeBytes(path, xlsCompoundFile(xlsWorkbookStream(xlsSharedTexts(shared),
                                                       {{QStringLiteral("Sheet1"), cells, 3}}, globals)));
    Sheet s;
    try {
        s = readAll(path);
    } catch (const WorkbookError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(s.rows,
             QList<QStringList>(
                 {{QString(), QStringLiteral("12.5"), QStringLiteral("1007"), QStringLiteral("2024-07-01")},
                  {QStringLiteral("13703710004"), QString(), QString(), QStringLiteral("-3")}}));
}

void WorkbookReaderTest::damagedXlsRecordsAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The empty text makes FreeXL refuse these files: our reader meets the damage.
    const QList<XlsSharedText> shared = {XlsSharedText{QStringLiteral("姓名")},
                                         XlsSharedText{QLatin1String("")}};
    // Builds a stream with one heading and the cells given, so each case below adds just its own
    // damage.
    const auto sheet = [&](const QByteArray &cells) {
        return xlsWorkbookStream(xlsSharedTexts(shared),
                                 {{QStringLiteral("Sheet1"), xlsTextCell(0, 0, 0) + cells, 2}});
    };
    // The table holds texts 0 and 1, and the cell asks for 9.
    QTest::newRow("a cell naming a text past the table") << xlsCompoundFile(sheet(xlsTextCell(1, 0, 9)));
    QByteArray cut = sheet({});
    // Cut from the stream before it is packed, so the container around it stays whole and the
    // damage is met in the records.
    cut.chop(10); // the sheet's last records
    QTest::newRow("a sheet without its end") << xlsCompoundFile(cut);
    QByteArray file = xlsCompoundFile(sheet({}));
    // The sector table starts behind the 512-byte header with four bytes an entry, so entry 3 lies
    // at offset 524. Its new value is far beyond the number of sectors in the file.
    qToLittleEndian(quint32(0x7FFFFFFF), file.data() + 512 + 4 * 3); // the stream's chain leaves the table
    QTest::newRow("chain outside its table") << file;
    // Built afresh, so that the broken entry of the case before is not carried along.
    file = xlsCompoundFile(sheet({}));
    // Entry 2, at offset 520, now names sector 2 as its own successor. A reader that simply
    // followed the chain would never reach an end, so the loop has to be noticed.
    qToLittleEndian(quint32(2), file.data() + 512 + 4 * 2); // the stream's first sector points to itself
    QTest::newRow("chain in a loop") << file;
}

void WorkbookReaderTest::damagedXlsRecordsAreRefused() {
    QFETCH(QByteArray, bytes);
    const QString path = dir_.filePath(QStringLiteral("damaged.xls"));
    writeBytes(path, bytes);
    try {
        readAll(path);
        QFAIL("a damaged workbook was read");
    } catch (const WorkbookError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("损坏")), qPrintable(e.message()));
    }
}

void WorkbookReaderTest::aReaderThatDiesIsADamagedFile() {
    // As when FreeXL crashes on a damaged file: the reader is gone between
    // two requests, and the program says so and carries on.
    const QString path = fixturePath(QStringLiteral("drugs-import.xls"));
    qint64 reader = 0;
    const std::unique_ptr<Workbook> workbook = openStartingReader(path, &reader);
    // Also shows that the .xls file was opened through a child process, without which there would
    // be nothing to kill.
    QVERIFY(reader > 0);
    QVERIFY(killProcess(reader));
    try {
        // The loss shows up here, at the first request after the reader was killed, and must
        // arrive as a WorkbookError.
        workbook->readRows(0, 16, 100, [](qint64, const QStringList &) { return true; });
        QFAIL("read rows from a reader that had ended");
    } catch (const WorkbookError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("工作簿已损坏")), qPrintable(e.message()));
    }
    // The same file opens again and gives its ten rows, so the message above came from the lost
    // reader and not from the file.
    QCOMPARE(readAll(path).rows.size(), 10);
}

void WorkbookReaderTest::initTestCase() {
    // This program run again by theXlsReaderEndsWithItsParent on Windows,
    // which cannot fork: it holds a workbook open until it is killed.
    const QString held = qEnvironmentVariable("QM_TEST_HOLD_WORKBOOK");
    // Qt Test calls this before the tests. In an ordinary run the variable is unset and the tests
    // follow.
    if (held.isEmpty())
        return;
    qint64 reader = 0;
    const std::unique_ptr<Workbook> workbook = openStartingReader(held, &reader);
    std::printf("reader %lld\n", reader);
    // The output goes to a pipe and is buffered, and this process ends by being killed, so without
    // the flush the line might never reach the parent.
    std::fflush(stdout);
    // Never returns: the workbook stays open and none of the tests run in this copy.
    for (;;)
        QThread::sleep(60);
}

void WorkbookReaderTest::theXlsReaderEndsWithItsParent() {
    const QString path = fixturePath(QStringLiteral("drugs-import.xls"));
#ifndef _WIN32
    readAll(path); // the reader's library is loaded before the fork below
    // Orphans come to this process, which can then tell when one has ended.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The checks below return from the test when they fail; the guard restores the setting on
    // those paths too.
    const auto notSubreaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
    // Through this pipe the holder says that its workbook is open. Looking for its child any
    // earlier could find none.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t holder = ::fork();
    // The forked copy must not return into the test runner, or the remaining tests would run
    // twice. It waits in the loop or leaves by _exit, which skips the exit handlers inherited from
    // the parent.
    if (holder == 0) {
        ::close(ready[0]);
        try {
            const std::unique_ptr<Workbook> workbook = Workbook::open(path);
            const char opened = 1;
            if (::write(ready[1], &opened, 1) != 1)
                _exit(1);
            // Keeps the workbook, and with it the reader, alive until the signal comes.
            for (;;)
                ::pause();
        } catch (...) {
            _exit(2);
        }
    }
    ::close(ready[1]);
    char opened = 0;
    // Waits for the holder's byte. The parent has closed its own writing end, so a holder that
    // fails early makes read return 0 and the check fail, instead of leaving the test waiting for
    // ever.
    QCOMPARE(::read(ready[0], &opened, 1), ssize_t(1));
    ::close(ready[0]);
    // Without a child, value(0) gives 0 and the next check fails, so the signals below are never
    // sent to process 0.
    const pid_t reader = pid_t(childProcessesOf(holder).value(0));
    QVERIFY(reader > 0);
    // As though busy parsing a large file: it reads nothing from its socket.
    QVERIFY(pauseProcess(reader));
    ::kill(holder, SIGKILL);
    // SIGKILL lets no destructor run in the holder, so the workbook is not closed in the ordinary
    // way. Once this wait returns, the orphaned reader belongs to this process.
    QCOMPARE(::waitpid(holder, nullptr, 0), holder);
    QElapsedTimer clock;
    clock.start();
    pid_t gone = 0;
    // waitpid with WNOHANG gives 0 while the reader lives and its number once it has ended, so the
    // loop asks about every 10 ms for at most five seconds.
    while (gone != reader && clock.elapsed() < 5000) {
        gone = ::waitpid(reader, nullptr, WNOHANG);
        QThread::msleep(10);
    }
    // A reader that is still there is paused and would stay behind, so it is killed and reaped
    // before the failure is reported.
    if (gone != reader) {
        ::kill(reader, SIGKILL);
        ::waitpid(reader, nullptr, 0);
        QFAIL("the reader outlived the program that started it");
    }
#else
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the new process alone; in this one the variable stays unset. It sends the copy into
    // the waiting loop of initTestCase.
    environment.insert(QStringLiteral("QM_TEST_HOLD_WORKBOOK"), path);
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(holder.waitForStarted());
    // Ends the holder on each way out of the test, including a check that fails before the kill
    // further down.
    const auto ended = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    QByteArray said; // QtTest's own lines come first
    // Output may arrive in parts, so it is collected until the marker appears; 30 seconds without
    // any output end the wait.
    while (!said.contains("reader ") && holder.waitForReadyRead(30000))
        said += holder.readAll();
    // Takes what follows the seven characters of "reader " up to the end of the line: "reader
    // 4711" gives 4711. Text that is no number gives 0, and the check below then prints what was
    // said.
    const qint64 reader = said.mid(said.indexOf("reader ") + 7).split('\n').value(0).trimmed().toLongLong();
    QVERIFY2(reader > 0, said.constData());
    // As though busy parsing a large file: it reads nothing from its pipe,
    // so only its job ends it.
    QVERIFY(pauseProcess(reader));
    holder.kill();
    // The holder is known to be gone before the clock starts, so the five seconds measure the
    // reader alone.
    QVERIFY(holder.waitForFinished());
    QElapsedTimer clock;
    clock.start();
    while (!processHasEnded(reader) && clock.elapsed() < 5000)
        QThread::msleep(10);
    // Asked once more, since the reader may have ended just as the time ran out.
    if (!processHasEnded(reader)) {
        killProcess(reader);
        QFAIL("the reader outlived the program that started it");
    }
#endif
}

QTEST_GUILESS_MAIN(WorkbookReaderTest)
#include "test_workbook_reader.moc"
