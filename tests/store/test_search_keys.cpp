// The in-memory search texts behind every list's search box.
#include "store/search_keys.h"

#include "support/fixtures.h"
#include "support/test_database.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

// Both tests load the keys from prescriptionListSql, so the column numbers are those of its search
// texts: 0 is the joined text, 1 the telephone.
class SearchKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void matching_data();
    void matching();
    void newRowsAreAppendedInStoredOrder();
};

namespace {

// Prescriptions whose joined search text (姓名 拼音 性别) and telephone the cases match.
struct Row {
    // A nullptr stands for a null in the database, which is not the same as an empty text.
    const char *name, *initials, *sex, *phone;
};
// The rows are picked to catch wrong matching: capitals in LS, the LIKE wildcards _ and % as plain
// characters, a letter beyond ASCII, and a null in each of the two columns. Their order matters,
// as the expected names are compared in it.
const Row kRows[] = {
    {"张三", "zs", "男", "13800001111"},    {"李四", "LS", "女", "0571-8888"}, {"王_五", "w%w", "男", "138"},
    {"赵六", nullptr, "男", "13900002222"}, {"Ünal", "un", "女", nullptr},
};

} // namespace

void SearchKeysTest::matching_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromStart");
    QTest::addColumn<QStringList>("names");

    // 赵六 is missing because his null initials make the whole joined text null, although his name
    // and sex are set.
    const QStringList all{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王_五"),
                          QStringLiteral("Ünal")};
    QTest::newRow("empty text: every row without a null") << 0 << QString() << false << all;
    // The parts are joined without a separator: 张三, zs and 男 give 张三zs男, which contains s男.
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
    // The text of 张三 ends in 男 and the next row's begins with 李, so a search running on from one
    // row into the next would find this.
    QTest::newRow("never across two rows") << 0 << QStringLiteral("男李") << false << QStringList();
    QTest::newRow("phone from the start")
        << 1 << QStringLiteral("138") << true << QStringList{QStringLiteral("张三"), QStringLiteral("王_五")};
    // 0571-8888 contains the digits but does not begin with them.
    QTest::newRow("phone not in the middle") << 1 << QStringLiteral("8888") << true << QStringList();
    // Here 赵六 is found, as his telephone is set, and Ünal is the one left out.
    QTest::newRow("phone empty: null never matches")
        << 1 << QString() << true
        << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王_五"),
                       QStringLiteral("赵六")};
}

void SearchKeysTest::matching() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, fromStart);
    QFETCH(QStringList, names);

    TestDatabase t;
    for (const Row &r : kRows)
        addPrescription(t.db(), r.name, r.initials, r.sex, r.phone);
    SearchKeys keys(prescriptionListSql());
    keys.refresh(t.db());
    QStringList found;
    // Each id is turned back into its name, so a failure shows names, and the comparison covers
    // the order of the matches too.
    for (qint64 id : keys.match(column, text, fromStart ? MatchFrom::Start : MatchFrom::Anywhere))
        found << t.db()
                     .scalar(QStringLiteral("select 姓名 from cfb where 序号 = :id"),
                             {{QStringLiteral(":id"), id}})
                     .toString();
    QCOMPARE(found, names);
}

// Refreshes the same keys after two kinds of change: first only a new row, then a new row together
// with a change to an old one.
void SearchKeysTest::newRowsAreAppendedInStoredOrder() {
    TestDatabase t;
    addPrescription(t.db(), "张三", "zs", "男", "1");
    SearchKeys keys(prescriptionListSql());
    keys.refresh(t.db());
    addPrescription(t.db(), "张四", "zs", "男", "2");
    keys.refresh(t.db());
    QCOMPARE(keys.all().size(), std::size_t(2));
    QCOMPARE(keys.match(0, QStringLiteral("张四"), MatchFrom::Anywhere).size(), std::size_t(1));
    // A change to an existing row is not an append: the texts are read again.
    t.db().exec(QStringLiteral("update cfb set 姓名 = '李五' where 姓名 = '张三'"));
    // Added along with the update on purpose: a refresh that took the larger table for a plain
    // append would read only this row and go on finding 张三.
    addPrescription(t.db(), "王六", "wl", "女", "3");
    keys.refresh(t.db());
    QCOMPARE(keys.match(0, QStringLiteral("李五"), MatchFrom::Anywhere).size(), std::size_t(1));
    QCOMPARE(keys.match(0, QStringLiteral("张三"), MatchFrom::Anywhere).size(), std::size_t(0));
    const std::vector<qint64> ids = keys.all();
    // Ids must still ascend after the texts were read again, not only after an append.
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));
}

QTEST_GUILESS_MAIN(SearchKeysTest)
#include "test_search_keys.moc"
