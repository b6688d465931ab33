// The list every window's grid is: which row is current after a re-listing,
// a delete or a move, and what a failed read does to the list.
#include "platform/db/database.h"
#include "store/table_layout.h"
#include "support/fixtures.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "widgets/data_grid.h"
#include "widgets/row_list.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace qm;
using namespace qm::test;

namespace {

// A window with a list of drugs named "a", "b", "c"…, in stored order.
struct Listed {
    // Names count up from 'a', so three rows give a, b and c. keys[i] is the key of the letter 'a'
    // + i, which keyOf in the test below relies on.
    explicit Listed(int rows) {
        for (int i = 0; i < rows; ++i)
            keys.push_back(addDrug(t.db(), QByteArray(1, char('a' + i)).constData(), "x", "1g"));
        list.show([this] { return keys; });
    }
    QStringList names() const {
        QStringList out;
        for (int row = 0; row < list.count(); ++row)
            out << list.rows()->value(row, QStringLiteral("名称")).toString();
        return out;
    }
    // No current row (-1) reads as an empty string, which is how the data table writes "none".
    QString current() const {
        const int row = list.currentRow();
        return row < 0 ? QString() : list.rows()->value(row, QStringLiteral("名称")).toString();
    }

    // The database, the prompter and the window go into the initializer of list, so they must be
    // declared above it. They are then built before it and destroyed after it.
    TestDatabase t;
    RecordingPrompter prompter;
    QWidget window;
    RowList list{t.db(),
                 prompter,
                 QStringLiteral("select * from ypb where 序号 = :id"),
                 {{QStringLiteral("名称"), {}, 80}},
                 "grid",
                 &window};
    // Filled once by the constructor and not shortened by list.remove, so the key of a removed
    // letter can still be looked up.
    std::vector<qint64> keys;
};

} // namespace

// Qt Test calls the private slots itself and runs a slot once for each row of the _data slot of
// the same name. Each run builds its own Listed, so no list state passes from one to the next.
class RowListTest : public QObject {
    Q_OBJECT
  private slots:
    void currentRowAfterAChange_data();
    void currentRowAfterAChange();
    void failedListingEmptiesTheList();
    void unreadableRowEmptiesTheListUnlessKept_data();
    void unreadableRowEmptiesTheListUnlessKept();
};

// The change column is a small command: "list", "keep NAME", "keep NAME at N", "remove NAME", "by
// N" or "to N". The test splits it at the spaces, so the words must be separated by exactly one.
void RowListTest::currentRowAfterAChange_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("names");

    // Starting on c shows that a plain listing goes back to the first row instead of holding on to
    // row 2.
    QTest::newRow("a listing makes the first current") << 3 << 2 << "list"
                                                       << "a"
                                                       << "abc";
    // The key wins over the fallback: the fallback is row 0, which would give a, but b is found at
    // row 1.
    QTest::newRow("re-listing keeps the row of the key") << 3 << 0 << "keep b"
                                                         << "b"
                                                         << "abc";
    QTest::newRow("a key gone: the row at the old place") << 3 << 1 << "keep gone"
                                                          << "b"
                                                          << "abc";
    // Fallback 7 is past the three rows, so it is cut to the last one, row 2.
    QTest::newRow("beyond the end: the last row") << 3 << 2 << "keep gone at 7"
                                                  << "c"
                                                  << "abc";
    // With b gone the list is a, c, and row 1, which was b, is now c.
    QTest::newRow("a deleted row's follower takes its place") << 3 << 1 << "remove b"
                                                              << "c"
                                                              << "ac";
    QTest::newRow("after the last row, the one before") << 3 << 2 << "remove c"
                                                        << "b"
                                                        << "ab";
    QTest::newRow("deleting the only row leaves none") << 1 << 0 << "remove a"
                                                       << ""
                                                       << "";
    QTest::newRow("a row not listed changes nothing") << 3 << 1 << "remove gone"
                                                      << "b"
                                                      << "abc";
    QTest::newRow("moving back from the first stays there") << 3 << 0 << "by -1"
                                                            << "a"
                                                            << "abc";
    QTest::newRow("moving on from the last stays there") << 3 << 2 << "by 1"
                                                         << "c"
                                                         << "abc";
    QTest::newRow("moving on") << 3 << 0 << "by 1"
                               << "b"
                               << "abc";
    QTest::newRow("moving past the end: the last") << 3 << 0 << "to 9"
                                                   << "c"
                                                   << "abc";
    // With no rows there is nothing to clamp to: the current row stays -1 and both texts are
    // empty.
    QTest::newRow("moving in an empty list") << 0 << -1 << "to 0"
                                             << ""
                                             << "";
}

void RowListTest::currentRowAfterAChange() {
    QFETCH(int, rows);
    QFETCH(int, startAt);
    QFETCH(QString, change);
    QFETCH(QString, current);
    QFETCH(QString, names);

    Listed l(rows);
    l.list.moveTo(startAt);
    const qint64 gone = 9999;
    // The word "gone" must be tested first, or its g would be taken as a letter and looked up at
    // index 6. An index beyond the keys makes at() throw instead of reading past the end.
    const auto keyOf = [&](const QString &name) {
        return name == u"gone" ? gone : l.keys.at(std::size_t(name[0].unicode() - u'a'));
    };
    const QStringList words = change.split(u' ');
    if (words[0] == u"list") {
        l.list.show([&] { return l.keys; });
    } else if (words[0] == u"keep") {
        // "keep gone at 7" splits into four words, so words[3] is the row to fall back to. The
        // two-word form falls back to the row that is current before the re-listing.
        const int fallback = words.size() > 3 ? words[3].toInt() : l.list.currentRow();
        QVERIFY(l.list.showKeeping([&] { return l.keys; }, keyOf(words[1]), fallback));
    } else if (words[0] == u"remove") {
        l.list.remove(keyOf(words[1]));
    } else if (words[0] == u"by") {
        l.list.moveBy(words[1].toInt());
    } else if (words[0] == u"to") {
        l.list.moveTo(words[1].toInt());
    }
    QCOMPARE(l.names().join(QString()), names);
    QCOMPARE(l.current(), current);
}

void RowListTest::failedListingEmptiesTheList() {
    Listed l(2);
    // The spy is attached after Listed has done its first listing, so it counts only the signal of
    // the failing one. The two rows already there make the count of 0 below mean that the list was
    // emptied.
    QSignalSpy failed(&l.list, &RowList::failed);
    QVERIFY(!l.list.show([]() -> std::vector<qint64> { throw DbError(QStringLiteral("disk I/O error")); }));
    QCOMPARE(l.list.count(), 0);
    QCOMPARE(l.list.currentRow(), -1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(l.prompter.shown.size(), 1);
    QCOMPARE(l.prompter.shown.first().icon, Icon::Critical);
    QVERIFY(l.prompter.shown.first().text.contains(QStringLiteral("disk I/O error")));
}

void RowListTest::unreadableRowEmptiesTheListUnlessKept_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("emptied") << false;
    QTest::newRow("kept for the totals beside it") << true;
}

void RowListTest::unreadableRowEmptiesTheListUnlessKept() {
    // The message checked below is the file engine's own wording, so the test makes sense only
    // when the database is a file.
    if (testsRunOnServer())
        QSKIP("a fault of the database file's engine");
    QFETCH(bool, keep);
    Listed l(2);
    // This has to be chosen before the read fails, since the failure itself decides whether the
    // rows go.
    if (keep)
        l.list.keepRowsWhenReadFails();
    QSignalSpy failed(&l.list, &RowList::failed);
    // The rows are already listed, so dropping the table breaks only the next read by key.
    l.t.db().exec(QStringLiteral("drop table ypb"));
    // A click about to act on the row reads it afresh and finds nothing.
    QCOMPARE(l.list.actionRow(), -1);
    // The message may come only once the event loop runs, so this waits for it. The checks below
    // look at the result of the same failure and must come after the wait.
    QTRY_COMPARE(l.prompter.shown.size(), 1);
    QVERIFY(l.prompter.shown.first().text.contains(QStringLiteral("no such table: ypb")));
    QCOMPARE(l.list.count(), keep ? 2 : 0);
    // The signal goes with the emptying, not with the message: the user is told in both cases, but
    // failed is sent only when the rows were dropped.
    QCOMPARE(failed.size(), keep ? 0 : 1);
}

QTEST_MAIN(RowListTest)
#include "test_row_list.moc"
