#include "tables/term_kinds.h"

#include "platform/blank_trim.h"
#include "store/reference_rows.h"

namespace qm {

namespace {

QString s(const char *utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

const std::array<TermKind, 5> &termKinds() {
    static const std::array<TermKind, 5> kinds = {{
        {term_kind::Diagnosis, Permission::DiagnosisTable, "TFrmZd", s("诊断表维护"), s("诊断:"), s("拼音:"),
         s("诊断"), 200, 100, s("显示所有诊断内容"), s("修改当前选中诊断"), s("删除当前选中诊断"),
         s("保存当前诊断内容"), s("退出当前诊断维护窗口"), s("请输入诊断名称 ！"), s("请输入诊断拼音 ！"),
         s("确实要删除本条诊断记录吗？\r\r名称：")},
        {term_kind::Address, Permission::AddressTable, "TFrmAddress", s("住址表维护"), s("住址:"), s("拼音:"),
         s("住址"), 0, 0, s("显示所有地址"), s("修改当前选中地址"), s("删除当前选中地址"), s("保存当前地址"),
         QString(), s("请输入地址名称 ！"), s("请输入地址拼音 ！"),
         s("确实要删除本条地址记录吗？\r\r名称：")},
        {term_kind::Symptom, Permission::SymptomTable, "TFrmLczz", s("临床症状维护"), s("症状:"), s("拼音:"),
         s("临床症状"), 0, 0, s("显示所有临床症状"), s("修改当前选中临床症状"), s("删除当前选中临床症状"),
         s("保存当前临床症状"), s("退出当前临床症状维护窗口"), s("请输入临床症状名称 ！"),
         s("请输入临床症状拼音 ！"), s("确实要删除本条临床症状记录吗？\r\r名称：")},
        {term_kind::Advice, Permission::AdviceTable, "TFrmYzb", s("医嘱表维护"), s("医嘱:"), s("拼音:"),
         s("医嘱内容"), 200, 100, s("显示所有医嘱内容"), s("修改当前医嘱内容"), s("删除当前选中医嘱内容"),
         s("保存当前医嘱内容"), s("退出医嘱维护窗口"), s("请输入医嘱内容 ！"), s("请输入医嘱拼音 ！"),
         s("确实要删除本条医嘱记录吗？\r\r名称：")},
        {term_kind::History, Permission::HistoryTable, "TFrmJwsB", s("既往史维护"), s("既往史"), s("拼音"),
         s("既往史"), 200, 100, s("显示所有既往史"), s("修改当前选中既往史"), s("删除当前选中既往史"),
         s("保存当前既往史"), s("退出当前既往史维护窗口"), s("请输入既往史内容 ！"), s("请输入既往史拼音 ！"),
         s("确实要删除本条既往史记录吗？\r\r名称：")},
    }};
    return kinds;
}

const TermKind *termKindOf(const QString &code) {
    for (const TermKind &k : termKinds()) {
        if (k.code == code)
            return &k;
    }
    return nullptr;
}

SaveResult saveTerm(Database &db, EditMode &mode, const TermKind &kind, const TermFields &typed) {
    if (typed.phrase.isEmpty())
        return SaveResult::missing(TermPhraseField, kind.emptyPhrase);
    if (typed.initials.isEmpty())
        return SaveResult::missing(TermInitialsField, kind.emptyPinyin);
    const QString phrase = trimBlanks(typed.phrase);
    const QString initials = trimBlanks(typed.initials);
    return storeInMode(
        mode,
        [&] {
            return insertTerm(db, {0, phrase, initials, kind.code});
        },
        [&](qint64 key) { return updateTermPhrase(db, key, phrase, initials); });
}

} // namespace qm
