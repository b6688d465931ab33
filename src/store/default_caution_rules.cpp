/*
 * Builds the list of shipped caution rules once and hands out that same list afterwards. Four
 * builders append to it in a fixed order: two for drug pairs, one for pregnancy, one for allergy
 * classes. The pair builders fill their rows through a common helper; the other two fill rows
 * directly and leave drug B empty. Each builder numbers its rules from 01 under its own prefix,
 * and that code is how a database tells which rules it already holds, so the order of the entries
 * matters.
 */
#include "store/caution_rules.h"

// The rules a new or upgraded database starts with. Each names where it comes
// from; the clinic may change or delete any of them in 设置 › 用药提醒规则.
namespace qm {

namespace {

const QString kEighteenVerse = QStringLiteral(
    "十八反歌（金·张从正《儒门事亲》）：本草明言十八反，半蒌贝蔹及攻乌，藻戟遂芫俱战草，诸参辛芍叛藜芦；"
    "《中华人民共和国药典》2020年版一部各药【注意】");
const QString kNineteenVerse = QStringLiteral(
    "十九畏歌（明·刘纯《医经小学》）：硫黄原是火中精，朴硝一见便相争，水银莫与砒霜见，狼毒最怕密陀僧，"
    "巴豆性烈最为上，偏与牵牛不顺情，丁香莫与郁金见，牙硝难合京三棱，川乌草乌不顺犀，人参最怕五灵脂，"
    "官桂善能调冷气，若逢石脂便相欺");
const QString kPregnancyVerse = QStringLiteral(
    "妊娠服药禁忌歌（《珍珠囊补遗药性赋》）：蚖斑水蛭及虻虫，乌头附子配天雄，野葛水银并巴豆，牛膝薏苡与蜈蚣，"
    "三棱芫花代赭麝，大戟蛇蜕黄雌雄，牙硝芒硝牡丹桂，槐花牵牛皂角同，半夏南星与通草，瞿麦干姜桃仁通，"
    "硇砂干漆蟹爪甲，地胆茅根都失中");
const QString kGenericNameStems = QStringLiteral(
    "《中国药品通用名称命名原则》（国家药典委员会）的词干；同类药物交叉过敏见各药说明书【禁忌】");

// Both members point at UTF-8 string literals, which last as long as the program, so a Side can be
// copied freely. The list of names starts with the drug's own name.
struct Side {
    const char *drug;
    const char *names;
};

// The processed forms and other names a side of the verses is written as.
const Side kLicorice{"甘草", "甘草、生甘草、炙甘草、粉甘草、甘草梢"};
// Wider than the 乌头 side in addNineteen, which leaves out 附子, 天雄 and the processed forms of 附子. A
// name added here reaches only the 十八反 rules.
const Side kAconite{"乌头",
                    "乌头、川乌、草乌、生川乌、生草乌、制川乌、制草乌、附子、生附子、制附子、黑顺片、白附片、"
                    "淡附片、炮附片、盐附子、天雄"};
// Serves the 五灵脂 pair only. The 藜芦 rule in addEighteen spells out the same names again, so a
// change here does not reach it.
const Side kGinseng{"人参", "人参、红参、生晒参、野山参、园参"};
// 芒硝, 玄明粉 and 元明粉 stand both here and in the 牙硝 list, so each counts against 硫黄 as well as against
// 三棱.
const Side kSaltpetre{"朴硝", "朴硝、芒硝、皮硝、玄明粉、元明粉"};
const Side kMirabilite{"牙硝", "牙硝、马牙硝、芒硝、玄明粉、元明粉"};

// Key stays 0 and deleted stays false, since the row is only a template until it is inserted. An
// empty excluded text exempts no name.
CautionRuleRow pair(const QString &kind, const QString &code, const Side &a, const Side &b,
                    const char *excluded, const QString &note, const QString &source) {
    CautionRuleRow row;
    row.kind = kind;
    row.defaultCode = code;
    row.drugA = QString::fromUtf8(a.drug);
    row.namesA = QString::fromUtf8(a.names);
    row.drugB = QString::fromUtf8(b.drug);
    row.namesB = QString::fromUtf8(b.names);
    row.excluded = QString::fromUtf8(excluded);
    row.note = note;
    row.source = source;
    return row;
}

void addEighteen(QList<CautionRuleRow> &rules) {
    const QString note = QStringLiteral("十八反：两药不宜同用");
    const Side licoriceFoes[] = {{"甘遂", "甘遂、醋甘遂"},
                                 {"大戟", "大戟、京大戟、红大戟、醋京大戟"},
                                 {"海藻", "海藻"},
                                 {"芫花", "芫花、醋芫花"}};
    const Side aconiteFoes[] = {{"半夏", "半夏、法半夏、姜半夏、清半夏、生半夏、半夏曲"},
                                {"瓜蒌", "瓜蒌、全瓜蒌、瓜蒌皮、瓜蒌子、瓜蒌仁、炒瓜蒌子、栝楼、天花粉"},
                                {"贝母", "贝母、川贝母、浙贝母、平贝母、伊贝母、湖北贝母、川贝、浙贝"},
                                {"白蔹", "白蔹"},
                                {"白及", "白及、白芨"}};
    const Side veratrumFoes[] = {{"人参", "人参、红参、生晒参、野山参、园参"},
                                 {"沙参", "沙参、南沙参、北沙参"},
                                 {"丹参", "丹参"},
                                 {"玄参", "玄参、元参"},
                                 {"苦参", "苦参"},
                                 {"细辛", "细辛、北细辛、辽细辛"},
                                 {"芍药", "芍药、白芍、赤芍、炒白芍"}};
    const Side veratrum{"藜芦", "藜芦"};
    // One counter runs through all three loops: 甘草 takes 01 to 04, 乌头 05 to 09, 藜芦 10 to 16. A foe
    // added to the first list would shift every later code, and a table filled earlier would then
    // hold those codes for different rules.
    int n = 0;
    // Each call moves the counter on, so it may be called just once per rule. The number is
    // zero-filled to two digits: 5 gives 十八反-05.
    const auto code = [&n] { return QStringLiteral("十八反-%1").arg(++n, 2, 10, QLatin1Char('0')); };
    // 海藻酸钠 is a Western drug, 白附子 another herb than 附子.
    for (const Side &foe : licoriceFoes)
        rules << pair(caution_kind::Incompatible, code(), kLicorice, foe, "海藻酸钠、海藻酸", note,
                      kEighteenVerse);
    for (const Side &foe : aconiteFoes)
        rules << pair(caution_kind::Incompatible, code(), kAconite, foe, "白附子、关白附、禹白附", note,
                      kEighteenVerse);
    for (const Side &foe : veratrumFoes)
        rules << pair(caution_kind::Incompatible, code(), veratrum, foe, "", note, kEighteenVerse);
}

void addNineteen(QList<CautionRuleRow> &rules) {
    const QString note = QStringLiteral("十九畏：两药不宜同用");
    // The excluded names belong to the whole pair, not to one side: 郁金香 contains 郁金, and 三棱针
    // contains 三棱.
    const struct {
        Side a, b;
        const char *excluded;
    } pairs[] = {
        {{"硫黄", "硫黄、硫磺、石硫黄"}, kSaltpetre, ""},
        {{"水银", "水银"}, {"砒霜", "砒霜、砒石、信石、白砒、红砒"}, ""},
        {{"狼毒", "狼毒"}, {"密陀僧", "密陀僧"}, ""},
        {{"巴豆", "巴豆、巴豆霜"}, {"牵牛", "牵牛、牵牛子、黑丑、白丑、二丑、黑白丑"}, ""},
        {{"丁香", "丁香、公丁香、母丁香"}, {"郁金", "郁金、广郁金、川郁金、温郁金、黄郁金"}, "郁金香"},
        {kMirabilite, {"三棱", "三棱、京三棱、荆三棱、醋三棱"}, "三棱针"},
        {{"乌头", "乌头、川乌、草乌、生川乌、生草乌、制川乌、制草乌"}, {"犀角", "犀角"}, ""},
        {kGinseng, {"五灵脂", "五灵脂、醋五灵脂、灵脂"}, ""},
        {{"官桂", "官桂、肉桂、桂心"}, {"赤石脂", "赤石脂、石脂"}, ""},
    };
    // The code follows the place in the table: 丁香 with 郁金 stands fifth and becomes 十九畏-05.
    int n = 0;
    for (const auto &p : pairs)
        rules << pair(caution_kind::Antagonistic,
                      QStringLiteral("十九畏-%1").arg(++n, 2, 10, QLatin1Char('0')), p.a, p.b, p.excluded,
                      note, kNineteenVerse);
}

void addPregnancy(QList<CautionRuleRow> &rules) {
    // The verse's short names with the drugs they stand for; 桂 is 肉桂 and
    // 黄雌雄 the two, 雄黄 and 雌黄.
    const Side herbs[] = {
        {"芫青", "芫青、蚖青、青娘子"},
        {"斑蝥", "斑蝥"},
        {"水蛭", "水蛭、烫水蛭"},
        {"虻虫", "虻虫"},
        {"乌头", "乌头、川乌、草乌、生川乌、生草乌、制川乌、制草乌"},
        {"附子", "附子、生附子、制附子、黑顺片、白附片、淡附片、炮附片、盐附子"},
        {"天雄", "天雄"},
        {"野葛", "野葛"},
        {"水银", "水银"},
        {"巴豆", "巴豆、巴豆霜"},
        {"牛膝", "牛膝、怀牛膝、川牛膝、酒牛膝"},
        {"薏苡仁", "薏苡仁、生薏苡仁、炒薏苡仁、薏米、苡仁"},
        {"蜈蚣", "蜈蚣"},
        {"三棱", "三棱、京三棱、荆三棱、醋三棱"},
        {"芫花", "芫花、醋芫花"},
        {"代赭石", "代赭石、赭石、煅赭石"},
        {"麝香", "麝香"},
        {"大戟", "大戟、京大戟、红大戟、醋京大戟"},
        {"蛇蜕", "蛇蜕"},
        {"雄黄", "雄黄"},
        {"雌黄", "雌黄"},
        {"牙硝", "牙硝、马牙硝"},
        {"芒硝", "芒硝、玄明粉、元明粉"},
        {"牡丹皮", "牡丹皮、丹皮"},
        {"肉桂", "肉桂、官桂、桂心"},
        {"槐花", "槐花、槐米、炒槐花"},
        {"牵牛子", "牵牛子、牵牛、黑丑、白丑、二丑"},
        {"皂角", "皂角、皂荚、大皂角、猪牙皂"},
        {"半夏", "半夏、法半夏、姜半夏、清半夏、生半夏"},
        {"天南星", "天南星、南星、制天南星、胆南星"},
        {"通草", "通草"},
        {"瞿麦", "瞿麦"},
        {"干姜", "干姜"},
        {"桃仁", "桃仁、炒桃仁"},
        {"硇砂", "硇砂"},
        {"干漆", "干漆"},
        {"蟹爪甲", "蟹爪甲、蟹爪"},
        {"地胆", "地胆"},
        {"白茅根", "白茅根、茅根"},
    };
    int n = 0;
    // 乌头, 附子 and 天雄 get a row and a code each here, although kAconite joins them into one side.
    for (const Side &herb : herbs) {
        CautionRuleRow row;
        row.kind = caution_kind::Pregnancy;
        row.defaultCode = QStringLiteral("妊娠禁忌-%1").arg(++n, 2, 10, QLatin1Char('0'));
        row.drugA = QString::fromUtf8(herb.drug);
        row.namesA = QString::fromUtf8(herb.names);
        row.note = QStringLiteral("妊娠禁忌歌所列，孕妇禁用或慎用");
        row.source = kPregnancyVerse;
        rules << row;
    }
}

void addAllergyClasses(QList<CautionRuleRow> &rules) {
    // Full names stand where a stem would miss or take in too much: 复方新诺明 does not contain 磺胺, and
    // the ending 霉素 is shared by 链霉素, which is no macrolide. All four members are plain char
    // pointers, so texts given in the wrong order still compile.
    const struct {
        const char *drug, *names, *note, *source;
    } classes[] = {
        {"青霉素类", "青霉素、…西林", "对青霉素类过敏者禁用同类药物",
         "词干 -cillin “西林”；说明书【禁忌】：对青霉素类药物过敏者禁用"},
        {"头孢类", "头孢…", "头孢菌素类过敏者禁用同类药物；青霉素过敏者慎用",
         "词干 cef- “头孢”；说明书【禁忌】：对头孢菌素类药物过敏者禁用"},
        {"磺胺类", "磺胺…、复方新诺明", "对磺胺类过敏者禁用同类药物",
         "词干 sulfa- “磺胺”；复方新诺明即复方磺胺甲噁唑；说明书【禁忌】：对磺胺类药物过敏者禁用"},
        {"喹诺酮类", "…沙星", "对喹诺酮类过敏者禁用同类药物",
         "词干 -oxacin “沙星”；说明书【禁忌】：对喹诺酮类药物过敏者禁用"},
        {"大环内酯类", "红霉素、阿奇霉素、克拉霉素、罗红霉素、地红霉素、琥乙红霉素",
         "对大环内酯类过敏者禁用同类药物", "说明书【禁忌】：对红霉素或其他大环内酯类药物过敏者禁用"},
        {"解热镇痛类", "阿司匹林、布洛芬、对乙酰氨基酚、双氯芬酸、萘普生、吲哚美辛、安乃近、氨基比林、去痛片",
         "对阿司匹林或其他解热镇痛药过敏者禁用",
         "说明书【禁忌】：服用阿司匹林或其他非甾体抗炎药后诱发哮喘、荨麻疹或过敏反应的患者禁用"},
    };
    int n = 0;
    for (const auto &c : classes) {
        CautionRuleRow row;
        row.kind = caution_kind::AllergyClass;
        row.defaultCode = QStringLiteral("过敏类别-%1").arg(++n, 2, 10, QLatin1Char('0'));
        // Here drugA is the name of a class, such as 头孢类, while namesA holds the drugs or stems
        // that belong to it.
        row.drugA = QString::fromUtf8(c.drug);
        row.namesA = QString::fromUtf8(c.names);
        row.note = QString::fromUtf8(c.note);
        row.source = kGenericNameStems + QStringLiteral("；") + QString::fromUtf8(c.source);
        rules << row;
    }
}

} // namespace

const QList<CautionRuleRow> &defaultCautionRules() {
    // Built on the first call, from QString constants of this file and of caution_kind. Another
    // file's static initialiser must not call this, as those constants may not be constructed yet.
    static const QList<CautionRuleRow> rules = [] {
        QList<CautionRuleRow> all;
        addEighteen(all);
        addNineteen(all);
        addPregnancy(all);
        addAllergyClasses(all);
        return all;
    }();
    return rules;
}

} // namespace qm
