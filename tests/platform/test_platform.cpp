// The database layer and exact money.
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/transaction.h"
#include "platform/library_on_demand.h"
#include "platform/money.h"
#include "support/system_fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace qm;

// Tests exact money and the encrypted file database. Money goes from text to whole units and back
// to display text. Most database tests make a small keyed file with makeDatabase, then open it
// through a FileDatabase of their own and check both the answer and the state of the file. One
// test lets a second thread hold the file to see how long a save waits, and the last loads
// libraries by name at run time.
class PlatformTest : public QObject {
    Q_OBJECT

  private slots:
    void parseMoney_data();
    void parseMoney();
    void formatMoney_data();
    void formatMoney();

    void createRefusesExistingFile();
    void openNeverCreatesAFile();
    void wrongKeyAndForeignFilesFailToOpen_data();
    void wrongKeyAndForeignFilesFailToOpen();
    void statementOnClosedConnectionReopensIt();
    void valuesAreBoundNeverPasted();
    void unknownParameterIsAnError();
    void transactionRollsBackUnlessCommitted();
    void likeFoldsEveryCasedLetter_data();
    void likeFoldsEveryCasedLetter();
    void writerWaitsForAnotherHoldingTheFile_data();
    void writerWaitsForAnotherHoldingTheFile();

    void librariesLoadWhenFirstAsked();

  private:
    QString makeDatabase(const QString &dir, const QString &key);
};

void PlatformTest::parseMoney_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("units");
    // A unit is a ten-thousandth: 38 becomes 38 × 10000 = 380000. Four decimals therefore fit
    // exactly, with no floating point needed.
    QTest::newRow("whole") << "38" << true << qint64(380000);
    QTest::newRow("one decimal") << "12.5" << true << qint64(125000);
    QTest::newRow("four decimals") << "23.6215" << true << qint64(236215);
    // 0.00005 is half a unit and rounds up to 1; 0.00004 in the next row is 0.4 of a unit and
    // rounds to 0.
    QTest::newRow("fifth decimal rounds up") << "0.00005" << true << qint64(1);
    QTest::newRow("fifth decimal rounds down") << "0.00004" << true << qint64(0);
    QTest::newRow("negative") << "-3" << true << qint64(-30000);
    QTest::newRow("leading point") << ".5" << true << qint64(5000);
    QTest::newRow("trailing point") << "7." << true << qint64(70000);
    QTest::newRow("blanks around") << "  8  " << true << qint64(80000);
    QTest::newRow("zero") << "0" << true << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    // A sign or a point needs at least one digit beside it; .5 and 7. above have one.
    QTest::newRow("minus alone") << "-" << false << qint64(0);
    QTest::newRow("point alone") << "." << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("letters") << "abc" << false << qint64(0);
    QTest::newRow("minus inside") << "1-2" << false << qint64(0);
    // Just the ASCII digits count. QChar::isDigit would accept these as well.
    QTest::newRow("full-width digits") << "１２" << false << qint64(0);
    // Times 10000 this is far beyond a qint64, which ends near 9.22 × 10^18. It must be refused,
    // not wrapped into some other amount.
    QTest::newRow("too large") << "99999999999999999999" << false << qint64(0);
}

void PlatformTest::parseMoney() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, units);
    const auto value = qm::parseMoney(text);
    // Text that is no amount gives an empty optional, not 0, so a mistyped price can be told from
    // a free one. For such rows the units column is not looked at.
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(*value, units);
}

void PlatformTest::formatMoney_data() {
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("￥0.00");
    QTest::newRow("12.5") << qint64(125000) << QStringLiteral("￥12.50");
    // 236250 units are 23.625, exactly half a cent over 23.62, so it goes up to 23.63. The 236215
    // below is 23.6215 and goes down.
    QTest::newRow("rounds half up") << qint64(236250) << QStringLiteral("￥23.63");
    QTest::newRow("rounds down") << qint64(236215) << QStringLiteral("￥23.62");
    QTest::newRow("negative") << qint64(-30000) << QStringLiteral("￥-3.00");
    // -0.0001 rounds to nothing, and the minus sign has to go with it: ￥-0.00 must not appear.
    QTest::newRow("tiny negative is zero") << qint64(-1) << QStringLiteral("￥0.00");
}

void PlatformTest::formatMoney() {
    QFETCH(qint64, units);
    QFETCH(QString, text);
    QCOMPARE(qm::formatMoney(units), text);
}

// Makes data.mdb in dir, encrypted with key, holding one table with one row. The counts in the
// tests below start from that one row, so another insert here would change them all.
QString PlatformTest::makeDatabase(const QString &dir, const QString &key) {
    const QString path = dir + QStringLiteral("/data.mdb");
    auto db = FileDatabase::create(path, key);
    db->exec(QStringLiteral("create table manager (用户名 text, qx1 integer)"));
    db->exec(QStringLiteral("insert into manager values ('张三', 1)"));
    return path;
}

void PlatformTest::createRefusesExistingFile() {
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path(), QStringLiteral("k"));
    // The key is the right one, so the refusal comes from the file being there. The count
    // afterwards shows that the attempt did not empty it.
    QVERIFY_THROWS_EXCEPTION(DbError, FileDatabase::create(path, QStringLiteral("k")));
    FileDatabase db(path, QStringLiteral("k"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), 1);
}

void PlatformTest::openNeverCreatesAFile() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/data.mdb");
    // Making the object does not open the file; the error is expected from open() below.
    FileDatabase db(path, QStringLiteral("k"));
    try {
        db.open();
        QFAIL("opened a file that is not there");
    } catch (const DbError &e) {
        // Said in Chinese, with the engine's words on the second line.
        QCOMPARE(e.explained().section(u'\n', 0, 0),
                 QStringLiteral("数据库文件无法打开：文件不存在，或者当前用户没有读写它的权限。"
                                "请确认 data.mdb 在本系统的目录中，并让管理员检查文件权限。"));
        // explained() is laid out as one line for the user, then the whole engine message, which
        // may itself run over several lines.
        QCOMPARE(e.explained().section(u'\n', 1), e.message());
    }
    // SQLite creates a missing file unless told otherwise, and an empty database would then hide
    // the loss of the real one.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!db.isOpen());
}

void PlatformTest::wrongKeyAndForeignFilesFailToOpen_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("wrong key") << "key";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("text file") << "text";
    QTest::newRow("truncated") << "truncate";
    QTest::newRow("scrambled first page") << "scramble";
}

void PlatformTest::wrongKeyAndForeignFilesFailToOpen() {
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path(), QStringLiteral("right"));
    QFile file(path);
    QByteArray bytes;
    {
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
        file.close();
    }
    // For the wrong key the file stays as made and the key alone changes. In the other cases the
    // key is right and the file is rewritten.
    QString key = QStringLiteral("right");
    if (damage == QLatin1String("key")) {
        key = QStringLiteral("wrong");
    } else {
        // The empty case has no branch of its own: replaced stays empty, and opening with Truncate
        // leaves a file of no bytes.
        QByteArray replaced;
        if (damage == QLatin1String("text"))
            replaced = "this is a letter, not a database\n";
        else if (damage == QLatin1String("truncate"))
            replaced = bytes.left(100);
        else if (damage == QLatin1String("scramble")) {
            replaced = bytes;
            // XOR with a nonzero value changes each byte it touches. The later bytes keep their
            // content, and the second bound covers a file shorter than 4096.
            for (int i = 0; i < 4096 && i < replaced.size(); ++i)
                replaced[i] = char(replaced[i] ^ 0x5a);
        }
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(replaced);
        file.close();
    }
    // Taken after the damage and before the open, so the comparison at the end shows whether the
    // failed open wrote to the file.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    FileDatabase db(path, key);
    try {
        db.open();
        QFAIL("opened a file that is not our database");
    } catch (const DbError &e) {
        QVERIFY(!e.message().isEmpty());
        QCOMPARE(e.explained().section(u'\n', 1), e.message());
        // The exact wording is checked for these three kinds. The truncated and the scrambled file
        // need just a message that is not empty and the two-part layout.
        if (damage == u"key" || damage == u"empty" || damage == u"text")
            QCOMPARE(e.explained().section(u'\n', 0, 0),
                     QStringLiteral("数据库文件无法读取：它不是本系统的数据库，或者与设置文件 quenmori.ini "
                                    "中的数据库密码不符。请确认 data.mdb 和 quenmori.ini 来自同一次安装，"
                                    "或从备份恢复数据库。"));
    }
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void PlatformTest::statementOnClosedConnectionReopensIt() {
    QTemporaryDir dir;
    FileDatabase db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    QVERIFY(!db.isOpen());
    // No open() before it: the statement opens the connection itself. MANAGER also shows that
    // table names are matched without regard to case.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from MANAGER")).toInt(), 1);
    QVERIFY(db.isOpen());
    db.close();
    // Runs after close(), so the path and key kept in the object must be enough to open the file a
    // second time.
    QCOMPARE(db.scalar(QStringLiteral("select qx1 from Manager where 用户名=:user"),
                       {{QStringLiteral(":user"), QStringLiteral("张三")}})
                 .toInt(),
             1);
}

void PlatformTest::valuesAreBoundNeverPasted() {
    QTemporaryDir dir;
    FileDatabase db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    // Pasted into the statement, the quote would end the literal, the drop would run and the
    // dashes would hide the rest. The % _ and backslash would matter in a pattern.
    const QString nasty = QStringLiteral("O'Brien'); drop table manager; --%_\\");
    // The name is given without its colon here and with it below; both forms are accepted.
    db.exec(QStringLiteral("insert into manager (用户名) values (:user)"), {{QStringLiteral("user"), nasty}});
    // The first row and the new one: the table was not dropped, and the insert made one row.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), 2);
    QCOMPARE(db.scalar(QStringLiteral("select 用户名 from manager where 用户名 = :u"),
                       {{QStringLiteral(":u"), nasty}})
                 .toString(),
             nasty);
    // Joining with a null column gives null, so such rows never match a pattern.
    QVERIFY(db.scalar(QStringLiteral("select 用户名 || qx1 from manager where qx1 is null")).isNull());
}

void PlatformTest::unknownParameterIsAnError() {
    QTemporaryDir dir;
    FileDatabase db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    // The statement has no :x, so the value has nowhere to go. An error here brings a misspelt
    // name to light instead of letting the statement run without its value.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db.exec(QStringLiteral("select * from manager"), {{QStringLiteral(":x"), 1}}));
}

void PlatformTest::transactionRollsBackUnlessCommitted() {
    QTemporaryDir dir;
    FileDatabase db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    {
        // The block ends without a commit, so the destructor of tx rolls the insert back. The
        // braces matter: the count has to run after tx is gone.
        Transaction tx(db);
        db.exec(QStringLiteral("insert into manager (用户名) values ('李四')"));
    }
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), 1);
    {
        Transaction tx(db);
        db.exec(QStringLiteral("insert into manager (用户名) values ('李四')"));
        tx.commit();
    }
    // One row from makeDatabase and the committed one. The rolled-back insert left neither a row
    // nor a transaction that would stop the second from beginning.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), 2);
}

void PlatformTest::likeFoldsEveryCasedLetter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    // A QVariant and not a bool, because LIKE has a third result: null.
    QTest::addColumn<QVariant>("matches"); // null for a null result
    const QVariant yes(1), no(0), null;
    QTest::newRow("ascii letters") << QStringLiteral("Mary") << QStringLiteral("%AR%") << yes;
    // SQLite's built-in LIKE folds ASCII letters only, so this row and the next two fail without a
    // replacement for it.
    QTest::newRow("letter outside ascii") << QStringLiteral("Ünal") << QStringLiteral("ü%") << yes;
    QTest::newRow("and the other way") << QStringLiteral("ünal") << QStringLiteral("%ÜNAL") << yes;
    QTest::newRow("greek") << QStringLiteral("Ωμέγα") << QStringLiteral("ωΜ%") << yes;
    QTest::newRow("han has no case") << QStringLiteral("张三") << QStringLiteral("张_") << yes;
    QTest::newRow("one character each") << QStringLiteral("张三") << QStringLiteral("_") << no;
    // The emoji is one character but two UTF-16 units. The underscore must take it whole; matching
    // unit by unit would give no match.
    QTest::newRow("a character beyond the plane") << QStringLiteral("a😀c") << QStringLiteral("a_c") << yes;
    // Without the C++ escaping the pattern is 100\%%: a literal percent sign, then a wildcard that
    // takes 纯.
    QTest::newRow("percent taken literally") << QStringLiteral("100%纯") << QStringLiteral("100\\%%") << yes;
    QTest::newRow("escaped percent is not a wildcard")
        << QStringLiteral("100x") << QStringLiteral("100\\%") << no;
    QTest::newRow("escaped underscore") << QStringLiteral("13_5") << QStringLiteral("13\\_%") << yes;
    // The pattern reads %\\%: anything, one literal backslash, anything.
    QTest::newRow("escaped escape") << QStringLiteral("a\\b") << QStringLiteral("%\\\\%") << yes;
    // Text and pattern are the same two characters, yet there is no match: an escape with nothing
    // after it matches nothing.
    QTest::newRow("escape at the end") << QStringLiteral("a\\") << QStringLiteral("a\\") << no;
    // The first ab is followed by a, not by a hyphen. The wildcard has to give up that start and
    // try again at the third character, where ab- fits.
    QTest::newRow("retried after a false start")
        << QStringLiteral("abab-x") << QStringLiteral("%ab-%") << yes;
    QTest::newRow("empty pattern") << QStringLiteral("a") << QStringLiteral("") << no;
    // A percent sign also matches no characters at all. Empty text is a value and gives 1, unlike
    // the null in the next row.
    QTest::newRow("empty text") << QStringLiteral("") << QStringLiteral("%") << yes;
    QTest::newRow("null text") << QStringLiteral("null") << QStringLiteral("%") << null;
}

void PlatformTest::likeFoldsEveryCasedLetter() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QVariant, matches);
    QTemporaryDir dir;
    FileDatabase db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    // The row that expects null binds a null text.
    const QVariant value = matches.isNull() ? QVariant() : QVariant(text);
    // The doubled backslash is C++ escaping; the statement itself says escape '\'.
    const QVariant got = db.scalar(QStringLiteral("select :text like :pattern escape '\\'"),
                                   {{QStringLiteral(":text"), value}, {QStringLiteral(":pattern"), pattern}});
    QCOMPARE(got.isNull(), matches.isNull());
    if (!matches.isNull())
        QCOMPARE(got.toInt(), matches.toInt());
    // The two-argument form, where nothing escapes.
    if (!pattern.contains(u'\\') && !matches.isNull()) {
        // Patterns with a backslash are left out: without the escape clause it is an ordinary
        // character, so 100\% would look for a backslash in the text and the expected results
        // would no longer apply.
        QCOMPARE(db.scalar(QStringLiteral("select :text like :pattern"),
                           {{QStringLiteral(":text"), text}, {QStringLiteral(":pattern"), pattern}})
                     .toInt(),
                 matches.toInt());
    }
}

void PlatformTest::writerWaitsForAnotherHoldingTheFile_data() {
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<bool>("saved");
    // The lock is gone after about 600 ms, well inside the 3000 ms the writer may wait. In the
    // next row the writer gives up after 300 ms, long before the 2000 ms are over.
    QTest::newRow("held shorter than the wait") << 3000 << 600 << true;
    QTest::newRow("held longer than the wait") << 300 << 2000 << false;
}

void PlatformTest::writerWaitsForAnotherHoldingTheFile() {
    // Another program keeps the file locked for a while: a save waits for it
    // as long as the setting says, then gives up with a busy error.
    QFETCH(int, waitMs);
    QFETCH(int, heldMs);
    QFETCH(bool, saved);
    setBusyTimeoutMs(waitMs);
    // The timeout is shared by the whole process. The guard puts the default back even when a
    // failed check leaves the function early, so later tests are not affected.
    const auto restore = qScopeGuard([] { setBusyTimeoutMs(kDefaultBusyTimeoutMs); });
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path(), QStringLiteral("k"));
    std::atomic<bool> locked = false;
    // The second writer has a connection of its own, as another program would. Its insert takes
    // the write lock, which is held until the commit.
    std::thread other([&] {
        FileDatabase db(path, QStringLiteral("k"));
        Transaction tx(db);
        db.exec(QStringLiteral("insert into manager (用户名) values ('other')"));
        // Set after the insert, when the lock is really held. Set any earlier, the main thread
        // could write first and never have to wait.
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        tx.commit();
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FileDatabase db(path, QStringLiteral("k"));
    QElapsedTimer waited;
    waited.start();
    bool busy = false;
    try {
        db.exec(QStringLiteral("insert into manager (用户名) values ('mine')"));
    } catch (const DbError &e) {
        busy = e.isBusy();
        QVERIFY2(busy, qPrintable(e.message()));
    }
    // Measured before the join, which would add the rest of the holder's time. The least wait
    // accepted is 600 - 100 = 500 ms in the first row and 300 - 100 = 200 ms in the second; the
    // 100 allow for the holder's sleep starting before this clock.
    const qint64 elapsed = waited.elapsed();
    // The holder has to finish first: its commit belongs in the count below, and the thread uses
    // local variables of this function.
    other.join();
    QCOMPARE(!busy, saved);
    // It waited rather than failing at once.
    QVERIFY(elapsed >= std::min(waitMs, heldMs) - 100);
    // One row from makeDatabase and one from the other writer make 2; the row of this thread makes
    // 3 if it was saved.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), saved ? 3 : 2);
}

// A library the program loads when first needed: a missing one is told with
// its name and package and gives no function; a present one gives the
// functions named up front and any other it has.
void PlatformTest::librariesLoadWhenFirstAsked() {
    // A library that cannot be loaded does not throw here; it is reported through problem(), and
    // function() returns null.
    LibraryOnDemand missing("libquenmori-none.so.9", {"none_open"});
    QVERIFY(missing.problem().contains(QStringLiteral("libquenmori-none.so.9")));
    QCOMPARE(missing.function("none_open"), nullptr);
    const QString text = missing.missingText("libquenmori-none9");
    // The Windows build brings its libraries along: reinstalling it is the cure.
    const QString cure = test::runsOnWindows() ? QStringLiteral("请重新安装本程序。")
                                               : QStringLiteral("请安装 libquenmori-none9。");
    QVERIFY2(text.startsWith(QStringLiteral("找不到 libquenmori-none.so.9，") + cure), qPrintable(text));

    LibraryOnDemand zlib(test::runsOnWindows() ? "zlib1.dll" : "libz.so.1", {"zlibVersion"});
    QCOMPARE(zlib.problem(), QString());
    // function() gives an untyped address, so the cast has to match zlib's own declaration: no
    // arguments, a C string back. The compiler cannot check this.
    const auto version = reinterpret_cast<const char *(*)()>(zlib.function("zlibVersion"));
    QVERIFY(version);
    QVERIFY(QByteArray(version()).startsWith("1."));
    // Not among the names given to the constructor, so it is looked up when asked for. A name the
    // library lacks gives null, not an error.
    QVERIFY(zlib.function("adler32"));
    QCOMPARE(zlib.function("no_such_function"), nullptr);
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
