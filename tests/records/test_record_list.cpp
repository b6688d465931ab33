// The records browser's rules without a window: listings with count and total
// against the database's own statements, follow-up notes, deletes, the export
// of a listing and the values a stored record prints with.
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/money.h"
#include "records/record_export.h"
#include "records/record_list.h"
#include "store/prescriptions.h"
#include "store/source_lists_sql.h"
#include "support/audit_check.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "support/xlsx_sheet.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Texts are plain pointers so that nullptr can stand for a null column, apart from "". A fee
// counts ten-thousandths of a yuan: 236215 is 23.6215.
struct Rec {
    const char *name, *initials, *sex, *tel, *doctor, *date;
    std::optional<Money> fee;
};

// Nulls in every searched column, a refund, a null fee, texts holding the
// signs a pattern would take for wildcards, and a letter outside ASCII that
// matches in either case.
const Rec kRecords[] = {
    {"张三", "zs", "男", "13800001111", "admin", "2024-03-01", 380000},
    {"李四", "ls", "男", nullptr, "李医生", "2024-03-02", 125000},
    {"王小明", nullptr, "男", "13900002222", "admin", "2024-03-02", 100000},
    {"Mary Ünal", "MARY", "女", "010-1234", "Dr_Li", "2024-03-10", -30000},
    {"100%纯", "100%c", "女", "13_5", "li%", "2024-03-15", std::nullopt},
    {"O'Brien", "ob", nullptr, "13800001111", "admin", "2024-04-01", 236215},
    {"a\\b\"c", "abc", "男", "", nullptr, nullptr, 0},
    {"赵六", "zl", "女", "13", "李医生", "2024-02-29", 10000},
};

// Inserts the records in the order of the array, so that a row's place in a full listing tells
// which record it is. Several tests pick rows that way.
void fill(Database &db) {
    for (const Rec &r : kRecords) {
        PrescriptionRow row;
        row.name = u(r.name);
        // nullptr becomes a null QString, while "" becomes an empty one that is not null; the
        // records hold both kinds of tel.
        row.initials = r.initials ? u(r.initials) : QString();
        row.sex = r.sex ? u(r.sex) : QString();
        row.tel = r.tel ? u(r.tel) : QString();
        row.doctor = r.doctor ? u(r.doctor) : QString();
        row.date = r.date ? u(r.date) : QString();
        row.fee = r.fee;
        // The line break is CR LF on purpose: the export test checks how it comes out in the
        // sheet.
        row.prescription = u("阿莫西林 0.25g\r\nsig: tid");
        insertPrescription(db, row);
    }
}

QString escaped(QString text) {
    // The backslash is doubled first; done last, it would also double the ones just put before %
    // and _. "13_" becomes "13\_", which matches only a real underscore under the statements'
    // escape clause.
    return text.replace(u("\\"), u("\\\\")).replace(u("%"), u("\\%")).replace(u("_"), u("\\_"));
}

// What the statements of the list give, with the typed text taken literally.
RecordListing bySql(Database &db, const QString &condition, const Params &params) {
    RecordListing l;
    // The condition is pasted into both statements as it stands, so typed text must come in
    // through params. The order by key matters because the tests compare the ids as sequences.
    Statement st = db.prepare(u("select 序号 from cfb where ") + condition + u(" order by 序号"));
    st.bindAll(params);
    while (st.next())
        l.ids.push_back(st.int64(0));
    Statement sum = db.prepare(u("select sum(收费) as 总金额 from cfb where ") + condition);
    sum.bindAll(params);
    // A sum without grouping gives one row even when nothing matches; its null then reads as 0,
    // the total expected of an empty listing.
    sum.next();
    l.amount = sum.value(0).toLongLong();
    return l;
}

} // namespace

// Checks RecordList mainly against bySql, which reads the same database by plain statements, and
// against fixed numbers worked out from kRecords. Tests that change rows fill a database of their
// own, so they can run in any order; the search cases share searched_, which they only read. In
// each test the index is declared before the list that is given it, so it also outlives it.
class TestRecordList : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> searched_; // one filled database for the many search cases

  private slots:
    // Qt Test calls this once, before the first test, so the 78 search cases need just one filled
    // database.
    void initTestCase() {
        searched_ = std::make_unique<TestDatabase>();
        fill(searched_->db());
    }
    void cleanupTestCase() { searched_.reset(); }

    void searchesGiveWhatTheStatementsGive_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("text");
        // Each text goes through all three searches. "三zs" and "zs男" match only across the seams
        // of name, initials and sex joined together; "%", "_", "\" and the quotes must be taken
        // literally; "ü" and "ÜNAL" ask for matching without regard to case beyond ASCII.
        const char *texts[] = {"",   "男",  "三zs", "zs男", "ZS",  "mary", "%",   "_",   "100%",
                               "'",  "\"",  "\\",   "13",   "138", "1111", "13_", "li",  "admin",
                               "李", "dr_", "x",    "Ω",    "ü",   "ÜNAL", "y ü", "_nal"};
        for (const char *search : {"name", "tel", "doctor"})
            for (const char *t : texts)
                QTest::newRow(QByteArray(QByteArray(search) + " [" + t + "]").constData())
                    << u(search) << u(t);
    }
    void searchesGiveWhatTheStatementsGive() {
        QFETCH(QString, search);
        QFETCH(QString, text);
        TestDatabase &t = *searched_;
        // A new index and list for each case, so that no search can lean on what an earlier one
        // left behind.
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        RecordListing got, want;
        if (search == u("name")) {
            got = list.byName(text);
            // The name search looks anywhere in the three joined columns. In SQL a null part makes
            // the whole join null, so 王小明 (no initials) and O'Brien (no sex) are not found by any
            // text, not even the empty one.
            want = bySql(t.db(), u("姓名||拼音||性别 like :py escape '\\'"),
                         {{u(":py"), QString(u("%") + escaped(text) + u("%"))}});
        } else if (search == u("tel")) {
            got = list.byTel(text);
            want =
                bySql(t.db(), u("电话 like :py escape '\\'"), {{u(":py"), QString(escaped(text) + u("%"))}});
        } else {
            got = list.byDoctor(text);
            want =
                bySql(t.db(), u("医生 like :ys escape '\\'"), {{u(":ys"), QString(escaped(text) + u("%"))}});
        }
        QCOMPARE(got.ids, want.ids);
        QCOMPARE(got.amount, want.amount);
    }

    // Compares three ways to the rows of a date range: the list, storedListingByDates and the
    // plain statement. Both ends belong to the range. The third case runs backwards and has to
    // give nothing, and the record without a date falls outside even the widest range.
    void datesAndAll() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        struct Case {
            QDate first, last;
        } cases[] = {{QDate(2024, 3, 1), QDate(2024, 3, 2)},
                     {QDate(2024, 3, 2), QDate(2024, 3, 2)},
                     {QDate(2024, 3, 3), QDate(2024, 3, 1)},
                     {QDate(2000, 1, 1), QDate(2030, 1, 1)}};
        for (const Case &c : cases) {
            const RecordListing got = list.byDates(c.first, c.last);
            // Dates are stored as yyyy-MM-dd texts, whose alphabetical order is also their order
            // in time, so the bounds must be written the same way.
            const RecordListing want = bySql(t.db(), u("(日期>=:rq1)and(日期<=:rq2)"),
                                             {{u(":rq1"), c.first.toString(u("yyyy-MM-dd"))},
                                              {u(":rq2"), c.last.toString(u("yyyy-MM-dd"))}});
            QCOMPARE(got.ids, want.ids);
            QCOMPARE(got.amount, want.amount);
            const RecordListing stored = storedListingByDates(t.db(), c.first, c.last);
            QCOMPARE(stored.ids, want.ids);
            QCOMPARE(stored.amount, want.amount);
        }
        // 李四 and 王小明 share this day, which shows that a range of one day is not empty.
        QCOMPARE(list.byDates(QDate(2024, 3, 2), QDate(2024, 3, 2)).count(), 2);
        const RecordListing all = list.all();
        QCOMPARE(all.count(), 8);
        // Seven terms for eight records: the null fee of 100%纯 adds nothing, while the refund is
        // subtracted. The sum is 821215, or 82.1215, shown below with two decimals.
        QCOMPARE(all.amount, 380000 + 125000 + 100000 - 30000 + 236215 + 0 + 10000);
        QCOMPARE(recordCountText(all.count()), u(" 列表中共有:8 条处方记录"));
        QCOMPARE(recordAmountText(all.amount), u(" 业务金额:￥82.12"));
        QCOMPARE(recordAmountText(0), u(" 业务金额:￥0.00"));
        QCOMPARE(list.byName(u("nobody")).amount, 0);
    }

    // A listing sees what changed since the last one, by this connection or another.
    void listingsFollowChanges() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        QCOMPARE(list.byName(u("zs")).count(), 1);
        // Written through a second connection, so the list cannot learn of it from its own writes.
        // 赵六 now has the initials zs beside 张三, and the new total is 380000 + 10000 = 390000.
        t.db().another()->exec(u("update cfb set 收费 = 10000, 拼音 = 'zs' where 姓名 = '赵六'"));
        awaitOthersWrites(t.db());
        const RecordListing l = list.byName(u("zs"));
        QCOMPARE(l.count(), 2);
        QCOMPARE(l.amount, 390000);
        QVERIFY(list.deleteOne(l.ids.front()));
        // The second delete of the same key finds no row and has to say so, rather than report
        // success again.
        QVERIFY(!list.deleteOne(l.ids.front()));
        QCOMPARE(list.byName(u("zs")).count(), 1);
        QCOMPARE(list.all().count(), 7);
    }

    // Writes of this connection are applied row by row; whatever their mix, a
    // listing still gives what the statements give.
    void writesAppliedRowByRow() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        // Compares one name search with the statement run at that moment, so it can be called
        // after any write without numbers worked out by hand.
        auto same = [&](const QString &text) {
            const RecordListing got = list.byName(text);
            const RecordListing want = bySql(t.db(), u("姓名||拼音||性别 like :py escape '\\'"),
                                             {{u(":py"), QString(u("%") + escaped(text) + u("%"))}});
            return got.ids == want.ids && got.amount == want.amount;
        };
        // Listing once before the writes matters: otherwise the first listing would simply read
        // the finished table and prove nothing about applying changes.
        QVERIFY(same(u("")));
        Database &db = t.db();
        // With null initials 王小明 matched no name search; filling them has to bring the row in,
        // with its new fee. Setting those of 张三 to null below has to take that row out again.
        db.exec(u("update cfb set 拼音 = 'wxm', 收费 = 990000 where 姓名 = '王小明'")); // a null joined
                                                                                        // column filled
        QVERIFY(same(u("")));
        QVERIFY(same(u("wx")));
        db.exec(u("update cfb set 拼音 = null where 姓名 = '张三'"));
        db.exec(u("delete from cfb where 姓名 = '李四'"));
        db.exec(u("update ypb set 名称 = 名称")); // another table: nothing to apply
        PrescriptionRow back;
        back.name = u("回来");
        back.initials = u("hl");
        back.sex = u("男");
        back.fee = 70000;
        // Key 2 was freed by the delete of 李四. The row has to take its place in key order, not go
        // to the end of the list.
        insertRow(db, prescriptionTable(), back.toValues(), 2); // a key below the last one
        QVERIFY(same(u("")));
        QVERIFY(same(u("男")));
        QCOMPARE(list.byName(u("hl")).ids, std::vector<qint64>{2});
        {
            // The transaction is left without a commit, so it rolls back at the end of this block.
            // Its row has the initials hl too, and would show up as a second match in the next
            // check if the list had kept it.
            Transaction tx(db); // rolled back: its row never shows
            insertPrescription(db, back);
        }
        QVERIFY(same(u("hl")));
        QVERIFY(same(u("a")));
        db.exec(u("delete from cfb")); // not reported row by row
        QCOMPARE(list.all().count(), 0);
    }

    // Takes saveFollowUp through the answers Empty, TooLong, Saved and Gone, and reads the stored
    // row back where the answer alone would not prove what was written.
    void followUp() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        const qint64 key = list.all().ids.at(1);
        using F = RecordList::FollowUp;
        QCOMPARE(list.saveFollowUp(key, QString(), u("2024-03-15")), F::Empty);
        QCOMPARE(list.saveFollowUp(key, QString(101, u'回'), u("2024-03-15")), F::TooLong);
        // Blanks at both ends and quotes inside: the first would be lost to trimming, the second
        // would break a statement built by pasting the text in.
        const QString note = u(" 已好转，'继续'服药 ");
        QCOMPARE(list.saveFollowUp(key, note, u("2024-03-15")), F::Saved);
        const PrescriptionRow row = *readPrescription(t.db(), key);
        QCOMPARE(row.followUp, note); // as typed, blanks kept
        QCOMPARE(row.followUpDate, u("2024-03-15"));
        // 100 characters is the longest note taken; the 101 above are refused.
        QCOMPARE(list.saveFollowUp(key, QString(100, u'回'), u("2024-03-16")), F::Saved);

        // Deleted meanwhile by another computer: no row comes back.
        t.db().another()->exec(u("delete from cfb where 序号 = :k"), {{u(":k"), key}});
        QCOMPARE(list.saveFollowUp(key, u("x"), u("2024-03-16")), F::Gone);
        QVERIFY(!readPrescription(t.db(), key));
        // Seven of the eight rows are left, so the refused save has not put the deleted record
        // back.
        QCOMPARE(countRows(t.db(), prescriptionTable()), 7);
    }

    // Listing every row again after a follow-up or a save keeps the rows
    // listed and adds the new ones; after a search, a delete or a row put
    // between others, it lists every row afresh. Either way the list holds
    // what all() gives, with its count and total.
    void allAgainKeepsTheListWhenItCan() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        // Stands for the rows a window would be showing, kept up to date from the results of
        // allAgain alone.
        std::vector<qint64> shown;
        // The rows kept, or -1 when the list then differs from all().
        auto again = [&]() -> qint64 {
            const RecordListing l = list.allAgain();
            // More rows kept than are shown would make the resize below invent keys of 0.
            if (l.kept > shown.size())
                return -1;
            // A result says how many rows from the front stay, and its ids are those to add after
            // them. Its count and total still cover the whole list: with 8 kept and 2 new, ids has
            // 2 entries and count() gives 10.
            shown.resize(l.kept);
            shown.insert(shown.end(), l.ids.begin(), l.ids.end());
            // This full listing is also the one the next allAgain builds on, unless the test makes
            // another in between.
            const RecordListing fresh = list.all();
            if (shown != fresh.ids || l.count() != fresh.count() || l.amount != fresh.amount)
                return -1;
            return qint64(l.kept);
        };
        QCOMPARE(again(), qint64(0)); // nothing listed yet
        // A note changes neither which rows are listed nor their fees, so all eight stay.
        QCOMPARE(list.saveFollowUp(shown.at(2), u("好转"), u("2024-03-15")), RecordList::FollowUp::Saved);
        QCOMPARE(again(), qint64(8));
        PrescriptionRow row;
        row.name = u("新来");
        row.fee = 50000;
        // The same values twice give two records with new keys after the last, so they can be
        // added at the end without touching the rows before.
        insertPrescription(t.db(), row);
        insertPrescription(t.db(), row);
        QCOMPARE(again(), qint64(8));
        QCOMPARE(shown.size(), std::size_t(10));
        // A search in between means the last listing is no longer the full one, so nothing can be
        // kept.
        list.byName(u("zs"));
        QCOMPARE(again(), qint64(0));
        // The fifth of ten rows, neither first nor last. Its key is used again below to put a row
        // back between others, which adding at the end could not show correctly.
        const qint64 gone = shown.at(4);
        QVERIFY(list.deleteOne(gone));
        QCOMPARE(again(), qint64(0));
        insertRow(t.db(), prescriptionTable(), row.toValues(), gone); // between others
        QCOMPARE(again(), qint64(0));
    }

    // A follow-up, a delete and clearing all, each with what it changed.
    void everyChangeIsLogged() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        const qint64 first = list.byName(u("张三")).ids.at(0);
        // Read before the changes, since the date and fee expected in the log are no longer in the
        // table after the delete.
        const PrescriptionRow zhang = *readPrescription(t.db(), first);

        QCOMPARE(list.saveFollowUp(first, u("好转"), u("2024-03-15")), RecordList::FollowUp::Saved);
        // The first note has nothing before the arrow; the second has to show the text it
        // replaces.
        verifyLogged(t.db(), audit_action::SavedFollowUp, u("cfb"),
                     {u("姓名：张三"), u("回访情况： → 好转")});
        QCOMPARE(list.saveFollowUp(first, u("痊愈"), u("2024-03-16")), RecordList::FollowUp::Saved);
        verifyLogged(t.db(), audit_action::SavedFollowUp, u("cfb"), {u("回访情况：好转 → 痊愈")});

        QVERIFY(list.deleteOne(first));
        verifyLogged(t.db(), audit_action::Deleted, u("cfb"),
                     {u("姓名：张三"), u("日期：") + zhang.date, u("收费：") + formatMoney(*zhang.fee)});
        // The log keeps the key as text, so the record's number is turned into a string to
        // compare.
        QCOMPARE(readAuditEntries(t.db()).front().key, QString::number(first));

        // Summed before the clearing, while there are still fees to add up. Without the 380000 of
        // 张三 the seven remaining rows come to 441215.
        const Money sum = sumColumn(t.db(), prescriptionTable(), u("收费"));
        QCOMPARE(list.deleteAll(), 7);
        verifyLogged(t.db(), audit_action::Cleared, u("cfb"),
                     {u("清空 7 条"), u("收费合计 ") + formatMoney(sum)});
    }

    // Clearing works on the whole table, not on the last listing: with one row listed, all eight
    // go and the count returned is 8.
    void deleteAllTakesUnlistedRowsToo() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        QCOMPARE(list.byName(u("zs")).count(), 1);
        QCOMPARE(list.deleteAll(), 8);
        QCOMPARE(list.all().count(), 0);
        QCOMPARE(list.all().amount, 0);
    }

    // The export writes exactly the listed rows, in order, under the 18 titles.
    void exportOfAListing() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        // 张三 and O'Brien have the same telephone number and are apart in the table, so this
        // listing also shows that the rows between them are left out.
        const RecordListing l = list.byTel(u("138"));
        QCOMPARE(l.count(), 2);
        QTemporaryDir out;
        TestServices s;
        // The grid is given pointers into s and the path of out. Both are declared before it and
        // so are destroyed after it, and the file is read back while its temporary directory still
        // exists.
        ExportGrid grid({&s.prompter, &s.launcher, &s.clock, out.path(), nullptr});
        grid.useListSettings();
        QCOMPARE(exportRecords(grid, t.db(), l.ids), 2);
        const XlsxBook book = readXlsx(grid.writtenFile());
        const XlsxSheet &sheet = book.sheets.at(0);
        QStringList titles;
        // Titles stand in row 3 and records start in row 4, with columns counted from 1: C is the
        // age, J the prescription, L the fee and N the telephone.
        for (int c = 1; c <= 18; ++c)
            titles << sheet.cells.value(ExportGrid::cellName(3, c)).value;
        QCOMPARE(titles,
                 QStringList({u("姓名"), u("性别"), u("年龄"), u("就诊日期"), u("诊断"), u("临床症状"),
                              u("既往史"), u("回访日期"), u("回访情况"), u("处方"), u("医师"), u("收费"),
                              u("住址"), u("电话"), u("拼音"), u("就诊时间"), u("备注"), u("机号")}));
        QCOMPARE(sheet.cells[u("A4")].value, u("张三"));
        QCOMPARE(sheet.cells[u("A5")].value, u("O'Brien"));
        // The fee stays exact, shown with two decimals as the program shows it.
        QCOMPARE(sheet.cells[u("L5")].value, u("23.6215"));
        QVERIFY(!sheet.cells[u("L5")].isText);
        QCOMPARE(book.formatCode(sheet.cells[u("L5")]), u("0.00"));
        // The age column has the text format "@", even though these records have no age filled in.
        QCOMPARE(book.formatCode(sheet.cells[u("C4")]), u("@"));
        QCOMPARE(sheet.cells[u("N4")].value, u("13800001111"));
        QVERIFY(book.textFormat(sheet.cells[u("N4")]));
        // The stored CR LF, its CR escaped as the package format has it.
        QCOMPARE(sheet.cells[u("J4")].value, u("阿莫西林 0.25g_x000D_\nsig: tid"));
        // Two records fill rows 4 and 5, so row 6 must not exist at all.
        QVERIFY(!sheet.cells.contains(u("A6")));
    }

    // A listed record another computer deleted before the export is left out
    // and counted, never written as a blank row.
    void exportSkipsRecordsGoneSinceTheListing() {
        TestDatabase t;
        fill(t.db());
        PrescriptionIndex index(prescriptionListSql());
        RecordList list(t.db(), index);
        const RecordListing l = list.all();
        // Deleted after the listing was taken, so l.ids still names eight records when the export
        // begins.
        t.db().another()->exec(u("delete from cfb where 序号 = :k"), {{u(":k"), l.ids.front()}});
        QTemporaryDir out;
        TestServices s;
        ExportGrid grid({&s.prompter, &s.launcher, &s.clock, out.path(), nullptr});
        grid.useListSettings();
        QCOMPARE(exportRecords(grid, t.db(), l.ids), int(l.count()) - 1);
        QCOMPARE(grid.goneCount(), 1);
        const XlsxSheet sheet = readXlsx(grid.writtenFile()).sheets.at(0);
        // The first listed record is the missing one; the next has to move up into row 4 instead
        // of leaving a gap there.
        QVERIFY(!sheet.cells[u("A4")].value.isEmpty());
        // Seven records fill rows 4 to 10. Row 8 + 3 = 11 would have been the last without the
        // delete, and has to be absent.
        QVERIFY(!sheet.cells.contains(ExportGrid::cellName(int(l.count()) + 3, 1)));
        // The user has to be told as well. On failure the message lists every text the prompter
        // was given.
        QVERIFY2(s.prompter.texts().join(u("|")).contains(u("有1条记录已被删除")),
                 qPrintable(s.prompter.texts().join(u("|"))));
    }

    // An empty title falls back to the built-in one, and a title that is set is used unchanged.
    void slipTitle() {
        QCOMPARE(recordSlipTitle(QString()), u("XX诊所处方打印笺"));
        QCOMPARE(recordSlipTitle(u("仁和诊所处方笺")), u("仁和诊所处方笺"));
    }
};

// Starts a core application without a GUI, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestRecordList)
#include "test_record_list.moc"
