// Takings by day, month, doctor and machine against the database's own
// group-by statements, kept right as rows are written; ranges, money,
// the table as shown, exported and printed.
#include "exporting/export_grid.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/workbook/workbook_writer.h"
#include "report/report.h"
#include "store/prescription_index.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "support/xlsx_sheet.h"
#include "takings/takings.h"
#include "takings/takings_form.h"
#include "takings/takings_sheet.h"
#include "takings_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>

using namespace qm;
using namespace qm::test;

// Runs takings queries through Takings and through plain SQL on the same connection, and compares
// the two results group by group. whereOf and keyColumn build the SQL text, groupBy and
// keysOfGroup run it, and compareWithDatabase checks figures for reading and writing cases alike.
// Cases that write build a Fixture of their own, so the shared one stays as loaded. Stored fees
// and sums are whole ten-thousandths of a yuan: 12.5 yuan is 125000. The remaining cases hold
// rounding, date ranges, the form, the export and the printed report to fixed values. The metatype
// declarations let these types travel through QTest's data tables.
Q_DECLARE_METATYPE(TakingsGrouping)
Q_DECLARE_METATYPE(TakingsQuery)
Q_DECLARE_METATYPE(TakingsRange)

namespace {

QString u(const char *text) {
    return QString::fromUtf8(text);
}

// The result is spliced into the select, group by and order by clauses as SQL, so it has to be an
// expression and never a bound value. A null date stays null through substr, and the malformed
// "2024-1-5" gives the month key "2024-1-".
QString keyColumn(TakingsGrouping by) {
    switch (by) {
    case TakingsGrouping::Day:
        return u("日期");
    case TakingsGrouping::Month:
        return u("substr(日期, 1, 7)");
    case TakingsGrouping::Doctor:
        return u("医生");
    case TakingsGrouping::Machine:
        return u("机号");
    }
    return {};
}

// The conditions and values of a query as a where clause.
QString whereOf(const TakingsQuery &q, std::optional<DaySpan> span, Params &params) {
    // A condition that is true for every row keeps the clause valid when neither a span nor a
    // filter adds one.
    QStringList conditions{u("1 = 1")};
    if (span) {
        // Dates are compared as text. A null date fails the test, and "2024-1-5" sorts after
        // "2024-03-31" because '1' is greater than '0', so both rows stay out of kAcrossNewYear.
        conditions << u("日期 between :first and :last");
        params.push_back({u(":first"), span->first.toString(u("yyyy-MM-dd"))});
        params.push_back({u(":last"), span->last.toString(u("yyyy-MM-dd"))});
    }
    if (q.filter == TakingsQuery::Filter::Name && !q.filterText.isEmpty()) {
        // The three columns are joined before the match, so the text may be found in any of them.
        // It is placed inside a like pattern, where % and _ act as wildcards.
        conditions << u("姓名||拼音||性别 like '%' || :f || '%'");
        params.push_back({u(":f"), q.filterText});
    } else if (q.filter == TakingsQuery::Filter::Doctor && !q.filterText.isEmpty()) {
        conditions << u("医生 like :f || '%'");
        // The pattern has no leading %, so the doctor must begin with the text: "医生" does not find
        // "李医生". The parameter name can be shared with the name filter because the two branches
        // exclude each other.
        params.push_back({u(":f"), q.filterText});
    }
    return conditions.join(u(" and "));
}

// A group as SQL reports it. An absent key stands for a null column, which is a different group
// from an empty string.
struct Expected {
    std::optional<QString> key;
    TakingsFigures f;
};

// Groups come back with the null key first and the others ascending, and compareWithDatabase
// matches by position, so Takings has to return the same order. The coalesce calls turn the null
// that sum gives for a group without fees, or without refunds, into 0.
std::vector<Expected> groupBy(Database &db, const TakingsQuery &q, std::optional<DaySpan> span) {
    Params params;
    const QString key = keyColumn(q.by);
    Statement st = db.prepare(
        u("select ") + key +
        u(", count(*), coalesce(sum(收费), 0), "
          "coalesce(sum(case when 收费 < 0 then 1 else 0 end), 0), "
          "coalesce(sum(case when 收费 < 0 then 收费 end), 0), "
          "coalesce(sum(case when 收费 is null or 收费 = 0 then 1 else 0 end), 0) from cfb where ") +
        whereOf(q, span, params) + u(" group by ") + key + u(" order by (") + key + u(" is null) desc, ") +
        key);
    // The parameters were filled by whereOf while the statement text was being put together, so
    // binding has to come after prepare.
    st.bindAll(params);
    std::vector<Expected> out;
    while (st.next()) {
        Expected e;
        if (!st.isNull(0))
            e.key = st.value(0).toString();
        // The values are taken in the order of the select list: rows, sum, refunds, refund sum,
        // rows without a fee. A fee of 0 and a null fee both count as no fee.
        e.f = {st.int64(1), st.int64(2), st.int64(3), st.int64(4), st.int64(5)};
        out.push_back(e);
    }
    return out;
}

// Each row falls into exactly one group, so adding up the groups gives the total without a second
// statement.
TakingsFigures totalOf(const std::vector<Expected> &rows) {
    TakingsFigures t;
    for (const Expected &e : rows)
        t.add(e.f);
    return t;
}

// Joins the five figures into one text, so that a failed comparison prints them all side by side
// and not just the first that differs.
QByteArray describe(const TakingsFigures &f) {
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(f.count)
        .arg(f.sum)
        .arg(f.refunds)
        .arg(f.refundSum)
        .arg(f.noFee)
        .toUtf8();
}

// Every group, its figures, the total and the year before, as the database says.
void compareWithDatabase(Database &db, const TakingsQuery &q, const TakingsTable &table) {
    const std::vector<Expected> expected = groupBy(db, q, q.span);
    // The sizes are compared first because a failed QCOMPARE returns at once, which keeps the loop
    // below from indexing past the end of table.groups.
    QCOMPARE(table.groups.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(table.groups[i].key, expected[i].key);
        QCOMPARE(describe(table.groups[i].figures), describe(expected[i].f));
    }
    QCOMPARE(describe(table.total), describe(totalOf(expected)));
    const bool dated = q.by == TakingsGrouping::Day || q.by == TakingsGrouping::Month;
    // A year before is expected only when the key is a date and the query has a span; doctors,
    // machines and open-ended queries have none.
    QCOMPARE(table.hasYearBefore, dated && q.span.has_value());
    if (!table.hasYearBefore)
        return;
    // Both ends move back a year: 2023-12-01 to 2024-03-31 becomes 2022-12-01 to 2023-03-31. The
    // same filter still applies, since groupBy is given the same query.
    const DaySpan before{q.span->first.addYears(-1), q.span->last.addYears(-1)};
    const std::vector<Expected> earlier = groupBy(db, q, before);
    QCOMPARE(describe(table.totalYearBefore), describe(totalOf(earlier)));
    std::map<QString, TakingsFigures> byKey;
    for (const Expected &e : earlier)
        if (e.key)
            byKey[*e.key] = e.f;
    for (const TakingsGroup &g : table.groups) {
        TakingsFigures want;
        // Seven characters are a month and ten a day. The year is lowered by one and the rest
        // kept, so "2024-01-02" looks for "2023-01-02", while "2024-02-29" looks for "2023-02-29",
        // finds nothing and expects zeros.
        if (g.key && (g.key->size() == 7 || g.key->size() == 10) && g.key->at(4) == u'-') {
            const QString earlierKey = QString::number(g.key->left(4).toInt() - 1) + g.key->mid(4);
            if (byKey.count(earlierKey))
                want = byKey[earlierKey];
        }
        QCOMPARE(describe(g.yearBefore), describe(want));
    }
}

// The row keys of one group in ascending order, which is also the order expected of rowsOf. Since
// "= null" is never true in SQL, the missing key needs its own branch, and that branch leaves out
// rows holding an empty string.
std::vector<qint64> keysOfGroup(Database &db, const TakingsQuery &q, const std::optional<QString> &key) {
    Params params;
    const QString where = whereOf(q, q.span, params);
    params.push_back({u(":k"), key ? QVariant(*key) : QVariant()});
    const QString column = keyColumn(q.by);
    Statement st = db.prepare(u("select 序号 from cfb where ") + where + u(" and (") + column +
                              u(" = :k or (") + column + u(" is null and :k is null)) order by 序号"));
    st.bindAll(params);
    std::vector<qint64> out;
    while (st.next())
        out.push_back(st.int64(0));
    return out;
}

// By default there is no span and no filter, which takes in every row, those without a date
// included.
TakingsQuery query(TakingsGrouping by, std::optional<DaySpan> span = std::nullopt,
                   TakingsQuery::Filter filter = TakingsQuery::Filter::None, const char *text = "") {
    TakingsQuery q;
    q.by = by;
    q.span = span;
    q.filter = filter;
    q.filterText = u(text);
    return q;
}

// Covers a year's end and the leap day of 2024. Moved back a year it holds three fixture rows:
// 2022-12-31, 2023-01-02 and 2023-02-28.
const DaySpan kAcrossNewYear{QDate(2023, 12, 1), QDate(2024, 3, 31)};

// Members are built in the order declared, and takings is made from the database and the index, so
// it must stay last. The rows are added in the constructor's body, after takings already exists.
struct Fixture {
    TestDatabase t;
    PrescriptionIndex index{prescriptionListSql()};
    Takings takings{t.db(), index};
    Fixture() { addTakingsFixture(t.db()); }
};

} // namespace

class TestTakings : public QObject {
    Q_OBJECT

    // One database for the cases that only read.
    std::unique_ptr<Fixture> shared_;

  private slots:
    void initTestCase() { shared_ = std::make_unique<Fixture>(); }
    void cleanupTestCase() { shared_.reset(); }

    // Four groupings with six queries each give 24 rows, which rowsOfEachGroup reuses. The names
    // array must stay in step with the groupings, as both are read with the same index.
    void sameAsGroupBy_data() {
        QTest::addColumn<TakingsQuery>("q");
        const TakingsGrouping all[] = {TakingsGrouping::Day, TakingsGrouping::Month, TakingsGrouping::Doctor,
                                       TakingsGrouping::Machine};
        const char *names[] = {"day", "month", "doctor", "machine"};
        for (int i = 0; i < 4; ++i) {
            const TakingsGrouping by = all[i];
            QTest::addRow("%s, every row", names[i]) << query(by);
            QTest::addRow("%s, across a new year", names[i]) << query(by, kAcrossNewYear);
            QTest::addRow("%s, a span without rows", names[i])
                << query(by, DaySpan{QDate(2030, 1, 1), QDate(2030, 2, 1)});
            QTest::addRow("%s, by name", names[i])
                << query(by, kAcrossNewYear, TakingsQuery::Filter::Name, "s");
            // "Li" has to find both "li" and "LI", although grouping keeps these two doctors
            // apart.
            QTest::addRow("%s, by doctor in any Latin case", names[i])
                << query(by, std::nullopt, TakingsQuery::Filter::Doctor, "Li");
            QTest::addRow("%s, by doctor matching none", names[i])
                << query(by, kAcrossNewYear, TakingsQuery::Filter::Doctor, "医生");
        }
    }
    void sameAsGroupBy() {
        QFETCH(TakingsQuery, q);
        Fixture &f = *shared_;
        compareWithDatabase(f.t.db(), q, f.takings.compute(q));
    }

    // A group's rows are the ones the browser lists for it.
    void rowsOfEachGroup_data() { sameAsGroupBy_data(); }
    void rowsOfEachGroup() {
        QFETCH(TakingsQuery, q);
        Fixture &f = *shared_;
        const TakingsTable table = f.takings.compute(q);
        for (const TakingsGroup &g : table.groups)
            QCOMPARE(f.takings.rowsOf(q, g.key), keysOfGroup(f.t.db(), q, g.key));
        // A key that occurs nowhere has to give an empty list, whatever the filter and span.
        QVERIFY(f.takings.rowsOf(q, u("no such group")).empty());
    }

    // Writes of this program (saves, a delete, a changed fee and doctor, an
    // import's batch) and of another are in the next figures.
    void laterWritesCount() {
        Fixture f;
        const TakingsQuery byDoctor = query(TakingsGrouping::Doctor, kAcrossNewYear);
        const TakingsQuery byDay = query(TakingsGrouping::Day, kAcrossNewYear);
        // The figures are worked out once before anything is written, so the later comparisons
        // fail if what was read here is served again unchanged.
        compareWithDatabase(f.t.db(), byDoctor, f.takings.compute(byDoctor));
        compareWithDatabase(f.t.db(), byDay, f.takings.compute(byDay));

        Database &db = f.t.db();
        const qint64 saved =
            addTakingsRow(db, {"新一", "xy", text("2024-01-15"), text("新医生"), text("09"), yuan(40)});
        db.exec(u("delete from cfb where 姓名 = '刘三'"));
        // Turns the saved row into a refund of 5 yuan and moves it to the doctor of the row named
        // Smith; the doubled quotes are SQL's way of writing one quote inside a string.
        db.exec(u("update cfb set 收费 = -50000, 医生 = 'Dr ''O'' Neil' where 序号 = :k"),
                {{u(":k"), saved}});
        // Moves a row from 2023-12-30 to 2024-03-01, so one day loses a row while another appears,
        // and its machine becomes null.
        db.exec(u("update cfb set 日期 = '2024-03-01', 机号 = NULL where 姓名 = '王一'"));
        db.exec(u("begin"));
        // Thirty rows on one day inside a single transaction. The first has a fee of 0 and so
        // counts as having no fee.
        for (int i = 0; i < 30; ++i)
            addTakingsRow(db, {"导入", "dr", text("2023-12-31"), text("导入医生"), text("07"), yuan(i)});
        db.exec(u("commit"));
        for (const TakingsQuery &q : {byDoctor, byDay, query(TakingsGrouping::Machine, kAcrossNewYear)})
            compareWithDatabase(db, q, f.takings.compute(q));

        // Another computer's commits.
        const std::unique_ptr<Database> other = db.another();
        addTakingsRow(*other, {"他机", "tj", text("2024-01-01"), text("他机医生"), text("05"), yuan(-1)});
        other->exec(u("delete from cfb where 姓名 = '陈四'"));
        // The wait stands between the second connection's writes and the next figures, which are
        // expected to include them.
        awaitOthersWrites(db);
        for (const TakingsQuery &q : {byDoctor, byDay, query(TakingsGrouping::Machine)})
            compareWithDatabase(db, q, f.takings.compute(q));
    }

    // The figures kept by day follow each change whichever grouping comes
    // first after it: a doctor changed while only days were asked for, an
    // empty date beside a missing one.
    void figuresKeptByDayFollowChanges() {
        Fixture f;
        Database &db = f.t.db();
        const TakingsQuery byDay = query(TakingsGrouping::Day);
        const TakingsQuery byMonth = query(TakingsGrouping::Month, kAcrossNewYear);
        const TakingsQuery byDoctor = query(TakingsGrouping::Doctor);
        const TakingsQuery byMachine = query(TakingsGrouping::Machine);
        // Days are asked for before and after doctors, so the second answer by day has to hold up
        // once another grouping has been worked out.
        for (const TakingsQuery &q : {byDay, byDoctor, byDay})
            compareWithDatabase(db, q, f.takings.compute(q));

        // The day's own figures do not change here, but those by doctor and machine do. Asking for
        // days first checks that this answer does not use up the change before the other two see
        // it.
        db.exec(u("update cfb set 医生 = '换医生', 机号 = '09' where 姓名 = '孙六'"));
        for (const TakingsQuery &q : {byDay, byDoctor, byMachine})
            compareWithDatabase(db, q, f.takings.compute(q));

        // Without a span these two rows form separate groups by day, one with an empty key and one
        // with none. The month query has a span, which excludes both.
        addTakingsRow(db, {"空日", "kr", text(""), text("李医生"), text("01"), yuan(3)});
        addTakingsRow(db, {"无日", "wr", QVariant(), text("李医生"), text("01"), yuan(4)});
        for (const TakingsQuery &q : {byDay, byMonth, byDoctor, byDay})
            compareWithDatabase(db, q, f.takings.compute(q));
        // Reaches the row with the empty date but not the null one, because null equals nothing.
        // Its fee falls from 3 yuan to 1.
        db.exec(u("update cfb set 收费 = 10000 where 日期 = ''"));
        for (const TakingsQuery &q : {byMachine, byDay})
            compareWithDatabase(db, q, f.takings.compute(q));
    }

    // Saves after a tally are added to the kept figures one by one: a row on
    // a day and doctor already there, a new doctor on a known day, a new
    // day, the rows without a date (null apart from empty) and a second
    // row of a day first seen in the same batch. A change to an older row
    // afterwards still counts.
    void savesAddedToKeptFigures() {
        Fixture f;
        Database &db = f.t.db();
        const TakingsQuery all[] = {query(TakingsGrouping::Day),
                                    query(TakingsGrouping::Month, kAcrossNewYear),
                                    query(TakingsGrouping::Doctor), query(TakingsGrouping::Machine)};
        // Only the figures by day are worked out before the first save; the other groupings are
        // first asked for once a row has been added.
        compareWithDatabase(db, all[0], f.takings.compute(all[0]));
        const QVariant none;
        const TakingsRow saves[] = {
            {"同日", "tr", text("2023-12-31"), text("王大夫"), text("02"), yuan(11)},
            {"新医", "xy", text("2023-12-31"), text("新来医生"), text("04"), yuan(-2)},
            {"新日", "xr", text("2025-06-01"), text("李医生"), text("01"), none},
            {"新日二", "xre", text("2025-06-01"), text("李医生"), text("01"), yuan(6)},
            {"空日", "kr", text(""), text("李医生"), text("01"), yuan(3)},
            {"无日", "wr", QVariant(), none, none, yuan(4)},
        };
        // All four groupings are compared after each single save, so a row counted twice or missed
        // shows up at the save that caused it.
        for (const TakingsRow &row : saves) {
            addTakingsRow(db, row);
            for (const TakingsQuery &q : all)
                compareWithDatabase(db, q, f.takings.compute(q));
        }
        // The change to an old row and the new row both happen before the next figures, so adding
        // just the new row would leave the old fee of 12.5 yuan in place of 7.
        db.exec(u("update cfb set 收费 = 70000 where 姓名 = '王一'"));
        addTakingsRow(db, {"末", "m", text("2025-06-01"), text("新来医生"), text("04"), yuan(1)});
        for (const TakingsQuery &q : all)
            compareWithDatabase(db, q, f.takings.compute(q));
    }

    // The same day a year before stands beside each day; a leap day has none.
    void yearBeforeBesideEachDay() {
        Fixture f;
        const TakingsTable t = f.takings.compute(query(TakingsGrouping::Day, kAcrossNewYear));
        // Finds a group by its date and returns a copy. A group without a key never equals a text,
        // so it is passed over.
        auto group = [&t](const char *key) {
            for (const TakingsGroup &g : t.groups)
                if (g.key == u(key))
                    return g;
            return TakingsGroup{};
        };
        // The leap day has no counterpart. 2023-12-31 stands beside the refund of 9 yuan on
        // 2022-12-31, and 2024-01-02 beside the 7 yuan of 2023-01-02.
        QCOMPARE(group("2024-02-29").yearBefore.count, 0);
        QCOMPARE(group("2023-12-31").yearBefore.sum, -90000);
        QCOMPARE(group("2024-01-02").yearBefore.sum, 70000);
        // 2023-02-28 lies in the span a year before but has no day beside it.
        QCOMPARE(t.totalYearBefore.count, 3);
    }

    // Averages are whole ten-thousandths with halves rounded away from zero: 3 / 2 gives 2 and -3
    // / 2 gives -2, while 10000 / 3 gives 3333. A count of 0 must give 0 and not divide.
    void averages_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("sum");
        QTest::addColumn<qint64>("average");
        QTest::newRow("none") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("even") << qint64(4) << qint64(100000) << qint64(25000);
        QTest::newRow("half up") << qint64(2) << qint64(3) << qint64(2);
        QTest::newRow("refunds, half away from zero") << qint64(2) << qint64(-3) << qint64(-2);
        QTest::newRow("third") << qint64(3) << qint64(10000) << qint64(3333);
    }
    void averages() {
        QFETCH(qint64, count);
        QFETCH(qint64, sum);
        QFETCH(qint64, average);
        TakingsFigures f;
        f.count = count;
        f.sum = sum;
        QCOMPARE(f.average(), average);
    }

    // Four stored decimals are shown as two: 9999950 is 999.995 and becomes 1,000.00, gaining a
    // thousands separator on the way. A refund of 0.0049 rounds to zero and must lose its minus
    // sign.
    void money_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing") << qint64(0) << u("￥0.00");
        QTest::newRow("under a thousand") << qint64(9999900) << u("￥999.99");
        QTest::newRow("thousands") << qint64(12345000) << u("￥1,234.50");
        QTest::newRow("millions") << qint64(1234567891234) << u("￥123,456,789.12");
        QTest::newRow("half a fen up") << qint64(9999950) << u("￥1,000.00");
        QTest::newRow("refund") << qint64(-12345000) << u("￥-1,234.50");
        QTest::newRow("refund under a fen") << qint64(-49) << u("￥0.00");
        // Adding 50 to this value before dividing by 100 would overflow, so the rounding has to
        // work without that.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << u("￥922,337,203,685,477.58");
    }
    void money() {
        QFETCH(qint64, value);
        QFETCH(QString, shown);
        QCOMPARE(formatTakings(value), shown);
    }

    // Weeks run from Monday to Sunday, so a Sunday closes its week: 2024-03-03 belongs to the one
    // begun on 2024-02-26. From March 31 the month before must still be February, which has no
    // 31st.
    void ranges_data() {
        QTest::addColumn<TakingsRange>("range");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        const QDate wednesday(2024, 1, 3), sunday(2024, 3, 3);
        QTest::newRow("today") << TakingsRange::Today << wednesday << wednesday << wednesday;
        QTest::newRow("week from Monday over a new year")
            << TakingsRange::ThisWeek << QDate(2025, 1, 1) << QDate(2024, 12, 30) << QDate(2025, 1, 5);
        QTest::newRow("week on its Sunday")
            << TakingsRange::ThisWeek << sunday << QDate(2024, 2, 26) << sunday;
        QTest::newRow("leap February")
            << TakingsRange::ThisMonth << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("this year") << TakingsRange::ThisYear << wednesday << QDate(2024, 1, 1)
                                   << QDate(2024, 12, 31);
        QTest::newRow("last month in January")
            << TakingsRange::LastMonth << wednesday << QDate(2023, 12, 1) << QDate(2023, 12, 31);
        QTest::newRow("last month from March 31")
            << TakingsRange::LastMonth << QDate(2024, 3, 31) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("last year") << TakingsRange::LastYear << wednesday << QDate(2023, 1, 1)
                                   << QDate(2023, 12, 31);
    }
    void ranges() {
        QFETCH(TakingsRange, range);
        QFETCH(QDate, today);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the comma inside the braces.
        QCOMPARE(takingsSpan(range, today), (DaySpan{first, last}));
    }

    void formChecksDates() {
        Fixture f;
        TakingsForm form(f.takings);
        form.range = TakingsRange::Dates;
        QCOMPARE(form.problem(), u("请输入起止日期！"));
        form.first = QDate(2024, 2, 1);
        form.last = QDate(2024, 1, 1);
        QCOMPARE(form.problem(), u("开始日期不能晚于结束日期！"));
        // A span of one day is valid, since both ends are included.
        form.last = form.first;
        QCOMPARE(form.problem(), QString());
        // For the other ranges the typed dates do not matter, so a missing first date is no
        // problem here.
        form.range = TakingsRange::LastMonth;
        form.first = QDate();
        QCOMPARE(form.problem(), QString());
    }

    // The form's table, title, chart points and a group's rows.
    void formRunsTheQuery() {
        Fixture f;
        TakingsForm form(f.takings);
        form.range = TakingsRange::LastYear;
        form.by = TakingsGrouping::Month;
        form.filter = TakingsQuery::Filter::Doctor;
        form.filterText = u("王");
        const TakingsTable &t = form.run(QDate(2024, 1, 3));
        QCOMPARE(form.title(), u("业务统计（按月，2023-01-01 至 2023-12-31，医生：王）"));
        QCOMPARE(t.groups.size(), std::size_t(1));
        const auto points = form.chartPoints();
        QCOMPARE(points.size(), std::size_t(1));
        QCOMPARE(points[0].label, u("2023-12"));
        // Two rows match, 30 yuan and a refund of 3, which makes 27. The patient named 王一 is not
        // among them, as the filter looks at the doctor. Chart points carry yuan as a double, not
        // ten-thousandths.
        QCOMPARE(points[0].count, 2);
        QCOMPARE(points[0].yuan, 27.0);
        QCOMPARE(form.rowsOfGroup(0).size(), std::size_t(2));
        // An index past the last group gives an empty list.
        QVERIFY(form.rowsOfGroup(1).empty());
    }

    // A long line thinned to a chart's columns keeps each column's lowest
    // and highest point (a refund's dip, a busy day's peak), the ends, and
    // the groups' numbers in order; a short one is left whole.
    void thinnedLine_data() {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("columns");
        QTest::addRow("fewer than two a column") << 20 << 10;
        QTest::addRow("thousands of days") << 3653 << 600;
        QTest::addRow("a column's worth more than a column") << 7 << 2;
        QTest::addRow("one column") << 50 << 1;
    }
    void thinnedLine() {
        QFETCH(int, groups);
        QFETCH(int, columns);
        std::vector<double> values;
        // Heights are scattered between 0 and 100, with a deep dip at every 37th group from number
        // 5 on: group 5 is 3 - 500 = -497. A thinning that skipped or averaged points would lose
        // these.
        for (int i = 0; i < groups; ++i)
            values.push_back(double((i * 7919) % 101) - (i % 37 == 5 ? 500.0 : 0.0));
        const std::vector<QPointF> line = TakingsForm::thinLine(values, columns);
        if (groups <= 2 * columns) {
            QCOMPARE(line.size(), values.size());
            return;
        }
        // Each column may keep its lowest and highest point, and the line's two ends may come on
        // top of those.
        QVERIFY(line.size() <= std::size_t(2 * columns + 2));
        QCOMPARE(line.front().x(), 0.0);
        QCOMPARE(line.back().x(), double(groups - 1));
        for (std::size_t i = 0; i < line.size(); ++i) {
            // x is the group's number and y its untouched value. Strictly rising x also rules out
            // a point kept twice, for instance as both a column's lowest and the line's end.
            QCOMPARE(line[i].y(), values[std::size_t(line[i].x())]);
            if (i > 0)
                QVERIFY(line[i].x() > line[i - 1].x());
        }
        for (int c = 0; c < columns; ++c) {
            // Multiplying before dividing spreads the remainder, so 7 groups in 2 columns become 0
            // to 2 and 3 to 6. With more than two groups a column no range is empty, and the
            // iterators from minmax_element can be read.
            const auto first = values.begin() + qsizetype(c) * groups / columns;
            const auto last = values.begin() + qsizetype(c + 1) * groups / columns;
            const auto [low, high] = std::minmax_element(first, last);
            for (double want : {*low, *high}) {
                // Any point of that height inside the column will do, so the choice between equal
                // values is left open.
                const bool kept = std::any_of(line.begin(), line.end(), [&](const QPointF &p) {
                    const auto x = values.begin() + qsizetype(p.x());
                    return x >= first && x < last && p.y() == want;
                });
                QVERIFY2(kept, qPrintable(QStringLiteral("column %1").arg(c)));
            }
        }
    }

    void cells() {
        Fixture f;
        const TakingsTable byDay = f.takings.compute(query(TakingsGrouping::Day, kAcrossNewYear));
        QCOMPARE(takingsHeadings(byDay),
                 QStringList({u("日期"), u("处方数"), u("金额"), u("退费数"), u("退费金额"), u("无收费"),
                              u("平均金额"), u("去年同期处方数"), u("去年同期金额")}));
        const std::vector<QStringList> rows = takingsCells(byDay);
        QCOMPARE(rows.size(), byDay.groups.size() + 1);
        // Two rows, 12.5 and 30 yuan, make 42.50 and an average of 21.25; nothing was recorded on
        // 2022-12-30. The total takes one further row after the groups.
        QCOMPARE(rows.front(), QStringList({u("2023-12-30"), u("2"), u("￥42.50"), u("0"), u("￥0.00"),
                                            u("0"), u("￥21.25"), u("0"), u("￥0.00")}));
        QCOMPARE(rows.back()[0], u("合计"));
        QCOMPARE(rows.back()[1], QString::number(byDay.total.count));

        const TakingsTable byMachine = f.takings.compute(query(TakingsGrouping::Machine));
        // Without a year before, the last two columns are dropped. The null machine sorts first
        // and is shown as （空）.
        QCOMPARE(takingsHeadings(byMachine).size(), 7);
        QCOMPARE(takingsCells(byMachine).front()[0], u("（空）"));
    }

    void exportedWorkbook() {
        Fixture f;
        const TakingsTable t = f.takings.compute(query(TakingsGrouping::Doctor));
        QTemporaryDir dir;
        TestServices s;
        ExportGrid grid({&s.prompter, &s.launcher, &s.clock, dir.path(), nullptr, &s.files});
        grid.useListSettings();
        grid.fileName = dir.filePath(u("takings.xlsx"));
        // The count returned includes the total row. The next check makes sure that no message was
        // shown.
        QCOMPARE(exportTakings(grid, t, u("业务统计（按医生）")), int(t.groups.size()) + 1);
        QVERIFY(s.prompter.shown.isEmpty());
        const XlsxBook book = readXlsx(grid.fileName);
        QCOMPARE(book.sheets.size(), 1);
        const XlsxSheet &sheet = book.sheets[0];
        QCOMPARE(sheet.cells.value(u("A1")).value, u("业务统计（按医生）"));
        QCOMPARE(sheet.cells.value(u("A3")).value, u("医生"));
        QCOMPARE(sheet.cells.value(u("A4")).value, u("（空）"));
        // Row 4 is the group without a doctor, a single row of 123456.78 yuan.
        QVERIFY(sheet.cells.value(u("A4")).isText);
        // Counts and money are numbers a spreadsheet can add up again.
        QCOMPARE(sheet.cells.value(u("B4")).value, u("1"));
        QVERIFY(!sheet.cells.value(u("C4")).isText);
        QCOMPARE(sheet.cells.value(u("C4")).value.toDouble(), 123456.78);
        QCOMPARE(book.formatCode(sheet.cells.value(u("C4"))), u("0.00"));
        QCOMPARE(book.formatCode(sheet.cells.value(u("B4"))), u("General"));
        // The title is in row 1, the headings in row 3 and the groups from row 4 on, so the total
        // follows at row 4 plus the number of groups.
        const int last = 4 + int(t.groups.size());
        QCOMPARE(sheet.cells.value(QStringLiteral("A%1").arg(last)).value, u("合计"));
        QCOMPARE(sheet.cells.value(QStringLiteral("B%1").arg(last)).value, QString::number(t.total.count));
    }

    // The sheet holds the sums the window shows, to the fen, so its own
    // totals agree with the window's.
    void exportedSumsAreTheShownFigures() {
        TakingsTable t;
        t.by = TakingsGrouping::Doctor;
        TakingsFigures f;
        f.addFee(false, 200124998); // 20012.4998
        f.addFee(false, -1250);     // a refund of 0.125
        t.groups.push_back({u("李"), f, {}});
        t.total = f;
        // 200124998 - 1250 is 200123748, or 20012.3748 yuan, shown as 20,012.37. In the sheet the
        // refund of 0.125 becomes -0.13, and the average of 10006.1874 becomes 10006.19.
        QCOMPARE(takingsRowCells(t, 0)[2], u("￥20,012.37"));
        QTemporaryDir dir;
        TestServices s;
        ExportGrid grid({&s.prompter, &s.launcher, &s.clock, dir.path(), nullptr, &s.files});
        grid.useListSettings();
        grid.fileName = dir.filePath(u("takings.xlsx"));
        QCOMPARE(exportTakings(grid, t, u("业务统计（按医生）")), 2);
        const XlsxSheet sheet = readXlsx(grid.fileName).sheets.value(0);
        QCOMPARE(sheet.cells.value(u("C4")).value, u("20012.37"));
        QCOMPARE(sheet.cells.value(u("E4")).value, u("-0.13"));
        QCOMPARE(sheet.cells.value(u("G4")).value, u("10006.19"));
    }

    void printedReport() {
        Fixture f;
        const TakingsTable t = f.takings.compute(query(TakingsGrouping::Day));
        Report report;
        fillTakingsReport(report, t, u("仁心诊所"), u("业务统计（按日）"), QString());
        QVERIFY(report.isLoaded());
        QCOMPARE(report.variable(u("title")), u("业务统计（按日）"));
        // Each report variable c0, c1 and so on holds one whole column with a line per row, so
        // there are two lines more than groups: the heading and the total.
        const QStringList keys = report.variable(u("c0")).split(u'\n');
        QCOMPARE(keys.size(), int(t.groups.size()) + 2);
        QCOMPARE(keys.front(), u("日期"));
        QCOMPARE(keys.back(), u("合计"));
        QCOMPARE(report.variable(u("c2")).split(u'\n').back(), formatTakings(t.total.sum));
        QTemporaryDir dir;
        QString error;
        QVERIFY2(report.writePdf(dir.filePath(u("t.pdf")), &error), qPrintable(error));
    }
};

QTEST_MAIN(TestTakings)
#include "test_takings.moc"
