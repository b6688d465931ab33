// The companion's import as a script runs it.
#include "platform/db/database.h"
#include "support/test_database.h"

#include <QProcess>
#include <QtTest>

using namespace qm;
using namespace qm::test;

// Runs the import command on fixture workbooks and checks its exit code, its counts and the rows
// that end up in the database. Each test starts from a fresh TestDatabase and reaches the program
// only through run. Within importsCountsAndSkips the calls build on one another, as each count
// depends on what the calls before it stored.
class AdminImportTest : public QObject {
    Q_OBJECT

  private slots:
    void importsCountsAndSkips();
    void failureImportsNothing();
    void dryRunLeavesTheFileAsItIs_data();
    void dryRunLeavesTheFileAsItIs();

  private:
    int run(const QString &home, const QStringList &args, QByteArray *out = nullptr);
};

// Joins standard output and standard error, so a test that compares the whole text also requires
// that no warning was printed. Returns -1, and leaves out alone, if the program does not finish
// within a minute.
int AdminImportTest::run(const QString &home, const QStringList &args, QByteArray *out) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_ADMIN_PATH), QStringList{QStringLiteral("import")} + args);
    if (!p.waitForFinished(60000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitCode();
}

void AdminImportTest::importsCountsAndSkips() {
    TestDatabase t;
    const QString file = fixturePath(QStringLiteral("prescriptions-import.xls"));
    const QStringList args = {QStringLiteral("prescriptions"), file};
    QByteArray out;
    // The dry run says what could be imported. The real run after it still imports all 8 rows, so
    // the dry run cannot have stored them.
    QCOMPARE(run(t.dir(), args + QStringList{QStringLiteral("--dry-run")}, &out), 0);
    QCOMPARE(out, QByteArray("读取 8 行\n可导入 8 行\n跳过 0 行\n"));
    QCOMPARE(run(t.dir(), args, &out), 0);
    QCOMPARE(out, QByteArray("读取 8 行\n导入 8 行\n跳过 0 行\n"));
    // The same file again: all 8 rows are already stored and are skipped.
    QCOMPARE(run(t.dir(), args, &out), 0);
    QCOMPARE(out, QByteArray("读取 8 行\n导入 0 行\n跳过 8 行\n"));
    // With --all the rows go in although they are there already, which makes 8 + 8 = 16 in the
    // table.
    QCOMPARE(run(t.dir(), args + QStringList{QStringLiteral("--all")}, &out), 0);
    QCOMPARE(out, QByteArray("读取 8 行\n导入 8 行\n跳过 0 行\n"));
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from cfb")).toInt(), 16);
}

void AdminImportTest::failureImportsNothing() {
    TestDatabase t;
    QByteArray out;
    QCOMPARE(run(t.dir(),
                 {QStringLiteral("prescriptions"), fixturePath(QStringLiteral("prescriptions-badfee.xls"))},
                 &out),
             1);
    // The message has to quote the value that could not be read, so that the user can find it in
    // the workbook.
    QVERIFY2(out.contains("没有导入任何行") && out.contains("abc"), out.constData());
    // A kind of import the command does not know is a usage error, 2, while a bad row gives 1.
    QCOMPARE(run(t.dir(), {QStringLiteral("medicines"), QStringLiteral("x.xls")}), 2);
    // No row of the workbook may stay behind, not even one that could be read.
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from cfb")).toInt(), 0);
}

void AdminImportTest::dryRunLeavesTheFileAsItIs_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("file");
    QTest::newRow("prescriptions") << QStringLiteral("prescriptions")
                                   << QStringLiteral("prescriptions-import.xls");
    QTest::newRow("drugs") << QStringLiteral("drugs") << QStringLiteral("drugs-import.xls");
}

// A file made before the look-up indexes existed: a dry run only reads it.
void AdminImportTest::dryRunLeavesTheFileAsItIs() {
    if (testsRunOnServer())
        QSKIP("a fault of the database file's engine");
    QFETCH(QString, mode);
    QFETCH(QString, file);
    TestDatabase t;
    // Without these indexes the file is like an old one, and a program that added them on opening
    // would change its bytes.
    t.db().exec(QStringLiteral("DROP INDEX IF EXISTS cfb_visit"));
    t.db().exec(QStringLiteral("DROP INDEX IF EXISTS ypb_name"));
    // Closed before the bytes are read, so that the test's own connection has nothing left to
    // write and cannot cause a difference.
    t.db().close();
    QFile data(t.path());
    QVERIFY(data.open(QIODevice::ReadOnly));
    const QByteArray before = data.readAll();
    data.close();

    QByteArray out;
    QCOMPARE(run(t.dir(), {mode, fixturePath(file), QStringLiteral("--dry-run")}, &out), 0);

    QVERIFY(data.open(QIODevice::ReadOnly));
    // Compared byte for byte, because a count of rows would not show an added index.
    QVERIFY2(data.readAll() == before, out.constData());
}

QTEST_GUILESS_MAIN(AdminImportTest)
#include "test_companion_import.moc"
