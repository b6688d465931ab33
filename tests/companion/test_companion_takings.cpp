// The companion's takings, as a bookkeeping script runs it.
#include "support/test_database.h"
#include "support/xlsx_sheet.h"
#include "takings_fixture.h"

#include <QProcess>
#include <QtTest>

using namespace qm;
using namespace qm::test;

// Runs the companion's takings command as a process of its own and checks what a script gets from
// it: exit code, standard output and standard error. Each test makes its own folder and passes it
// to run(), which hands it on in QUENMORI_HOME and returns the results as a Run. A report ends
// with code 0, a call that cannot be understood with 2, and a folder without a database with 1.
class AdminTakingsTest : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 when the program did not start or finish, so it matches none of the codes the
        // tests expect.
        int code = -1;
        QString out;
        QByteArray err;
    };
    Run run(const QString &home, const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the system environment, so the child still finds its libraries; a
        // QUENMORI_HOME already set there is replaced.
        env.insert(QStringLiteral("QUENMORI_HOME"), home);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QM_ADMIN_PATH), QStringList{QStringLiteral("takings")} + args);
        Run r;
        // False after 60 seconds or when the program could not start; out and err then stay empty.
        if (p.waitForFinished(60000)) {
            r.code = p.exitCode();
            r.out = QString::fromUtf8(p.readAllStandardOutput());
            r.err = p.readAllStandardError();
        }
        return r;
    }
    static QString u(const char *text) { return QString::fromUtf8(text); }

  private slots:
    void monthsAcrossANewYearWithTheirWorkbook() {
        TestDatabase t;
        addTakingsFixture(t.db());
        const QString out = t.dir() + u("/takings.xlsx");
        const Run r = run(t.dir(), {u("--by"), u("month"), u("--from"), u("2023-12-01"), u("--to"),
                                    u("2024-03-31"), u("--xlsx"), out});
        QCOMPARE(r.code, 0);
        // March is within the range but has no line. The total adds the lines above: 4 + 4 + 2 =
        // 10 and 39.50 + 123466.77 + 100000005.00 = 100123511.27.
        QCOMPARE(r.out, u("2023-12\t4\t39.50\n"
                          "2024-01\t4\t123466.77\n"
                          "2024-02\t2\t100000005.00\n"
                          "合计\t10\t100123511.27\n"));
        const XlsxBook book = readXlsx(out);
        QCOMPARE(book.sheets.size(), 1);
        const XlsxSheet &sheet = book.sheets[0];
        QCOMPARE(sheet.cells.value(u("A1")).value, u("业务统计（按月，2023-12-01 至 2024-03-31）"));
        QCOMPARE(sheet.cells.value(u("A4")).value, u("2023-12"));
        QCOMPARE(sheet.cells.value(u("H3")).value, u("去年同期处方数"));
        QCOMPARE(sheet.cells.value(u("A7")).value, u("合计"));
    }

    // Every row, a doctor's name with quotes and blanks as stored, rows
    // without a doctor first.
    void doctorsOfEveryRow() {
        TestDatabase t;
        addTakingsFixture(t.db());
        const Run r = run(t.dir(), {u("--by"), u("doctor")});
        QCOMPARE(r.code, 0);
        // Here u'\n' is a UTF-16 character literal, not a call of u().
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], u("(none)\t1\t123456.78"));
        QCOMPARE(lines[1], u("Dr 'O' Neil\t1\t10.00"));
        QCOMPARE(lines[2], u("LI\t1\t-9.00"));
        // Without a range 15 rows count instead of the 10 above, and the sum is 9.00 higher.
        QCOMPARE(lines.last(), u("合计\t15\t100123520.27"));
    }

    void callsItCannotTake_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no grouping") << QStringList{};
        QTest::newRow("unknown grouping") << QStringList{u("--by"), u("week")};
        QTest::newRow("from without to") << QStringList{u("--by"), u("day"), u("--from"), u("2024-01-01")};
        // Well formed, but February has no 30th day.
        QTest::newRow("not a date") << QStringList{u("--by"),       u("day"),  u("--from"),
                                                   u("2024-02-30"), u("--to"), u("2024-03-01")};
        QTest::newRow("reversed") << QStringList{u("--by"),       u("day"),  u("--from"),
                                                 u("2024-03-01"), u("--to"), u("2024-01-01")};
        QTest::newRow("unknown option") << QStringList{u("--by"), u("day"), u("--csv"), u("x")};
        QTest::newRow("option without value") << QStringList{u("--by"), u("day"), u("--xlsx")};
    }
    void callsItCannotTake() {
        QFETCH(QStringList, args);
        TestDatabase t;
        const Run r = run(t.dir(), args);
        QCOMPARE(r.code, 2);
        // A script reading the output must not take an error for figures, so the reason goes to
        // standard error alone.
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }

    void noDatabase() {
        QTemporaryDir empty;
        // The arguments are valid, so only the empty folder can cause the failure.
        const Run r = run(empty.path(), {u("--by"), u("day")});
        QCOMPARE(r.code, 1);
        QVERIFY(QString::fromUtf8(r.err).contains(QStringLiteral("找不到数据库文件")));
    }
};

QTEST_MAIN(AdminTakingsTest)
#include "test_companion_takings.moc"
