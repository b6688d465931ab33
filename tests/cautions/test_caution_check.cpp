/*
 * Checks the caution checker by feeding it made-up slips. A test fills a CautionInput, hands it to
 * check and compares the cautions found, flattened to strings by lines(), with the ones wanted.
 * The table test and the summary-line test share the checker from checker(), built from the
 * shipped rules, one custom rule and a small drug table; the pair test builds a fresh checker per
 * rule, because its drug table changes with the rule. The allergen reader and the summary line are
 * tested directly as well, so a failure there can be told from one in the matching.
 */
#include "cautions/caution_check.h"

#include <QTest>

using namespace qm;

namespace {

// Names of a small drug table: longer names that hold a rule's name.
const QStringList kDrugs = {QStringLiteral("海藻酸钠"), QStringLiteral("人参健脾丸"), QStringLiteral("甘草"),
                            QStringLiteral("阿莫西林"), QStringLiteral("布洛芬缓释胶囊")};

// drugB is left unset, so a caution from this rule flattens to "自定义|马兜铃|" with nothing after the
// last bar. The table below writes 青木香 on the slip, a name found in namesA, and expects the
// caution to report drugA instead.
CautionRuleRow customRule() {
    CautionRuleRow row;
    row.kind = caution_kind::Custom;
    row.drugA = QStringLiteral("马兜铃");
    row.namesA = QStringLiteral("马兜铃、青木香");
    row.note = QStringLiteral("含马兜铃酸");
    return row;
}

// A caution as the companion prints it: kind, drug A, drug B.
QStringList lines(const QList<Caution> &cautions) {
    // The order of the cautions is kept, so a test that compares the whole list also fixes the
    // order in which the checker reports them.
    QStringList out;
    for (const Caution &c : cautions)
        out << c.kind + u'|' + c.drugA + u'|' + c.drugB;
    return out;
}

// Built on the first call and then shared by the rows of the table test. It is handed out as a
// const reference, so a test cannot swap its rules or its drug table for the next one.
const CautionChecker &checker() {
    static const CautionChecker c(defaultCautionRules() + QList<CautionRuleRow>{customRule()}, kDrugs);
    return c;
}

} // namespace

class CautionCheckTest : public QObject {
    Q_OBJECT

  private slots:
    void everyShippedPairThroughAnAliasAndAProcessedForm();
    // QtTest finds the data slot by its name, the test's own plus "_data", and runs the test once
    // per row. The two names have to be changed together.
    void findsWhatASlipHolds_data();
    void findsWhatASlipHolds();
    void readsAllergensFromAHistory_data();
    void readsAllergensFromAHistory();
    void theCautionLineSaysTheReminderOnce();
};

// Walks the shipped rules and writes a slip for each one that names two drugs. Drug A goes in
// under the last of its names and drug B under the first of its names with 醋 in front, and the
// caution must still report the rule's own drugA and drugB.
void CautionCheckTest::everyShippedPairThroughAnAliasAndAProcessedForm() {
    // Drug B as the drug table holds its processed form (炙…, 醋…): the
    // processed name counts as the herb.
    int pairs = 0;
    for (const CautionRuleRow &rule : defaultCautionRules()) {
        // A rule about a single drug has no partner to put on the slip.
        if (rule.drugB.isEmpty())
            continue;
        // Counted so that a pair dropped from the shipped rules fails the total at the end, even
        // though the pairs that remain still match.
        ++pairs;
        const QString alias = splitNames(rule.namesA).last();
        const QString processed = QStringLiteral("醋") + splitNames(rule.namesB).first();
        const CautionChecker withProcessed(defaultCautionRules(), {processed});
        CautionInput slip;
        slip.sex = QStringLiteral("男");
        // The two drugs are written differently on purpose: a blank before the first amount and a
        // line break after it, then no blank before the second amount and a direction for use
        // behind it.
        slip.prescription = alias + QStringLiteral(" 10g\r\n") + processed + QStringLiteral("6g 水煎服");
        const QStringList found = lines(withProcessed.check(slip));
        const QString want = rule.kind + u'|' + rule.drugA + u'|' + rule.drugB;
        // Looks for the wanted caution among those found, since the other shipped rules are loaded
        // too and may match the same slip.
        QVERIFY2(found.contains(want),
                 qPrintable(slip.prescription + QStringLiteral(" → ") + found.join(u',')));
    }
    // 十八反 as the verse counts them with 苦参, and the nine pairs of 十九畏.
    QCOMPARE(pairs, 16 + 9);
}

void CautionCheckTest::findsWhatASlipHolds_data() {
    QTest::addColumn<QString>("rp");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("diagnosis");
    QTest::addColumn<QStringList>("want");
    // The braces in each row make arrays that live as long as cases does, so the loop below can
    // still read them; it copies them into a QStringList before the function returns.
    const struct {
        const char *name, *rp, *history, *earlier, *sex, *age, *diagnosis;
        std::initializer_list<const char *> want;
    } cases[] = {
        {"a pair", "甘草6g 海藻10g", "", "", "男", "40", "瘿病", {"十八反|甘草|海藻"}},
        {"a pair across lines, no blanks",
         "半夏10g\r\n浙贝母10g\r\n生附子3g",
         "",
         "",
         "男",
         "40",
         "",
         {"十八反|乌头|半夏", "十八反|乌头|贝母"}},
        {"a longer drug of the table holds the name", "海藻酸钠 1袋\r\n甘草 6g", {}, {}, "男", "40", {}, {}},
        {"a patent medicine named after a herb", "人参健脾丸 1丸\r\n藜芦 1g", {}, {}, "男", "40", {}, {}},
        {"another herb whose name holds 附子", "白附子3g 半夏9g", {}, {}, "男", "40", {}, {}},
        {"the same herb twice", "甘草6g 炙甘草10g 甘草梢3g", {}, {}, "男", "40", {}, {}},
        {"empty Rp", "  \r\n", "青霉素过敏", {}, "女", "30", "妊娠", {}},
        {"a rule the clinic added", "青木香 6g", "", "", "男", "40", "", {"自定义|马兜铃|"}},
        {"a class allergy, the drug as the table names it",
         "阿莫西林克拉维酸钾片 1片 tid",
         "青霉素过敏",
         "",
         "男",
         "40",
         "",
         {"过敏|阿莫西林|青霉素"}},
        {"a class allergy warns for every drug of the class",
         "头孢克肟分散片 0.1g\r\n头孢呋辛酯片 0.25g",
         "过敏史：头孢",
         "",
         "男",
         "40",
         "",
         {"过敏|头孢克肟|头孢", "过敏|头孢呋辛酯|头孢"}},
        {"对…类过敏, a drug of the class by its own name",
         "复方新诺明片 2片 bid",
         "对磺胺类过敏",
         "",
         "男",
         "40",
         "",
         {"过敏|复方新诺明|磺胺类"}},
        {"a stem widened to the drug as written",
         "氨苄西林钠注射液 1g",
         "青霉素过敏",
         "",
         "男",
         "40",
         "",
         {"过敏|氨苄西林|青霉素"}},
        {"an allergy to one drug",
         "布洛芬缓释胶囊 0.3g",
         "布洛芬过敏",
         "",
         "男",
         "40",
         "",
         {"过敏|布洛芬缓释胶囊|布洛芬"}},
        {"an allergen inside another drug's name", "天花粉 10g", "花粉过敏", {}, "男", "40", {}, {}},
        {"an allergy from an earlier prescription",
         "左氧氟沙星片 0.5g qd",
         "",
         "既往：喹诺酮类过敏",
         "男",
         "40",
         "",
         {"过敏|左氧氟沙星|喹诺酮类"}},
        {"negated allergies",
         "阿莫西林 0.5g",
         "无过敏史，否认药物过敏史。过敏史：无；未发现过敏",
         {},
         "男",
         "40",
         {},
         {}},
        {"pregnancy in the diagnosis", "桃仁10g 红花6g", "", "", "女", "28", "早孕", {"妊娠禁忌|桃仁|"}},
        {"weeks of pregnancy in the history", "半夏9g", "孕12周", "", "女", "28", "咳嗽", {"妊娠禁忌|半夏|"}},
        {"pregnancy denied", "桃仁10g", "否认妊娠", {}, "女", "28", "痛经", {}},
        {"not mentioned, child-bearing age",
         "桃仁10g 牛膝10g",
         "",
         "",
         "女",
         "28岁",
         "痛经",
         {"妊娠提醒|桃仁|", "妊娠提醒|牛膝|"}},
        {"births counted are no pregnancy now",
         "桃仁10g",
         "孕2产1",
         "",
         "女",
         "35",
         "痛经",
         {"妊娠提醒|桃仁|"}},
        {"past child-bearing age", "桃仁10g", {}, {}, "女", "55", "腰痛", {}},
        {"a man", "桃仁10g", {}, {}, "男", "28", "妊娠", {}},
    };
    // A blank field is written as "" or as {}. The second is a null pointer, which fromUtf8 turns
    // into a null QString, and that counts as empty too.
    const auto text = [](const char *s) { return QString::fromUtf8(s); };
    for (const auto &c : cases) {
        QStringList want;
        for (const char *w : c.want)
            want << text(w);
        QTest::newRow(c.name) << text(c.rp) << text(c.history) << text(c.earlier) << text(c.sex)
                              << text(c.age) << text(c.diagnosis) << want;
    }
}

// The whole list is compared, so an extra, repeated or reordered caution fails. For 半夏10g, 浙贝母10g
// and 生附子3g the result is exactly two lines, 乌头 with 半夏 and then 乌头 with 贝母, in the rule's names
// and not the slip's.
void CautionCheckTest::findsWhatASlipHolds() {
    QFETCH(QString, rp);
    QFETCH(QString, history);
    QFETCH(QString, earlier);
    QFETCH(QString, sex);
    QFETCH(QString, age);
    QFETCH(QString, diagnosis);
    QFETCH(QStringList, want);
    CautionInput slip;
    slip.prescription = rp;
    slip.history = history;
    // The field is a list of earlier histories; a blank column leaves it empty instead of adding
    // one blank entry.
    if (!earlier.isEmpty())
        slip.earlierHistories << earlier;
    slip.sex = sex;
    slip.age = age;
    slip.diagnosis = diagnosis;
    QCOMPARE(lines(checker().check(slip)), want);
}

void CautionCheckTest::readsAllergensFromAHistory_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<QStringList>("want");
    const struct {
        const char *history;
        std::initializer_list<const char *> want;
    } cases[] = {
        {"青霉素过敏", {"青霉素"}},
        {"对磺胺类过敏", {"磺胺类"}},
        {"过敏史：头孢", {"头孢"}},
        {"高血压10年，青霉素、头孢类药物过敏", {"青霉素", "头孢类"}},
        {"青霉素过敏，无其他药物过敏", {"青霉素"}},
        {"无过敏史", {}},
        {"否认药物过敏史", {}},
        {"过敏史：无", {}},
        {"未发现过敏", {}},
        {"对青霉素无过敏", {}},
        {"慢性胃炎", {}},
        {"过敏性鼻炎5年", {}},
    };
    // The history text doubles as the row's name, so two rows with the same text could not be told
    // apart in the output.
    for (const auto &c : cases) {
        QStringList want;
        for (const char *w : c.want)
            want << QString::fromUtf8(w);
        QTest::newRow(c.history) << QString::fromUtf8(c.history) << want;
    }
}

// The allergens must come back in the order written and without filler words: "青霉素、头孢类药物过敏" gives
// 青霉素 and then 头孢类. A denial covers its own clause, so "青霉素过敏，无其他药物过敏" still gives 青霉素.
void CautionCheckTest::readsAllergensFromAHistory() {
    QFETCH(QString, history);
    QFETCH(QStringList, want);
    QCOMPARE(allergensIn(history), want);
}

void CautionCheckTest::theCautionLineSaysTheReminderOnce() {
    CautionInput slip;
    slip.prescription = QStringLiteral("甘草6g 芫花3g 桃仁10g 半夏9g");
    slip.sex = QStringLiteral("女");
    slip.age = QStringLiteral("30");
    // 芫花 appears twice in the summary, once paired with 甘草 and once among the pregnancy reminders.
    // The three reminders are joined under one heading, with the advice in brackets written once
    // at the end.
    const QList<Caution> found = checker().check(slip);
    QCOMPARE(cautionLine(found),
             QStringLiteral("十八反：甘草—芫花；妊娠提醒：芫花、桃仁、半夏（育龄女性，请确认是否妊娠）"));
    QVERIFY(cautionsAsk(found));
    slip.prescription = QStringLiteral("桃仁10g");
    // With 桃仁 alone a reminder is all that is left, and a reminder by itself does not ask; the
    // slip above asks because of its 十八反 pair.
    QVERIFY(!cautionsAsk(checker().check(slip)));
}

// The checks work on text alone, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(CautionCheckTest)
#include "test_caution_check.moc"
