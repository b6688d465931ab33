// The program's own messages, captions and hints, each against the literal
// text clinic staff see, so that a slip in a Chinese character fails here.
#include "app/data_module.h"
#include "app/permission_check.h"
#include "desk/print_command.h"
#include "desk/slip_saver.h"
#include "printing/prescription_report.h"
#include "records/record_export.h"
#include "records/record_list.h"
#include "store/edit_mode.h"
#include "store/permission.h"
#include "tables/drug_rules.h"
#include "tables/formula_rules.h"
#include "tables/term_kinds.h"

#include <QtTest>

using namespace qm;

// Compares wording returned by the program's text functions and term table with literals typed
// here, so a changed character, space or punctuation mark fails a test. Most texts go through a Qt
// data table: texts_data() calls the functions and stores pairs, then texts() runs once per stored
// row. The permission captions are compared in a plain loop instead, because their order matters
// too.
class MessageTextsTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test finds this by its name, the test's name plus _data, so the two must be renamed
    // together.
    void texts_data();
    void texts();
    void permissionCaptions();
};

// The functions under test are called here, while the table is built; texts() sees only the
// finished strings. Row names appear in failure output and can select a single row on the command
// line, so keep them distinct.
void MessageTextsTest::texts_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    // The expected literals are decoded as UTF-8, so the file must be saved and compiled with that
    // encoding for the Chinese text to match.
    auto row = [](const char *name, const QString &shown, const char *expected) {
        QTest::newRow(name) << shown << QString::fromUtf8(expected);
    };
    // Saving and printing a prescription.
    row("save: patient", missingPatientText(), "请检查姓名、性别、年龄、就诊日期、诊断等项，不能有空值。 ！");
    row("save: prescription", missingPrescriptionText(), "请检查顾客用药情况，处方内容不能为空");
    row("save: fee", missingFeeText(), "请进行划价 ！");
    row("save: doctor", missingDoctorText(), "请输入门诊医师 ！");
    row("save: fee no number", badFeeNumberText(), "划价内容不是有效的数字，请重新输入 ！");
    row("print: slip closed", slipClosedText(), "请单击<新建>按钮，打开处方笺再进行打印！");
    row("print: incomplete", incompleteSlipText(),
        "请将姓名、性别、年龄、诊断、处方内容及划价内容输入完整，再进行打印！");
    row("print: no template", missingTemplateText(), "打印模板文件<xycf.rmf>不存在，请联系软件作者！");
    // The rejected input is quoted back unchanged, unit included, so staff can see what they
    // typed.
    row("print: fee", badFeeText(QStringLiteral("12元")), "划价内容“12元”不是有效的金额，请改正后再打印！");
    // Start-up and permissions.
    row("open failure", openFailureText(),
        "数据库文件打开出错，库文件名为 data.mdb，请确认数据库文件和本系统在同一个目录下。");
    row("refusal", refusalText(Permission::DeleteRecord),
        "你没有进行此操作的权限,权限标识17,请与管理员联系 ！");
    // A one-figure number is padded to two digits: FormulaTable shows as 07, where DeleteRecord
    // above needs no padding.
    row("refusal, one figure", refusalText(Permission::FormulaTable),
        "你没有进行此操作的权限,权限标识07,请与管理员联系 ！");
    // Records browser.
    row("record count", recordCountText(3), " 列表中共有:3 条处方记录");
    // The amount is passed as an integer in ten-thousandths of a yuan: 125000 / 10000 = 12.5,
    // shown with two decimals as 12.50.
    row("record amount", recordAmountText(125000), " 业务金额:￥12.50");
    row("slip title default", recordSlipTitle(QString()), "XX诊所处方打印笺");
    // Editors.
    row("edited row gone", editedRowGoneText(), "正在修改的记录已被删除，未保存任何内容。");
    // The expected text has two carriage returns, a full-width space between the fields and two
    // trailing spaces; an editor that trims or normalises whitespace would break the match.
    row("drug delete", drugDeleteQuestion(QStringLiteral("阿莫西林"), QStringLiteral("0.25g")),
        "确实要删除本条药品记录吗？\r\r药品名称：阿莫西林　药品规格：0.25g  ");
    row("formula delete", formulaDeleteQuestion(QStringLiteral("银翘散")),
        "确实要删除本条验方记录吗？\r\r验方名称：银翘散");
    // The five term editors, as their table gives them.
    const char *const kinds[][12] = {
        {"10", "显示所有诊断内容", "修改当前选中诊断", "删除当前选中诊断", "保存当前诊断内容",
         "退出当前诊断维护窗口", "请输入诊断名称 ！", "请输入诊断拼音 ！",
         "确实要删除本条诊断记录吗？\r\r名称：", "诊断:", "拼音:", "诊断"},
        {"20", "显示所有地址", "修改当前选中地址", "删除当前选中地址", "保存当前地址", "",
         "请输入地址名称 ！", "请输入地址拼音 ！", "确实要删除本条地址记录吗？\r\r名称：",
         "住址:", "拼音:", "住址"},
        {"30", "显示所有临床症状", "修改当前选中临床症状", "删除当前选中临床症状", "保存当前临床症状",
         "退出当前临床症状维护窗口", "请输入临床症状名称 ！", "请输入临床症状拼音 ！", nullptr,
         "症状:", "拼音:", "临床症状"},
        {"40", "显示所有医嘱内容", "修改当前医嘱内容", "删除当前选中医嘱内容", "保存当前医嘱内容",
         "退出医嘱维护窗口", nullptr, nullptr, nullptr, "医嘱:", "拼音:", "医嘱内容"},
        {"50", "显示所有既往史", "修改当前选中既往史", "删除当前选中既往史", "保存当前既往史",
         "退出当前既往史维护窗口", "请输入既往史内容 ！", "请输入既往史拼音 ！", nullptr, "既往史", "拼音",
         "既往史"},
    };
    for (const auto &k : kinds) {
        const TermKind *kind = termKindOf(QString::fromLatin1(k[0]));
        // This order must match both the columns of kinds after the code and the names in what,
        // since one index reads all three.
        const QString texts[] = {kind->refreshHint, kind->editHint,       kind->deleteHint,
                                 kind->saveHint,    kind->exitHint,       kind->emptyPhrase,
                                 kind->emptyPinyin, kind->deleteQuestion, kind->phraseLabel,
                                 kind->pinyinLabel, kind->columnTitle};
        const char *const what[] = {"refresh hint", "edit hint",    "delete hint",  "save hint",
                                    "exit hint",    "empty phrase", "empty pinyin", "delete question",
                                    "phrase label", "pinyin label", "column title"};
        // Column 0 of k holds the kind's code, hence the i + 1. At i = 5, kind 10 compares
        // emptyPhrase with k[6] in the row "term 10 empty phrase".
        for (int i = 0; i < 11; ++i) {
            // Only a null pointer skips a text; an empty literal would still add a row.
            if (!k[i + 1])
                continue; // the implementer's own wording, pinned by the editors' tests
            QTest::newRow(
                qPrintable(QStringLiteral("term %1 %2").arg(QLatin1String(k[0]), QLatin1String(what[i]))))
                << texts[i] << QString::fromUtf8(k[i + 1]);
        }
    }
}

void MessageTextsTest::texts() {
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    // A mismatch fails just the current row, and the remaining rows still run.
    QCOMPARE(shown, expected);
}

// Pins the captions and the order of allPermissions() together: the first permission must give 01,
// the next 02, and so on. Caption 21 has no space after its number, unlike the others, and is
// compared that way.
void MessageTextsTest::permissionCaptions() {
    const char *const captions[] = {"01 新建",
                                    "02 保存",
                                    "03 打印",
                                    "04 处方管理",
                                    "05 药品表",
                                    "06 住址表",
                                    "07 验方表",
                                    "08 诊断表",
                                    "09 医嘱表",
                                    "10 既往史表",
                                    "11 临床症状表",
                                    "12 基本设置",
                                    "13 管理员设置",
                                    "14 数据库备份",
                                    "15 数据库恢复",
                                    "16 数据库压缩",
                                    "17 处方管理/删除",
                                    "18 处方管理/清空",
                                    "19 处方管理/打印",
                                    "20 处方管理/导出",
                                    "21处方管理/保存回访",
                                    "22 药品表维护/修改",
                                    "23 药品表维护/删除",
                                    "24 药品表维护/清空",
                                    "25 药品表维护/导出",
                                    "26 导入药品数据",
                                    "27 导入处方数据"};
    int i = 0;
    // QCOMPARE returns from the function on a mismatch, so the first wrong caption hides any later
    // ones until it is put right.
    for (Permission p : allPermissions())
        QCOMPARE(permissionCaption(p), QString::fromUtf8(captions[i++]));
}

// Supplies main(). The class is declared in a .cpp file with Q_OBJECT, so its moc output has to be
// included below, after the full declaration.
QTEST_MAIN(MessageTextsTest)
#include "test_message_texts.moc"
