// The companion's export of the records, as a bookkeeping script runs it.
#include "platform/db/database.h"
#include "store/prescriptions.h"
#include "support/fixtures.h"
#include "support/test_database.h"
#include "support/xlsx_sheet.h"

#include <QProcess>
#include <QtTest>

using namespace qm;
using namespace qm::test;

// Runs export-records on three stored prescriptions and checks the exit code, the printed totals
// and the workbook. The one test goes on with the same database and output path throughout: first
// a month, then all records over the same file, then targets that cannot be written, and last a
// date that does not exist. The order matters, because the second export has to replace the first
// workbook.
class AdminExportTest : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 if the program does not start or finish in time, which matches none of the
        // expected codes.
        int code = -1;
        QByteArray out, err;
    };
    // QUENMORI_HOME points the program at the test's folder; the rest of the environment is passed
    // on as it is.
    Run run(const QString &home, const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENMORI_HOME"), home);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QM_ADMIN_PATH), QStringList{QStringLiteral("export-records")} + args);
        Run r;
        if (p.waitForFinished(60000)) {
            r.code = p.exitCode();
            r.out = p.readAllStandardOutput();
            r.err = p.readAllStandardError();
        }
        return r;
    }

  private slots:
    void writesTheWorkbookAndPrintsTheTotals() {
        // The workbook holds patients' rows: for the clinic's account alone.
        ScopedUmask everyoneReads(022);
        TestDatabase t;
        // Fees are whole numbers of a ten-thousandth of a yuan: 125000 is 12.50, and the negative
        // one takes 3.00 off.
        for (auto [name, date, fee] : {std::tuple{"张三", "2024-03-01", 125000LL},
                                       {"李四", "2024-03-05", -30000LL},
                                       {"王五", "2024-04-01", 236215LL}}) {
            PrescriptionRow r;
            r.name = QString::fromUtf8(name);
            r.date = QString::fromUtf8(date);
            r.fee = fee;
            insertPrescription(t.db(), r);
        }
        const QString out = t.dir() + QStringLiteral("/march.xlsx");
        Run r = run(t.dir(), {out, QStringLiteral("--from"), QStringLiteral("2024-03-01"),
                              QStringLiteral("--to"), QStringLiteral("2024-03-31")});
        QCOMPARE(r.code, 0);
        // 125000 - 30000 = 95000, printed as 9.50. The April row is out of range, and the row of 1
        // March shows that the --from day counts.
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8("处方记录：2 条\n业务金额：￥9.50\n"));
        // Under the umask set above a file made in the usual way would be readable by everyone, so
        // 0600 has to come from the program itself.
        QCOMPARE(fileMode(out), 0600);
        const XlsxBook book = readXlsx(out);
        QCOMPARE(book.sheets.size(), 1);
        QCOMPARE(book.sheets[0].cells[QStringLiteral("A1")].value, QString::fromUtf8("Quenmori导出记录"));
        // The records start in row 4, so the second one is in row 5 and A6 must be missing. Its
        // fee of -30000 stands in the cell as -3.
        QCOMPARE(book.sheets[0].cells[QStringLiteral("A5")].value, QString::fromUtf8("李四"));
        QCOMPARE(book.sheets[0].cells[QStringLiteral("L5")].value, QStringLiteral("-3"));
        QVERIFY(!book.sheets[0].cells.contains(QStringLiteral("A6")));

        // No range takes all three rows: 95000 + 236215 = 331215, that is 33.1215, printed as
        // 33.12. A6 now has to be there, which shows that the earlier workbook was replaced.
        r = run(t.dir(), {out});
        QCOMPARE(r.code, 0);
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8("处方记录：3 条\n业务金额：￥33.12\n"));
        QVERIFY(readXlsx(out).sheets[0].cells.contains(QStringLiteral("A6")));

        // A folder that does not exist, one that takes no file: one line
        // with the path and the reason, no figures, no file.
        const QString locked = t.dir() + QStringLiteral("/locked");
        QVERIFY(QDir().mkpath(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Asked of the system rather than assumed, since the permissions just set do not hold back
        // the superuser.
        const bool enforced = !QFileInfo(locked).isWritable();
        const QList<QPair<QString, QString>> failures = {
            {t.dir() + QStringLiteral("/none/x.xlsx"), QStringLiteral("文件夹不存在")},
            {locked + QStringLiteral("/x.xlsx"), QStringLiteral("没有写入权限")}};
        for (const auto &[target, reason] : failures) {
            if (target.startsWith(locked) && !enforced)
                continue; // the superuser writes anywhere
            r = run(t.dir(), {target});
            QCOMPARE(r.code, 1);
            QVERIFY(r.out.isEmpty());
            const QString err = QString::fromUtf8(r.err);
            // Exactly one newline means the path and the reason share one line.
            QCOMPARE(err.count(QLatin1Char('\n')), 1);
            QVERIFY2(err.contains(QStringLiteral("路径不存在或者文件不可写！")) &&
                         err.contains(QDir::toNativeSeparators(target)) && err.contains(reason),
                     r.err.constData());
            QVERIFY(!QFileInfo::exists(target));
        }
        // Month 13 is an error in the command line and gives 2, unlike the 1 of a target that
        // cannot be written.
        QCOMPARE(run(t.dir(), {out, QStringLiteral("--from"), QStringLiteral("2024-13-01"),
                               QStringLiteral("--to"), QStringLiteral("2024-03-31")})
                     .code,
                 2);
    }
};

QTEST_GUILESS_MAIN(AdminExportTest)
#include "test_companion_export.moc"
