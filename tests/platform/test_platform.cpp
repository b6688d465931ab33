// The database layer and exact money.
#include "platform/database.h"
#include "platform/money.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qm;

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
    void writerWaitsForAnotherHoldingTheFile();

  private:
    QString makeDatabase(const QString &dir, const QString &key);
};

void PlatformTest::parseMoney_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("units");
    QTest::newRow("whole") << "38" << true << qint64(380000);
    QTest::newRow("one decimal") << "12.5" << true << qint64(125000);
    QTest::newRow("four decimals") << "23.6215" << true << qint64(236215);
    QTest::newRow("fifth decimal rounds up") << "0.00005" << true << qint64(1);
    QTest::newRow("fifth decimal rounds down") << "0.00004" << true << qint64(0);
    QTest::newRow("negative") << "-3" << true << qint64(-30000);
    QTest::newRow("leading point") << ".5" << true << qint64(5000);
    QTest::newRow("trailing point") << "7." << true << qint64(70000);
    QTest::newRow("blanks around") << "  8  " << true << qint64(80000);
    QTest::newRow("zero") << "0" << true << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    QTest::newRow("minus alone") << "-" << false << qint64(0);
    QTest::newRow("point alone") << "." << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("letters") << "abc" << false << qint64(0);
    QTest::newRow("minus inside") << "1-2" << false << qint64(0);
    QTest::newRow("full-width digits") << "１２" << false << qint64(0);
    QTest::newRow("too large") << "99999999999999999999" << false << qint64(0);
}

void PlatformTest::parseMoney() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, units);
    const auto value = qm::parseMoney(text);
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(*value, units);
}

void PlatformTest::formatMoney_data() {
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("￥0.00");
    QTest::newRow("12.5") << qint64(125000) << QStringLiteral("￥12.50");
    QTest::newRow("rounds half up") << qint64(236250) << QStringLiteral("￥23.63");
    QTest::newRow("rounds down") << qint64(236215) << QStringLiteral("￥23.62");
    QTest::newRow("negative") << qint64(-30000) << QStringLiteral("￥-3.00");
    QTest::newRow("tiny negative is zero") << qint64(-1) << QStringLiteral("￥0.00");
}

void PlatformTest::formatMoney() {
    QFETCH(qint64, units);
    QFETCH(QString, text);
    QCOMPARE(qm::formatMoney(units), text);
}

QString PlatformTest::makeDatabase(const QString &dir, const QString &key) {
    const QString path = dir + QStringLiteral("/data.mdb");
    auto db = Database::create(path, key);
    db->exec(QStringLiteral("create table manager (用户名 text, qx1 integer)"));
    db->exec(QStringLiteral("insert into manager values ('张三', 1)"));
    return path;
}

void PlatformTest::createRefusesExistingFile() {
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path(), QStringLiteral("k"));
    QVERIFY_THROWS_EXCEPTION(DbError, Database::create(path, QStringLiteral("k")));
    Database db(path, QStringLiteral("k"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), 1);
}

void PlatformTest::openNeverCreatesAFile() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/data.mdb");
    Database db(path, QStringLiteral("k"));
    try {
        db.open();
        QFAIL("opened a file that is not there");
    } catch (const DbError &e) {
        // Said in Chinese, with the engine's words on the second line.
        QCOMPARE(e.explained().section(u'\n', 0, 0),
                 QStringLiteral("数据库文件无法打开：文件不存在，或者当前用户没有读写它的权限。"
                                "请确认 data.mdb 在本系统的目录中，并让管理员检查文件权限。"));
        QCOMPARE(e.explained().section(u'\n', 1), e.message());
    }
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
    QString key = QStringLiteral("right");
    if (damage == QLatin1String("key")) {
        key = QStringLiteral("wrong");
    } else {
        QByteArray replaced;
        if (damage == QLatin1String("text"))
            replaced = "this is a letter, not a database\n";
        else if (damage == QLatin1String("truncate"))
            replaced = bytes.left(100);
        else if (damage == QLatin1String("scramble")) {
            replaced = bytes;
            for (int i = 0; i < 4096 && i < replaced.size(); ++i)
                replaced[i] = char(replaced[i] ^ 0x5a);
        }
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(replaced);
        file.close();
    }
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    Database db(path, key);
    try {
        db.open();
        QFAIL("opened a file that is not our database");
    } catch (const DbError &e) {
        QVERIFY(!e.message().isEmpty());
        QCOMPARE(e.explained().section(u'\n', 1), e.message());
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
    Database db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    QVERIFY(!db.isOpen());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from MANAGER")).toInt(), 1);
    QVERIFY(db.isOpen());
    db.close();
    QCOMPARE(db.scalar(QStringLiteral("select qx1 from Manager where 用户名=:user"),
                       {{QStringLiteral(":user"), QStringLiteral("张三")}})
                 .toInt(),
             1);
}

void PlatformTest::valuesAreBoundNeverPasted() {
    QTemporaryDir dir;
    Database db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    const QString nasty = QStringLiteral("O'Brien'); drop table manager; --%_\\");
    db.exec(QStringLiteral("insert into manager (用户名) values (:user)"), {{QStringLiteral("user"), nasty}});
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
    Database db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db.exec(QStringLiteral("select * from manager"), {{QStringLiteral(":x"), 1}}));
}

void PlatformTest::transactionRollsBackUnlessCommitted() {
    QTemporaryDir dir;
    Database db(makeDatabase(dir.path(), QStringLiteral("k")), QStringLiteral("k"));
    {
        Transaction tx(db);
        db.exec(QStringLiteral("insert into manager (用户名) values ('李四')"));
    }
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), 1);
    {
        Transaction tx(db);
        db.exec(QStringLiteral("insert into manager (用户名) values ('李四')"));
        tx.commit();
    }
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), 2);
}

void PlatformTest::writerWaitsForAnotherHoldingTheFile() {
    // Another program keeps the file locked for longer than the old five
    // seconds; a save waits for it instead of failing.
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path(), QStringLiteral("k"));
    std::atomic<bool> locked = false;
    std::thread other([&] {
        Database db(path, QStringLiteral("k"));
        Transaction tx(db);
        db.exec(QStringLiteral("insert into manager (用户名) values ('other')"));
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(6000));
        tx.commit();
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Database db(path, QStringLiteral("k"));
    QElapsedTimer waited;
    waited.start();
    bool saved = false;
    try {
        db.exec(QStringLiteral("insert into manager (用户名) values ('mine')"));
        saved = true;
    } catch (const DbError &e) {
        qWarning("%s", qPrintable(e.message()));
    }
    other.join();
    QVERIFY(saved);
    QVERIFY(waited.elapsed() >= 5000);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from manager")).toInt(), 3);
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
