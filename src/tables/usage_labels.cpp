/*
 * Holds the fixed usage words and their hints in two lists, each built on the first call of its
 * function and shared by later calls.
 */
#include "tables/usage_labels.h"

namespace qm {

namespace {

// The literals are read as UTF-8, so the Chinese text survives whatever the system's locale is.
UsageLabel l(const char *caption, const char *hint) {
    return {QString::fromUtf8(caption), QString::fromUtf8(hint)};
}

} // namespace

// The rows hold 11, 10 and 10 words. Their order matters to a caller that shows only the leading
// rows.
const QList<QList<UsageLabel>> &usageAbbreviationRows() {
    static const QList<QList<UsageLabel>> rows = {
        {l("mg", "毫克"), l("ml", "毫升"), l("x", "乘号"), l("#", "#号"), l("bid", "每日2次"),
         l("tid", "每日3次"), l("qd", "每日1次"), l("qid", "每日4次"), l("hs", "睡时"), l("qod", "隔日一次"),
         l("qh", "每小时一次")},
        {l("qm", "每晨"), l("qn", "每晚"), l("ac", "饭前"), l("pc", "饭后"), l("am", "上午"), l("pm", "下午"),
         l("prn", "必要时(重复数次)"), l("sos", "需用时(1次)"), l("stst", "立即"), l("id", "皮内注射")},
        {l("ih", "皮下注射"), l("ivg", "静脉滴注"), l("im", "肌内注射"), l("iv", "静脉注射"), l("po", "口服"),
         l("usin", "内服"), l("usex", "外用"), l("q4h", "每四小时一次"), l("proo", "眼用"),
         l("cito", "急速地")},
    };
    return rows;
}

// The last phrase has an empty hint, so it shows none.
const QList<UsageLabel> &usagePhrases() {
    static const QList<UsageLabel> phrases = {l("用法:", "用法："), l("用法:肌肉注射St", "用法:肌肉注射St"),
                                              l("皮试", "皮试"), l("用法:iv/gtt qd", "用法:iv/gtt qd"),
                                              l("剂", "")};
    return phrases;
}

} // namespace qm
