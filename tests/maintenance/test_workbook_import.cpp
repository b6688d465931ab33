// Appending drugs and prescriptions from workbooks: values as the cells hold
// them, exact fees, all rows or none, repeats counted and skipped; and the
// window's wiring.
#include "app/session.h"
#include "maintenance/import_templates.h"
#include "maintenance/ui/import_window.h"
#include "maintenance/workbook_import.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/workbook/workbook_reader.h"
#include "store/prescriptions.h"
#include "store/reference_rows.h"
#include "support/audit_check.h"
#include "support/controls.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "xls_maker.h"
#include "zip_maker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <xlsxwriter.h>

using namespace qm;
using namespace qm::test;

namespace {

// The table name is joined into the SQL because a bound value cannot stand for an identifier.
// Callers therefore pass fixed names from the test itself.
qint64 count(Database &db, const char *table) {
    return db.scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toLongLong();
}

// The stored row whose column `column` holds text.
QVariantList rowWhere(Database &db, const char *table, const char *column, const QString &text) {
    // Column names are Chinese, so they go through fromUtf8, while the table names are plain
    // ASCII. The two-argument arg() fills both places in one pass, so nothing in the first name is
    // taken for a placeholder.
    Statement st = db.prepare(QStringLiteral("select * from %1 where %2 = :v")
                                  .arg(QLatin1String(table), QString::fromUtf8(column)));
    st.bind(QStringLiteral(":v"), text);
    QVariantList values;
    // Only the first match is read. With no match the list stays empty, so a check on its size
    // fails instead of passing by accident.
    if (st.next()) {
        for (int i = 0; i < st.columnCount(); ++i)
            values << st.value(i);
    }
    return values;
}

// Reads one cell, the column `wanted` of the first row whose `column` equals text. A missing row
// gives the text "<no row>", not a null variant, so a test that expects a NULL cell cannot pass
// because the row was never stored.
QVariant valueWhere(Database &db, const char *table, const char *column, const QString &text,
                    const char *wanted) {
    Statement st =
        db.prepare(QStringLiteral("select %3 from %1 where %2 = :v")
                       .arg(QLatin1String(table), QString::fromUtf8(column), QString::fromUtf8(wanted)));
    st.bind(QStringLiteral(":v"), text);
    return st.next() ? st.value(0) : QVariant(QStringLiteral("<no row>"));
}

// A prescription workbook (template layout) with the given rows of
// 姓名, 就诊日期, 就诊时间, 机号, 处方, 收费.
QString prescriptionBook(const QString &path, const QList<QList<const char *>> &rows) {
    // Each toUtf8() result is a temporary that lives until the end of its own statement, which is
    // long enough for the libxlsxwriter call that reads it.
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    const QList<ImportField> &fields = importFields(ImportMode::Prescriptions);
    const QStringList given = {QStringLiteral("姓名"), QStringLiteral("就诊日期"), QStringLiteral("就诊时间"),
                               QStringLiteral("机号"), QStringLiteral("处方"),     QStringLiteral("收费")};
    // Columns follow importFields(), so the headings are exactly those the importer looks for,
    // whatever order the six given values have. A value finds its column by heading, not by
    // position.
    for (int c = 0; c < fields.size(); ++c) {
        worksheet_write_string(ws, 0, c, fields[c].heading.toUtf8().constData(), nullptr);
        // The position is -1 for a template column outside the six. Such columns get "x" in each
        // row, so they are filled without the caller naming them.
        const int source = given.indexOf(fields[c].heading);
        for (int r = 0; r < rows.size(); ++r) {
            // An empty string leaves the cell unwritten, which makes it a truly blank cell and not
            // one holding empty text. Data starts at r + 1 because the headings take row 0.
            if (source >= 0 && *rows[r][source])
                worksheet_write_string(ws, r + 1, c, rows[r][source], nullptr);
            else if (source < 0)
                worksheet_write_string(ws, r + 1, c, "x", nullptr);
        }
    }
    // libxlsxwriter puts the file together only on closing, so the path can be read from here on
    // and not before.
    workbook_close(wb);
    return path;
}

} // namespace

// QtTest runs the private slots, and a slot with a _data partner runs once for each row of that
// table. Each test makes its own TestDatabase, so row counts start from zero and no test leans on
// what an earlier one stored.
class WorkbookImportTest : public QObject {
    Q_OBJECT

  private slots:
    void drugsAsTheCellsHoldThem_data();
    void drugsAsTheCellsHoldThem();
    void prescriptionsAsTheCellsHoldThem_data();
    void prescriptionsAsTheCellsHoldThem();
    void headingsOnlyImportsNothing();
    void failingRowStoresNothing_data();
    void failingRowStoresNothing();
    void damagedXlsStoresNothing();
    void databaseRefusalRollsBack();
    void secondImportSkipsRepeats();
    void repeatsWithinTheWorkbookAndLineBreaks();
    void emptyFeeStoresNoFee();
    void templatesReadBackWithTheirHeadings();

    void windowTexts();

  private:
    QString badTextBook(const QString &name);
    void windowNeedsAFile();
    void windowImportsAndCounts();
    void windowShowsWhyNothingWasImported();

  private:
    // Shared by all tests of the run and removed with the object. Tests that write into it use
    // different file names, so none reads another's workbook.
    QTemporaryDir dir_;
};

// Both formats must give the same result, so one test body runs over the .xls and the .xlsx file.
void WorkbookImportTest::drugsAsTheCellsHoldThem_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << "drugs-import.xls";
    QTest::newRow("xlsx") << "drugs-import.xlsx";
}

void WorkbookImportTest::drugsAsTheCellsHoldThem() {
    QFETCH(QString, file);
    TestDatabase t;
    // The second argument tells run() to skip rows that are already stored. The database is empty
    // here, so read and imported must agree.
    const ImportCounts c = WorkbookImport(t.db(), ImportMode::Drugs).run(fixturePath(file), true);
    QCOMPARE(c.read, 10);
    QCOMPARE(c.imported, 10);
    QCOMPARE(count(t.db(), "ypb"), 10);
    // Row 7's code is a number cell; row 9 has no usage: an empty text, not null.
    QCOMPARE(valueWhere(t.db(), "ypb", "编码", QStringLiteral("1007"), "编码").toString(),
             QStringLiteral("1007"));
    // Two checks are needed because a null and an empty QString compare equal: the first rules out
    // NULL, the second rules out text. A missing row would pass the first but fail the second, as
    // "<no row>" is not empty.
    const QVariant usage = valueWhere(t.db(), "ypb", "名称", QStringLiteral("碘伏"), "用法");
    QVERIFY(!usage.isNull());
    QCOMPARE(usage.toString(), QString());
    // The unknown column 零售价 is ignored; the key is the engine's.
    QCOMPARE(rowWhere(t.db(), "ypb", "编码", QStringLiteral("YP1001")).size(), 7);
}

void WorkbookImportTest::prescriptionsAsTheCellsHoldThem_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << "prescriptions-import.xls";
    QTest::newRow("xlsx") << "prescriptions-import.xlsx";
}

void WorkbookImportTest::prescriptionsAsTheCellsHoldThem() {
    QFETCH(QString, file);
    TestDatabase t;
    const ImportCounts c = WorkbookImport(t.db(), ImportMode::Prescriptions).run(fixturePath(file), true);
    QCOMPARE(c.imported, 8);
    // The name holds an apostrophe, so finding it shows that the text reached the table unaltered.
    // A failed lookup converts to 0, which the check on the key catches.
    const qint64 key = t.db()
                           .scalar(QStringLiteral("select 序号 from cfb where 姓名 = :n"),
                                   {{QStringLiteral(":n"), QStringLiteral("O'Brien 欧文")}})
                           .toLongLong();
    QVERIFY(key > 0);
    // Later rows are addressed as first + n, which relies on keys rising by one in workbook order:
    // first + 4 is the fifth data row.
    const qint64 first = t.db().scalar(QStringLiteral("select min(序号) from cfb")).toLongLong();
    const PrescriptionRow r1 = *readPrescription(t.db(), first);
    QCOMPARE(r1.fee, std::optional<Money>(125000));
    QCOMPARE(r1.date, QStringLiteral("2024-07-01"));
    // A blank text cell is stored as empty text and not as NULL, the same rule the drug import
    // keeps for 用法.
    QVERIFY(!r1.followUpDate.isNull());
    QCOMPARE(r1.followUpDate, QString());
    const PrescriptionRow r6 = *readPrescription(t.db(), first + 5);
    // Both the apostrophes and the line feed inside the cell must come through as they are.
    QCOMPARE(r6.advice, QStringLiteral("患者说'不想打针',只开口服药\n家长坚持输液，已签字"));
    const PrescriptionRow r5 = *readPrescription(t.db(), first + 4);
    QCOMPARE(r5.tel, QStringLiteral("13703710004"));
    // A fee of zero is a value. An absent fee would be an empty optional, which does not equal one
    // that holds 0.
    QCOMPARE(readPrescription(t.db(), first + 6)->fee, std::optional<Money>(0));
}

void WorkbookImportTest::headingsOnlyImportsNothing() {
    TestDatabase t;
    // No rows are given, so the sheet has its heading line alone. That is a valid workbook with
    // nothing to import, not an error.
    const QString path = prescriptionBook(dir_.filePath(QStringLiteral("empty.xlsx")), {});
    const ImportCounts c = WorkbookImport(t.db(), ImportMode::Prescriptions).run(path, true);
    QCOMPARE(c.read, 0);
    QCOMPARE(count(t.db(), "cfb"), 0);
}

// Each entry of reason is a fragment the error text must contain, so the wording around the
// fragments may change freely. Row numbers are those the user sees in the sheet: with headings in
// row 1, the third data row is 第 4 行.
void WorkbookImportTest::failingRowStoresNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("reason");
    QTest::newRow("bad fee") << "prescriptions-badfee.xls"
                             << QStringList{QStringLiteral("Sheet1 第 4 行"), QStringLiteral("收费"),
                                            QStringLiteral("abc")};
    QTest::newRow("missing heading") << "prescriptions-missing-heading.xls"
                                     << QStringList{QStringLiteral("机号")};
    // The drug workbook is sound in itself but has no 姓名 column, so choosing the wrong kind of
    // file is reported as a missing heading.
    QTest::newRow("drug sheet as prescriptions") << "drugs-import.xls" << QStringList{QStringLiteral("姓名")};
    // Made by the test below: a text a reader of C strings would cut, and
    // half of a UTF-16 pair, in the third data row.
    const QStringList third = {QStringLiteral("Sheet1 第 4 行"), QStringLiteral("处方")};
    QTest::newRow("NUL in an .xls cell")
        << "made:cell-nul.xls" << third + QStringList{QStringLiteral("空字符")};
    QTest::newRow("NUL in an .xlsx cell")
        << "made:cell-nul.xlsx" << third + QStringList{QStringLiteral("空字符")};
    QTest::newRow("unpaired half in an .xls cell")
        << "made:cell-half.xls" << third + QStringList{QStringLiteral("不成对")};
    QTest::newRow("unpaired half in an .xlsx cell")
        << "made:cell-half.xlsx" << third + QStringList{QStringLiteral("不成对")};
}

void WorkbookImportTest::failingRowStoresNothing() {
    QFETCH(QString, file);
    QFETCH(QStringList, reason);
    TestDatabase t;
    // mid(5) drops the five characters of "made:", which leaves the file name that badTextBook()
    // uses to choose both the content and the format.
    const QString path =
        file.startsWith(QLatin1String("made:")) ? badTextBook(file.mid(5)) : fixturePath(file);
    // The error must be an ImportRowError, as the import throws for faults in the workbook. Its
    // handler comes before the general one, which turns any other exception into a test failure
    // that shows its reason.
    try {
        WorkbookImport(t.db(), ImportMode::Prescriptions).run(path, true);
        QFAIL("the import went through");
    } catch (const ImportRowError &e) {
        for (const QString &part : reason)
            QVERIFY2(e.text().contains(part), qPrintable(e.text()));
    } catch (...) {
        QFAIL(qPrintable(importFailureReason(std::current_exception())));
    }
    // The workbook's faulty row may come after good ones, so an empty table shows that those were
    // not kept either.
    QCOMPARE(count(t.db(), "cfb"), 0);
}

void WorkbookImportTest::damagedXlsStoresNothing() {
    // Found by fuzzing: FreeXL overruns its buffers on this file, which its
    // reader process survives or not; either way the user reads why.
    TestDatabase t;
    // Any exception type is accepted here, since the reader may fail in more than one way. What
    // counts is the text the user gets.
    try {
        WorkbookImport(t.db(), ImportMode::Drugs)
            .run(fixturePath(QStringLiteral("fuzz-freexl-overrun.xls")), true);
        QFAIL("the import went through");
    } catch (...) {
        // std::current_exception() yields the exception only while it is being handled, so the
        // reason has to be fetched inside the catch block.
        const QString reason = importFailureReason(std::current_exception());
        QVERIFY2(reason.contains(QStringLiteral("工作簿已损坏")), qPrintable(reason));
    }
    QCOMPARE(count(t.db(), "ypb"), 0);
}

// A prescription workbook of three rows whose third holds in 处方 a NUL
// ("…nul…") or an unpaired UTF-16 half ("…half…"), as .xls or .xlsx. Never
// named "nul.…": on Windows that is the null device.
QString WorkbookImportTest::badTextBook(const QString &name) {
    // The character is appended as a QChar so that the string keeps its full length past the NUL.
    // 0xDC00 is the second half of a surrogate pair, and the ordinary character before it does not
    // complete it.
    const QString bad = name.contains(QLatin1String("nul"))
                            ? QStringLiteral("桂枝") + QChar(0) + QStringLiteral("汤")
                            : QStringLiteral("桂枝") + QChar(0xDC00) + QStringLiteral("汤");
    // Starts with one empty list, the heading row, which the loop below fills. rows[r] is then
    // sheet row r + 1.
    QList<QStringList> rows{{}};
    for (const ImportField &f : importFields(ImportMode::Prescriptions))
        rows[0] << f.heading;
    const int rx = int(rows[0].indexOf(QStringLiteral("处方")));
    // Rows 1 and 2 are good and only row 3 has the bad text, so the error must name sheet row 4
    // and must also undo or prevent the two rows before it.
    for (int r = 1; r <= 3; ++r) {
        rows << QStringList();
        for (int c = 0; c < rows[0].size(); ++c)
            rows[r] << (c == rx && r == 3 ? bad : QStringLiteral("x%1").arg(r));
        // The filler "x1" is not an amount, so without this the import would stop at the fee of
        // the first data row and never reach the bad text.
        rows[r][int(rows[0].indexOf(QStringLiteral("收费")))] = QStringLiteral("1");
    }
    const QString path = dir_.filePath(name);
    // A name ending in .xlsx does not end in .xls, so this test tells the two formats apart.
    if (name.endsWith(QLatin1String(".xls"))) {
        writeXls(path, rows);
        return path;
    }
    // An .xlsx writes such characters as _xHHHH_.
    QByteArray sheet;
    for (int r = 0; r < rows.size(); ++r) {
        sheet += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            QString cell = rows[r][c];
            // The escapes must be in place before toUtf8(): XML does not allow a NUL, and an
            // unpaired half has no UTF-8 form, so it would be lost in the conversion. The reader
            // has to turn _x0000_ and _xDC00_ back into the characters to notice them.
            cell.replace(QChar(0), QLatin1String("_x0000_")).replace(QChar(0xDC00), QLatin1String("_xDC00_"));
            // The column reference is a single letter, which holds for up to 26 columns. Cell text
            // goes into the XML as it is, so headings and values must not contain < or &. An
            // inlineStr cell carries its own text and needs no table of shared strings.
            sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r + 1) +
                     "\" t=\"inlineStr\"><is><t>" + cell.toUtf8() + "</t></is></c>";
        }
        sheet += "</row>";
    }
    writeZip(path, xlsxMembers(sheet));
    return path;
}

void WorkbookImportTest::databaseRefusalRollsBack() {
    // The trigger below uses SQLite's RAISE, which a database server does not understand.
    if (testsRunOnServer())
        QSKIP("a fault of the database file's engine");
    TestDatabase t;
    // Two apostrophes inside an SQL text stand for one, so the trigger matches O'Brien 欧文. ABORT
    // undoes only the refused insert and leaves the transaction open, so rows inserted earlier
    // disappear only if the importer rolls back.
    t.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON cfb WHEN new.姓名 = 'O''Brien 欧文'"
                               " BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    try {
        WorkbookImport(t.db(), ImportMode::Prescriptions)
            .run(fixturePath(QStringLiteral("prescriptions-import.xls")), true);
        QFAIL("the import went through");
    } catch (...) {
        const QString reason = importFailureReason(std::current_exception());
        // The message must join the importer's sheet row with the database's own words. Row 5 is
        // the fourth data row, so good rows come before the refused one and the empty table at the
        // end is a real check.
        QVERIFY2(reason.contains(QStringLiteral("第 5 行")) &&
                     reason.contains(QStringLiteral("refused by test")),
                 qPrintable(reason));
    }
    QCOMPARE(count(t.db(), "cfb"), 0);
}

// One WorkbookImport object serves several previews and runs, so each call has to compare with
// what the database holds at that moment.
void WorkbookImportTest::secondImportSkipsRepeats() {
    TestDatabase t;
    const QString path = fixturePath(QStringLiteral("prescriptions-import.xlsx"));
    WorkbookImport import(t.db(), ImportMode::Prescriptions);
    // A preview counts without storing. Had it stored the rows, the run that follows would skip
    // all eight, and the log entry checked below would not say 新增 8 行.
    QCOMPARE(import.preview(path).skipped, 0);
    import.run(path, true);
    // The same rows from the other format are the same prescriptions.
    const ImportCounts preview = import.preview(fixturePath(QStringLiteral("prescriptions-import.xls")));
    QCOMPARE(preview.read, 8);
    QCOMPARE(preview.skipped, 8);
    const ImportCounts again = import.run(path, true);
    QCOMPARE(again.imported, 0);
    QCOMPARE(again.skipped, 8);
    // An import that adds nothing is still logged, with the file's name and both counts.
    verifyLogged(t.db(), audit_action::Import, QStringLiteral("cfb"),
                 {QStringLiteral("从 prescriptions-import.xlsx 导入处方：新增 0 行，跳过 8 行")});
    // The entry of the first import, which stored all eight rows, must still be there as well.
    verifyLogged(t.db(), audit_action::Import, QStringLiteral("cfb"),
                 {QStringLiteral("新增 8 行，跳过 0 行")}, 1);
    QCOMPARE(count(t.db(), "cfb"), 8);
    QCOMPARE(import.run(path, false).imported, 8); // unticked: stored again
    QCOMPARE(count(t.db(), "cfb"), 16);

    WorkbookImport drugs(t.db(), ImportMode::Drugs);
    drugs.run(fixturePath(QStringLiteral("drugs-import.xls")), true);
    // Drugs are matched across formats too: all ten rows of the .xlsx are found among those stored
    // from the .xls.
    QCOMPARE(drugs.run(fixturePath(QStringLiteral("drugs-import.xlsx")), true).skipped, 10);
    QCOMPARE(count(t.db(), "ypb"), 10);
}

void WorkbookImportTest::repeatsWithinTheWorkbookAndLineBreaks() {
    TestDatabase t;
    PrescriptionRow stored;
    stored.name = QStringLiteral("张三");
    stored.date = QStringLiteral("2024-07-01");
    stored.time = QStringLiteral("09:00:00");
    stored.machineNo = QStringLiteral("01");
    // The stored text has CR and LF while the first workbook row has LF alone. They must count as
    // the same prescription, since a spreadsheet cell usually breaks its lines with LF.
    stored.prescription = QStringLiteral("阿莫西林\r\n口服");
    insertPrescription(t.db(), stored);
    // Rows 1, 4 and 7 are repeats: the first of the stored row, the others of the row seen three
    // lines and one line above or directly above. Row 4 has the fee 2.5 against 2 and still
    // repeats, so the fee does not take part, whereas another machine or another second makes a
    // new prescription.
    const QString path =
        prescriptionBook(dir_.filePath(QStringLiteral("repeats.xlsx")),
                         {{"张三", "2024-07-01", "09:00:00", "01", "阿莫西林\n口服", "1"}, // stored, LF only
                          {"张三", "2024-07-01", "09:00:00", "02", "阿莫西林\n口服", "1"}, // other machine
                          {"李四", "2024-07-01", "09:00:00", "01", "布洛芬", "2"},         // new
                          {"李四", "2024-07-01", "09:00:00", "01", "布洛芬", "2.5"}, // repeats the row above
                          {"李四", "2024-07-01", "09:00:01", "01", "布洛芬", "2"},   // other second
                          {"王五", "2024-07-01", "", "01", "甲\r\n乙", "1"},         // new, no time
                          {"王五", "2024-07-01", "", "01", "甲\n乙", "1"},           // repeats it, CR aside
                          {"王五", "2024-07-01", "", "03", "甲\n乙", "1"}});         // other machine
    WorkbookImport import(t.db(), ImportMode::Prescriptions);
    const ImportCounts preview = import.preview(path);
    QCOMPARE(preview.read, 8);
    // The preview must find rows 4 and 7 as well, though what they repeat is not stored yet, so it
    // compares rows with earlier rows of the same workbook and not only with the table.
    QCOMPARE(preview.skipped, 3);
    const ImportCounts c = import.run(path, true);
    QCOMPARE(c.imported, 5);
    QCOMPARE(c.skipped, 3);
    // One row inserted beforehand and five imported make six.
    QCOMPARE(count(t.db(), "cfb"), 6);
    // Once stored, every row of the workbook is a repeat.
    QCOMPARE(import.preview(path).skipped, 8);
}

void WorkbookImportTest::emptyFeeStoresNoFee() {
    TestDatabase t;
    const QString path = prescriptionBook(dir_.filePath(QStringLiteral("nofee.xlsx")),
                                          {{"王五", "2024-07-02", "10:00:00", "01", "x", ""},
                                           {"赵六", "2024-07-02", "10:00:01", "01", "x", " 23.6215 "}});
    QCOMPARE(WorkbookImport(t.db(), ImportMode::Prescriptions).run(path, true).imported, 2);
    // The empty string left the fee cell unwritten, and that is stored as NULL, not as 0. A row
    // that was never stored would give "<no row>" and fail here.
    QVERIFY(valueWhere(t.db(), "cfb", "姓名", QStringLiteral("王五"), "收费").isNull());
    // Fees are stored as whole ten-thousandths, so 23.6215 becomes 236215 with no rounding, and
    // the blanks around the number are dropped first.
    QCOMPARE(valueWhere(t.db(), "cfb", "姓名", QStringLiteral("赵六"), "收费").toLongLong(), 236215);
}

void WorkbookImportTest::templatesReadBackWithTheirHeadings() {
    const QString folder = dir_.filePath(QStringLiteral("药品导入模板"));
    // An empty text means the templates were written. Anything else would be shown by the
    // comparison as the reason.
    QCOMPARE(writeImportTemplates(folder), QString());
    TestDatabase t;
    for (ImportMode mode : {ImportMode::Drugs, ImportMode::Prescriptions}) {
        const QString path = QDir(folder).filePath(importTemplateName(mode));
        QStringList expected;
        for (const ImportField &f : importFields(mode))
            expected << f.heading;
        // The headings must match in order as well as in wording, because the two lists are
        // compared item by item.
        QCOMPARE(HeadedSheet::open(path).headings(), expected);
        // Running the import on the bare template shows that it finds each heading it needs, since
        // a missing one would throw, and that the template holds no sample rows.
        QCOMPARE(WorkbookImport(t.db(), mode).run(path, true).read, 0);
    }
}

void WorkbookImportTest::windowTexts() {
    TestDatabase t;
    TestServices s;
    s.folder = t.folder();
    Session session(t.db(), s.services());
    ImportWindow drugs(session, ImportMode::Drugs);
    QCOMPARE(drugs.windowTitle(), QStringLiteral("当前操作：导入药品数据"));
    // Splitting at CR LF also checks the line ends: a lone LF would leave two lines in one piece,
    // and the lists would differ.
    QCOMPARE(control<QLabel>(drugs, "Label1")->text().split(QStringLiteral("\r\n")),
             QStringList(
                 {QStringLiteral("数据导入说明："), QString(),
                  QStringLiteral("一、本程序目录下有一个《药品导入模板》文件夹，必须按此文件夹下的模板文件"),
                  QStringLiteral("　  字段内容进行数据导入。"),
                  QStringLiteral("二、不得修改模板文件中的字段内容及格式,模板文件中不包含有标题。"),
                  QStringLiteral("三、在进行数据导入时，请确保模板文件处于关闭状态。")}));
    QCOMPARE(control<QPushButton>(drugs, "OpenPathF")->text(), QStringLiteral("选择文件"));
    QCOMPARE(control<QPushButton>(drugs, "Button1")->text(), QStringLiteral("导入数据(&I)"));
    QCOMPARE(control<QPushButton>(drugs, "BtnExit")->text(), QStringLiteral("退出(&X)"));
    QVERIFY(control<QLineEdit>(drugs, "FilePath")->isReadOnly());
    // focusPolicy() is a set of bits, so this asks only that Tab passes over the field. Focus by
    // mouse click is left open.
    QVERIFY(!(control<QLineEdit>(drugs, "FilePath")->focusPolicy() & Qt::TabFocus));
    QVERIFY(control<QCheckBox>(drugs, "SkipSame")->isChecked());
    ImportWindow prescriptions(session, ImportMode::Prescriptions);
    QCOMPARE(prescriptions.windowTitle(), QStringLiteral("当前操作：导入处方数据"));
}

void WorkbookImportTest::windowNeedsAFile() {
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    ImportWindow w(session, ImportMode::Drugs);
    QTest::mouseClick(control<QPushButton>(w, "OpenPathF"), Qt::LeftButton); // cancelled: nothing changes
    QCOMPARE(control<QLineEdit>(w, "FilePath")->text(), QString());
    QTest::mouseClick(control<QPushButton>(w, "Button1"), Qt::LeftButton);
    // No path was chosen, so the click must end in this single message.
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.prompter.shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(s.prompter.shown[0].icon, Icon::Question);
    QCOMPARE(s.prompter.shown[0].text, QStringLiteral("请选择要导入的模板文件 ！"));
}

void WorkbookImportTest::windowImportsAndCounts() {
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    ImportWindow w(session, ImportMode::Prescriptions);
    const QString path = fixturePath(QStringLiteral("prescriptions-import.xls"));
    // The path is queued before the click because the test's file service answers in place of a
    // dialog. With nothing queued the choice counts as cancelled.
    s.files.answers << path;
    QTest::mouseClick(control<QPushButton>(w, "OpenPathF"), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>(w, "FilePath")->text(), path);
    // The summary must show the row count as soon as a file is chosen, before anything is
    // imported.
    QVERIFY2(control<QLabel>(w, "Summary")->text().contains(QStringLiteral("8 行")),
             qPrintable(control<QLabel>(w, "Summary")->text()));
    QTest::mouseClick(control<QPushButton>(w, "Button1"), Qt::LeftButton);
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.prompter.shown[0].icon, Icon::Question);
    QCOMPARE(s.prompter.shown[0].text,
             QStringLiteral("数据导入成功 ！\n\n读取 8 行，导入 8 行，跳过 0 行（与已有记录相同）。"));
    // The bar ends at the number of rows read, 8 for this workbook.
    QCOMPARE(control<QProgressBar>(w, "Gauge1")->value(), 8);
    QTest::mouseClick(control<QPushButton>(w, "Button1"), Qt::LeftButton); // again: every row is a repeat
    // The prompter keeps each message it was given, so the second import's text is at index 1.
    // SkipSame is ticked by default, which is why all 8 rows are skipped and the table stays at 8.
    QVERIFY(s.prompter.shown[1].text.endsWith(
        QStringLiteral("读取 8 行，导入 0 行，跳过 8 行（与已有记录相同）。")));
    QCOMPARE(count(t.db(), "cfb"), 8);
}

void WorkbookImportTest::windowShowsWhyNothingWasImported() {
    TestDatabase t;
    TestServices s;
    Session session(t.db(), s.services());
    ImportWindow w(session, ImportMode::Prescriptions);
    s.files.answers << fixturePath(QStringLiteral("prescriptions-badfee.xls"));
    QTest::mouseClick(control<QPushButton>(w, "OpenPathF"), Qt::LeftButton);
    // The fault in the fee is expected already on choosing the file. The import button can still
    // be pressed, and the message then gives the reason.
    QVERIFY(control<QLabel>(w, "Summary")->text().contains(QStringLiteral("abc")));
    QTest::mouseClick(control<QPushButton>(w, "Button1"), Qt::LeftButton);
    QCOMPARE(s.prompter.shown.size(), 1);
    const Message &m = s.prompter.shown[0];
    QCOMPARE(m.caption, QStringLiteral("提示"));
    // The fixed sentence comes first and the importer's own reason follows after a blank line,
    // starting with the sheet and the row.
    QVERIFY(m.text.startsWith(QStringLiteral(
        "数据导入失败，请检查模板文件是否正确或模板文件是否处于打开状态 ！\n\nSheet1 第 4 行")));
    QCOMPARE(control<QProgressBar>(w, "Gauge1")->value(), 0);
    QCOMPARE(count(t.db(), "cfb"), 0);
    // The button must be usable again after a failure, so the user can correct the workbook and
    // retry in the same window.
    QVERIFY(control<QPushButton>(w, "Button1")->isEnabled());
}

// The windows need a QApplication, which this macro creates before it runs the tests. The class is
// declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(WorkbookImportTest)
#include "test_workbook_import.moc"
