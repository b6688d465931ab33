// The companion's caution check of a list of slips and review of the stored ones.
#include "store/caution_rules.h"
#include "store/prescriptions.h"
#include "support/companion_run.h"
#include "support/test_database.h"
#include "support/xlsx_sheet.h"

#include <QFile>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Runs the companion's two caution commands and compares what they print. The check command reads
// slips from a tab-separated file, while review goes through the stored prescriptions of a date
// range and also writes a workbook. Each test prepares its own folder, runs the program once and
// compares standard output as a whole, so a missing, extra or reordered line fails.
QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Returns the path so that a call can stand where the path is needed. The file is closed on
// return, so the program started next sees all its bytes; a failed or short write ends the test
// program.
QString writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The fixed fields are equal in every row, so the two visits of 张三 differ only in date, history
// and prescription, and other patients differ from him by name.
PrescriptionRow visit(const char *name, const char *date, const char *history, const char *rp) {
    PrescriptionRow row;
    row.name = u(name);
    row.sex = u("男");
    row.age = u("40");
    row.tel = u("13800000000");
    row.date = u(date);
    row.time = u("09:00:00");
    row.diagnosis = u("咳嗽");
    row.history = u(history);
    row.prescription = u(rp);
    row.doctor = u("李医生");
    return row;
}

} // namespace

class AdminCautionsTest : public QObject {
    Q_OBJECT

  private slots:
    void checksEachLineAgainstTheClinicsRules() {
        TestDatabase t;
        CautionRuleRow own;
        // A rule with one drug and no partner; its line in the output therefore ends in an empty
        // field.
        own.kind = caution_kind::Custom;
        own.drugA = u("关木通");
        insertCautionRule(t.db(), own);
        // The columns are id, prescription, allergies, sex, age and diagnosis. The doubled
        // backslash puts a backslash and an n in the file, since a real line break would end the
        // slip. The blank third line must be passed over.
        const QString input = writeFile(t.dir() + u("/slips.tsv"),
                                        u("a\t甘草6g\\n海藻10g\t\t男\t40\t瘿病\n"
                                          "b\t金银花15g\t\t男\t40\t感冒\n"
                                          "\n"
                                          "c\t关木通3g\\n阿莫西林胶囊 0.5g\t对青霉素类过敏\t女\t60\t淋证\n")
                                            .toUtf8());
        const CompanionRun r =
            runCompanion(QStringLiteral(QM_ADMIN_PATH), t.dir(), {u("cautions"), u("check"), input});
        QCOMPARE(r.status, 0);
        // Slip b raises nothing and has no line. Slip c has two, one from the clinic's own rule
        // and one from the allergy, where the capsule is matched to the class 青霉素类.
        QCOMPARE(QString::fromUtf8(r.out), u("a\t十八反\t甘草\t海藻\n"
                                             "c\t自定义\t关木通\t\n"
                                             "c\t过敏\t阿莫西林\t青霉素类\n"));
    }

    void badInputNamesItsLine_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("said");
        QTest::newRow("too few columns")
            << u("a\t甘草\t\t男\t40\t\nb\t甘草\t男\n").toUtf8() << u("第 2 行应有 6 列");
        // The byte b8 cannot begin a UTF-8 character. The line has six columns, so only its
        // encoding is wrong.
        QTest::newRow("not UTF-8") << QByteArray("a\t\xb8\xca\xb2\xdd\t\t\t\t\n") << u("第 1 行不是 UTF-8");
        QTest::newRow("no id") << u("\t甘草\t\t男\t40\t\n").toUtf8() << u("第 1 行没有编号");
    }
    void badInputNamesItsLine() {
        QFETCH(QByteArray, input);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(u("in.tsv")), input);
        const CompanionRun r = runCompanion(QStringLiteral(QM_ADMIN_PATH), dir.path(),
                                            {u("cautions"), u("check"), path, u("--defaults")});
        QVERIFY(r.status != 0);
        // Nothing may reach standard output, or a script could take a partial result for a whole
        // one.
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(QString::fromLocal8Bit(r.err).contains(said), r.err.constData());
    }

    void reviewsTheStoredPrescriptionsOfARange() {
        TestDatabase t;
        // An allergy written on an earlier visit counts on the later one.
        insertPrescription(t.db(), visit("张三", "2024-01-05", "青霉素过敏", "金银花15g"));
        // The key is kept because the review prints it. The allergy stands only on the January
        // visit, outside the range asked for.
        const qint64 later = insertPrescription(t.db(), visit("张三", "2024-02-01", "", "阿莫西林胶囊 0.5g"));
        insertPrescription(t.db(), visit("李四", "2024-02-02", "", "甘草6g 甘遂1g"));
        // The same pair of drugs as slip a above, but dated after the range, so it must not be
        // reported.
        insertPrescription(t.db(), visit("王五", "2024-03-09", "", "甘草6g 海藻10g"));
        const QString out = t.dir() + u("/review.xlsx");
        const CompanionRun r = runCompanion(QStringLiteral(QM_ADMIN_PATH), t.dir(),
                                            {u("cautions"), u("review"), u("--from"), u("2024-02-01"),
                                             u("--to"), u("2024-02-29"), u("--xlsx"), out});
        QCOMPARE(r.status, 0);
        QCOMPARE(QString::fromUtf8(r.out),
                 QString::number(later) + u("\t2024-02-01\t张三\t过敏\t阿莫西林\t青霉素\n") +
                     QString::number(later + 1) + u("\t2024-02-02\t李四\t十八反\t甘草\t甘遂\n"));
        QVERIFY2(QString::fromLocal8Bit(r.err).contains(u("共有 2 张处方有用药提醒")), r.err.constData());
        const XlsxBook book = readXlsx(out);
        // Cautions start in row 4 of the sheet, with the columns in printed order: C is the
        // patient's name and F the second drug or the allergy.
        QCOMPARE(book.sheets[0].cells.value(u("C4")).value, u("张三"));
        QCOMPARE(book.sheets[0].cells.value(u("F5")).value, u("甘遂"));
    }
};

QTEST_GUILESS_MAIN(AdminCautionsTest)
#include "test_companion_cautions.moc"
