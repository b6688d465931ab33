// The in-memory search texts behind every list's search box.
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "store/prescription_index.h"

#include "store/every_row_listing.h"
#include "store/schema.h"

#include "support/fixtures.h"
#include "support/test_database.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

class PrescriptionIndexTest : public QObject {
    Q_OBJECT

  private slots:
    void matching_data();
    void matching();
    void newRowsAreAppendedInStoredOrder();
    void writesAreAppliedAsAFreshReadWouldSee_data();
    void writesAreAppliedAsAFreshReadWouldSee();
    void listOfEveryRowIsListedAfreshAfterAnythingElse();
    void backgroundReadIsTakenUpWithLaterWrites();
    void backgroundReadOfAnotherFileIsDropped();
    void sparseKeysAreReadInStoredOrder();
    void everyRowIsReadFromOneCoveringIndex();
};

namespace {

// Prescriptions whose joined search text (姓名 拼音 性别) and telephone the cases match.
struct Row {
    const char *name, *initials, *sex, *phone;
};
const Row kRows[] = {
    {"张三", "zs", "男", "13800001111"},    {"李四", "LS", "女", "0571-8888"}, {"王_五", "w%w", "男", "138"},
    {"赵六", nullptr, "男", "13900002222"}, {"Ünal", "un", "女", nullptr},
};

} // namespace

void PrescriptionIndexTest::matching_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromStart");
    QTest::addColumn<QStringList>("names");

    const QStringList all{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王_五"),
                          QStringLiteral("Ünal")};
    QTest::newRow("empty text: every row without a null") << 0 << QString() << false << all;
    QTest::newRow("anywhere") << 0 << QStringLiteral("s男") << false << QStringList{QStringLiteral("张三")};
    QTest::newRow("Latin letters without regard to case")
        << 0 << QStringLiteral("ls") << false << QStringList{QStringLiteral("李四")};
    QTest::newRow("beyond ASCII too")
        << 0 << QStringLiteral("ü") << false << QStringList{QStringLiteral("Ünal")};
    QTest::newRow("null column never matches") << 0 << QStringLiteral("赵六") << false << QStringList();
    QTest::newRow("underscore is a character")
        << 0 << QStringLiteral("_") << false << QStringList{QStringLiteral("王_五")};
    QTest::newRow("percent is a character")
        << 0 << QStringLiteral("%") << false << QStringList{QStringLiteral("王_五")};
    QTest::newRow("never across two rows") << 0 << QStringLiteral("男李") << false << QStringList();
    QTest::newRow("phone from the start")
        << 1 << QStringLiteral("138") << true << QStringList{QStringLiteral("张三"), QStringLiteral("王_五")};
    QTest::newRow("phone not in the middle") << 1 << QStringLiteral("8888") << true << QStringList();
    QTest::newRow("phone empty: null never matches")
        << 1 << QString() << true
        << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王_五"),
                       QStringLiteral("赵六")};
}

void PrescriptionIndexTest::matching() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, fromStart);
    QFETCH(QStringList, names);

    TestDatabase t;
    for (const Row &r : kRows)
        addPrescription(t.db(), r.name, r.initials, r.sex, r.phone);
    PrescriptionIndex keys(prescriptionListSql());
    keys.refresh(t.db());
    QStringList found;
    for (qint64 id : keys.match(column, text, fromStart ? MatchFrom::Start : MatchFrom::Anywhere))
        found << t.db()
                     .scalar(QStringLiteral("select 姓名 from cfb where 序号 = :id"),
                             {{QStringLiteral(":id"), id}})
                     .toString();
    QCOMPARE(found, names);
}

void PrescriptionIndexTest::newRowsAreAppendedInStoredOrder() {
    TestDatabase t;
    addPrescription(t.db(), "张三", "zs", "男", "1");
    PrescriptionIndex keys(prescriptionListSql());
    keys.refresh(t.db());
    addPrescription(t.db(), "张四", "zs", "男", "2");
    keys.refresh(t.db());
    QCOMPARE(keys.all().size(), std::size_t(2));
    QCOMPARE(keys.match(0, QStringLiteral("张四"), MatchFrom::Anywhere).size(), std::size_t(1));
    // A change to an existing row is not an append: the texts are read again.
    t.db().exec(QStringLiteral("update cfb set 姓名 = '李五' where 姓名 = '张三'"));
    addPrescription(t.db(), "王六", "wl", "女", "3");
    keys.refresh(t.db());
    QCOMPARE(keys.match(0, QStringLiteral("李五"), MatchFrom::Anywhere).size(), std::size_t(1));
    QCOMPARE(keys.match(0, QStringLiteral("张三"), MatchFrom::Anywhere).size(), std::size_t(0));
    const std::vector<qint64> ids = keys.all();
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));
}

namespace {

// What the lists can ask of an index, in one value to compare.
QStringList answers(const PrescriptionIndex &keys) {
    namespace key = prescription_key;
    QStringList out;
    auto ids = [&out](const char *what, const std::vector<qint64> &list) {
        QStringList numbers;
        for (qint64 id : list)
            numbers << QString::number(id);
        out << QString::fromUtf8(what) + QLatin1Char(':') + numbers.join(QLatin1Char(','));
    };
    ids("all", keys.all());
    for (const char *text : {"张", "zs", "男", "长长长", "z"})
        ids(text, keys.match(key::NameText, QString::fromUtf8(text), MatchFrom::Anywhere));
    ids("tel 13", keys.match(key::Tel, QStringLiteral("13"), MatchFrom::Start));
    ids("dates", keys.between(key::Date, QStringLiteral("2026-01-02"), QStringLiteral("2026-01-03")));
    out << QStringLiteral("sum:") + QString::number(keys.sum(key::Fee, keys.all()));
    return out;
}

// What an index read afresh now answers.
QStringList freshAnswers(Database &db) {
    PrescriptionIndex fresh(prescriptionListSql());
    fresh.refresh(db);
    return answers(fresh);
}

void addRows(Database &db) {
    const char *names[] = {"张三", "李四", "王五", "张六", "赵七", "孙八"};
    for (int i = 0; i < 6; ++i) {
        db.exec(QStringLiteral("insert into cfb (姓名, 拼音, 性别, 电话, 日期, 收费) "
                               "values (:n, 'zs', '男', :t, :d, :f)"),
                {{QStringLiteral(":n"), QString::fromUtf8(names[i])},
                 {QStringLiteral(":t"), QStringLiteral("13%1").arg(i)},
                 {QStringLiteral(":d"), QStringLiteral("2026-01-0%1").arg(i + 1)},
                 {QStringLiteral(":f"), 10000 * (i + 1)}});
    }
}

} // namespace

// The index takes this connection's writes row by row instead of reading
// every row again; whatever the writes, it must answer as a fresh read does.
// A list of every row follows it in place only while rows are appended (or
// changed where they stand); otherwise it must be listed afresh.
void PrescriptionIndexTest::writesAreAppliedAsAFreshReadWouldSee_data() {
    QTest::addColumn<QStringList>("writes");
    // One sign a write: + the list took it in place, - it was listed afresh.
    QTest::addColumn<QString>("steps");
    auto rows = [](std::initializer_list<const char *> sql) {
        QStringList out;
        for (const char *s : sql)
            out << QString::fromUtf8(s);
        return out;
    };
    QTest::newRow("a column outside the keys")
        << rows({"update cfb set 回访情况 = '好转' where 序号 = 2"}) << "+";
    QTest::newRow("a shorter name, in place") << rows({"update cfb set 姓名 = '张' where 序号 = 2"}) << "+";
    QTest::newRow("a longer name, moved and laid out again")
        << rows({"update cfb set 姓名 = '长长长长长长' where 序号 = 3",
                 "update cfb set 姓名 = '张张' where 序号 = 4"})
        << "++";
    QTest::newRow("a key turned null and back")
        << rows({"update cfb set 拼音 = null, 电话 = null, 日期 = null, 收费 = null where 序号 = 1",
                 "update cfb set 拼音 = 'zz' where 序号 = 1"})
        << "++";
    QTest::newRow("a refund") << rows({"update cfb set 收费 = -25000 where 序号 = 5"}) << "+";
    QTest::newRow("deleted, then its neighbour grows")
        << rows({"delete from cfb where 序号 = 3", "update cfb set 姓名 = '张张张张张张张张' where 序号 = 2"})
        << "-+";
    QTest::newRow("a row put back between others")
        << rows({"delete from cfb where 序号 = 3",
                 "insert into cfb (序号, 姓名, 拼音, 性别, 电话) values (3, '长长长', 'ccc', '女', '139')"})
        << "--";
    QTest::newRow("new rows after the last")
        << rows({"insert into cfb (姓名, 拼音, 性别) values ('张九', 'zj', '男')",
                 "insert into cfb (姓名, 拼音, 性别) values ('张十', 'zs', '男')",
                 "update cfb set 姓名 = '钱' where 序号 = 7"})
        << "+++";
    QTest::newRow("the last row deleted, then a new one")
        << rows({"delete from cfb where 序号 = 6",
                 "insert into cfb (姓名, 拼音, 性别) values ('张九', 'zj', '男')"})
        << "-+";
    QTest::newRow("a row deleted and another saved, between two listings")
        << rows({"delete from cfb where 序号 = 3; "
                 "insert into cfb (姓名, 拼音, 性别) values ('张九', 'zj', '男')"})
        << "-";
    QTest::newRow("a row saved and deleted again, between two listings")
        << rows({"insert into cfb (姓名, 拼音, 性别) values ('张九', 'zj', '男'); "
                 "delete from cfb where 序号 = 7"})
        << "+";
    QTest::newRow("the first row deleted: its text stays as unused room")
        << rows({"delete from cfb where 序号 = 1"}) << "-";
    QTest::newRow("every row deleted") << rows({"delete from cfb"}) << "-";
    QTest::newRow("every row deleted one by one: their texts stay as unused room")
        << rows({"delete from cfb where 序号 > 0"}) << "-";
}

void PrescriptionIndexTest::writesAreAppliedAsAFreshReadWouldSee() {
    QFETCH(QStringList, writes);
    QFETCH(QString, steps);
    TestDatabase t;
    addRows(t.db());
    PrescriptionIndex kept(prescriptionListSql());
    kept.refresh(t.db());
    // A list of every row, as the desk and the browser keep one.
    EveryRowListing following;
    std::vector<qint64> list = kept.all();
    following.shown(kept);
    QString taken;
    for (const QString &step : writes) {
        // Statements joined by "; " come between the same two listings.
        for (const QString &sql : step.split(QStringLiteral("; ")))
            t.db().exec(sql);
        kept.refresh(t.db());
        QCOMPARE(answers(kept), freshAnswers(t.db()));
        if (const auto added = following.rowsToAppend(kept)) {
            list.insert(list.end(), added->begin(), added->end());
            taken += QLatin1Char('+');
        } else {
            list = kept.all();
            taken += QLatin1Char('-');
        }
        following.shown(kept);
        QCOMPARE(list, kept.all());
    }
    QCOMPARE(taken, steps);
}

// A list showing a search, or an index read afresh, is listed afresh.
void PrescriptionIndexTest::listOfEveryRowIsListedAfreshAfterAnythingElse() {
    TestDatabase t;
    addRows(t.db());
    PrescriptionIndex keys(prescriptionListSql());
    keys.refresh(t.db());
    EveryRowListing following;
    QVERIFY(!following.rowsToAppend(keys)); // never shown

    following.shown(keys);
    QCOMPARE(following.rowsToAppend(keys), std::optional(std::vector<qint64>{}));
    following.left();
    addPrescription(t.db(), "张九", "zj", "男", "1");
    keys.refresh(t.db());
    QVERIFY(!following.rowsToAppend(keys));

    following.shown(keys);
    keys.forget();
    keys.refresh(t.db());
    QCOMPARE(keys.all().size(), std::size_t(7));
    QVERIFY(!following.rowsToAppend(keys));

    // Another program's commit to the file means every row is read again
    // (on a server its rows are taken in place: test_computers_together).
    if (testsRunOnServer())
        QSKIP("a file's commits by another program are not told row by row");
    following.shown(keys);
    {
        FileDatabase other(t.path(), kTestKey);
        other.open();
        other.exec(QStringLiteral("insert into cfb (姓名) values ('王十')"));
    }
    keys.refresh(t.db());
    QVERIFY(!following.rowsToAppend(keys));

    // A background read taken up replaces the rows.
    following.shown(keys);
    keys.forget();
    keys.refreshInBackground(t.db());
    keys.refresh(t.db());
    QVERIFY(!following.rowsToAppend(keys));
}

void PrescriptionIndexTest::backgroundReadIsTakenUpWithLaterWrites() {
    TestDatabase t;
    addRows(t.db());
    PrescriptionIndex keys(prescriptionListSql());
    keys.refreshInBackground(t.db());
    // Written while the other thread reads, or before it began: either way
    // the index must end up with them.
    t.db().exec(QStringLiteral("update cfb set 姓名 = '长长长长' where 序号 = 1"));
    t.db().exec(QStringLiteral("insert into cfb (姓名, 拼音, 性别) values ('张九', 'zj', '男')"));
    keys.refresh(t.db());
    QVERIFY(!keys.isLoading());
    QCOMPARE(answers(keys), freshAnswers(t.db()));

    // Forgetting stops a read under way; the next refresh reads afresh.
    keys.forget();
    keys.refreshInBackground(t.db());
    keys.forget();
    QVERIFY(!keys.isLoading());
    keys.refresh(t.db());
    QCOMPARE(answers(keys), freshAnswers(t.db()));
}

void PrescriptionIndexTest::backgroundReadOfAnotherFileIsDropped() {
    if (testsRunOnServer())
        QSKIP("a case of the database file");
    TestDatabase t;
    addRows(t.db());
    PrescriptionIndex keys(prescriptionListSql());
    keys.refreshInBackground(t.db());
    // The connection reopened meanwhile (as after a restore): the rows read
    // belong to the file as it was and are not taken up.
    t.db().withConnectionClosed([&t] {
        FileDatabase other(t.path(), kTestKey);
        other.exec(QStringLiteral("delete from cfb where 序号 > 2"));
    });
    keys.refresh(t.db());
    QCOMPARE(answers(keys), freshAnswers(t.db()));
    QCOMPARE(keys.all().size(), std::size_t(2));
}

// Keys far apart (as after imports with keys of their own): room is reserved
// by the span of the keys, yet the rows are exactly those stored, in order,
// nulls and sums included.
void PrescriptionIndexTest::sparseKeysAreReadInStoredOrder() {
    TestDatabase t;
    struct Keyed {
        qint64 key;
        const char *name, *phone;
        qint64 fee;
    };
    const Keyed rows[] = {{1, "张一", "131", 10000},      {2, "李二", nullptr, 20000},
                          {90000, "张三", "139", -5000},  {150001, "王四", "131", 40000},
                          {150002, "张五", "132", 50000}, {400000, "赵六", nullptr, 60000}};
    for (const Keyed &r : rows)
        t.db().exec(QStringLiteral("insert into cfb (序号, 姓名, 拼音, 性别, 电话, 收费) "
                                   "values (:k, :n, 'x', '男', :t, :f)"),
                    {{QStringLiteral(":k"), r.key},
                     {QStringLiteral(":n"), QString::fromUtf8(r.name)},
                     {QStringLiteral(":t"), r.phone ? QVariant(QString::fromUtf8(r.phone)) : QVariant()},
                     {QStringLiteral(":f"), r.fee}});
    PrescriptionIndex keys(prescriptionListSql());
    keys.refresh(t.db());
    namespace key = prescription_key;
    QCOMPARE(keys.all(), (std::vector<qint64>{1, 2, 90000, 150001, 150002, 400000}));
    QCOMPARE(keys.match(key::NameText, QStringLiteral("张"), MatchFrom::Anywhere),
             (std::vector<qint64>{1, 90000, 150002}));
    QCOMPARE(keys.match(key::Tel, QStringLiteral("13"), MatchFrom::Start),
             (std::vector<qint64>{1, 90000, 150001, 150002}));
    QCOMPARE(keys.sum(key::Fee, keys.all()), Money(175000));
    QCOMPARE(keys.sum(key::Fee, {2, 150001}), Money(60000));

    // A change to a row far along lands on that row.
    t.db().exec(QStringLiteral("update cfb set 姓名 = '张' where 序号 = 150001"));
    keys.refresh(t.db());
    QCOMPARE(keys.match(key::NameText, QStringLiteral("张"), MatchFrom::Anywhere),
             (std::vector<qint64>{1, 90000, 150001, 150002}));
    QCOMPARE(answers(keys), freshAnswers(t.db()));
}

// The read of every prescription touches no row of the table itself: the
// index of its columns covers it. A file made before, with the narrower index,
// gets the new one on opening and loses the old. A key column added to the
// list without its column in the index would fail here, not just read slower.
void PrescriptionIndexTest::everyRowIsReadFromOneCoveringIndex() {
    if (testsRunOnServer())
        QSKIP("the file engine's query plan");
    TestDatabase t;
    Database &db = t.db();
    db.exec(QStringLiteral("DROP INDEX cfb_listed_keys"));
    db.exec(QStringLiteral(
        "CREATE INDEX cfb_stored_keys ON cfb (序号, 姓名, 拼音, 性别, 电话, 医生, 日期, 收费)"));
    ensureIndexes(db);
    auto hasIndex = [&db](const char *name) {
        return db.scalar(
                     QStringLiteral("select count(*) from sqlite_master where type = 'index' and name = :n"),
                     {{QStringLiteral(":n"), QString::fromLatin1(name)}})
                   .toInt() == 1;
    };
    QVERIFY(hasIndex("cfb_listed_keys"));
    QVERIFY(!hasIndex("cfb_stored_keys"));
    for (const QString &statement : {prescriptionListSql().keys, prescriptionListSql().keysAfter}) {
        Statement plan = db.prepare(QStringLiteral("explain query plan ") + statement);
        if (statement.contains(QStringLiteral(":last")))
            plan.bind(QStringLiteral(":last"), 0);
        QStringList steps;
        while (plan.next())
            steps << plan.text(QStringLiteral("detail"));
        const QString shown = steps.join(QLatin1Char('|'));
        QVERIFY2(shown.contains(QStringLiteral("COVERING INDEX cfb_listed_keys")), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("TEMP B-TREE")), qPrintable(shown)); // no sorting either
    }
}

QTEST_GUILESS_MAIN(PrescriptionIndexTest)
#include "test_prescription_index.moc"
