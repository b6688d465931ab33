/*
 * Keeps the table of wordings, length limits and permissions that tells the term editors apart,
 * and saves a phrase for whichever kind it is handed. The table is built once and given out by
 * reference, so a kind found by its code is a pointer into that same table. Saving takes the
 * notices for empty fields and the code for a new row from the kind, then leaves the choice
 * between adding and changing to the edit mode.
 */
#include "tables/term_kinds.h"

#include "platform/blank_trim.h"
#include "store/audited_rows.h"
#include "store/reference_rows.h"

namespace qm {

namespace {

// The literals reach Qt as plain bytes; naming UTF-8 here keeps the Chinese wording independent of
// the system's locale.
QString s(const char *utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

const std::array<TermKind, 5> &termKinds() {
    // Built on the first call and kept until the program ends, which is what keeps the pointers
    // from termKindOf() good. The array size is fixed here and in the header, so a further kind
    // means changing both. The entries name their members in the order TermKind declares them, as
    // C++ requires.
    static const std::array<TermKind, 5> kinds = {{
        {
            .code = term_kind::Diagnosis,
            .permission = Permission::DiagnosisTable,
            .windowName = "TFrmZd",
            .caption = s("诊断表维护"),
            .phraseLabel = s("诊断:"),
            .pinyinLabel = s("拼音:"),
            .columnTitle = s("诊断"),
            .phraseLimit = 200,
            .pinyinLimit = 100,
            .refreshHint = s("显示所有诊断内容"),
            .editHint = s("修改当前选中诊断"),
            .deleteHint = s("删除当前选中诊断"),
            .saveHint = s("保存当前诊断内容"),
            .exitHint = s("退出当前诊断维护窗口"),
            .emptyPhrase = s("请输入诊断名称 ！"),
            .emptyPinyin = s("请输入诊断拼音 ！"),
            .deleteQuestion = s("确实要删除本条诊断记录吗？\r\r名称："),
        },
        {
            .code = term_kind::Address,
            .permission = Permission::AddressTable,
            .windowName = "TFrmAddress",
            .caption = s("住址表维护"),
            .phraseLabel = s("住址:"),
            .pinyinLabel = s("拼音:"),
            .columnTitle = s("住址"),
            .phraseLimit = 0,
            .pinyinLimit = 0,
            .refreshHint = s("显示所有地址"),
            .editHint = s("修改当前选中地址"),
            .deleteHint = s("删除当前选中地址"),
            .saveHint = s("保存当前地址"),
            .exitHint = {},
            .emptyPhrase = s("请输入地址名称 ！"),
            .emptyPinyin = s("请输入地址拼音 ！"),
            .deleteQuestion = s("确实要删除本条地址记录吗？\r\r名称："),
        },
        {
            .code = term_kind::Symptom,
            .permission = Permission::SymptomTable,
            .windowName = "TFrmLczz",
            .caption = s("临床症状维护"),
            .phraseLabel = s("症状:"),
            .pinyinLabel = s("拼音:"),
            .columnTitle = s("临床症状"),
            .phraseLimit = 0,
            .pinyinLimit = 0,
            .refreshHint = s("显示所有临床症状"),
            .editHint = s("修改当前选中临床症状"),
            .deleteHint = s("删除当前选中临床症状"),
            .saveHint = s("保存当前临床症状"),
            .exitHint = s("退出当前临床症状维护窗口"),
            .emptyPhrase = s("请输入临床症状名称 ！"),
            .emptyPinyin = s("请输入临床症状拼音 ！"),
            .deleteQuestion = s("确实要删除本条临床症状记录吗？\r\r名称："),
        },
        {
            .code = term_kind::Advice,
            .permission = Permission::AdviceTable,
            .windowName = "TFrmYzb",
            .caption = s("医嘱表维护"),
            .phraseLabel = s("医嘱:"),
            .pinyinLabel = s("拼音:"),
            .columnTitle = s("医嘱内容"),
            .phraseLimit = 200,
            .pinyinLimit = 100,
            .refreshHint = s("显示所有医嘱内容"),
            .editHint = s("修改当前医嘱内容"),
            .deleteHint = s("删除当前选中医嘱内容"),
            .saveHint = s("保存当前医嘱内容"),
            .exitHint = s("退出医嘱维护窗口"),
            .emptyPhrase = s("请输入医嘱内容 ！"),
            .emptyPinyin = s("请输入医嘱拼音 ！"),
            .deleteQuestion = s("确实要删除本条医嘱记录吗？\r\r名称："),
        },
        {
            .code = term_kind::History,
            .permission = Permission::HistoryTable,
            .windowName = "TFrmJwsB",
            .caption = s("既往史维护"),
            .phraseLabel = s("既往史"),
            .pinyinLabel = s("拼音"),
            .columnTitle = s("既往史"),
            .phraseLimit = 200,
            .pinyinLimit = 100,
            .refreshHint = s("显示所有既往史"),
            .editHint = s("修改当前选中既往史"),
            .deleteHint = s("删除当前选中既往史"),
            .saveHint = s("保存当前既往史"),
            .exitHint = s("退出当前既往史维护窗口"),
            .emptyPhrase = s("请输入既往史内容 ！"),
            .emptyPinyin = s("请输入既往史拼音 ！"),
            .deleteQuestion = s("确实要删除本条既往史记录吗？\r\r名称："),
        },
    }};
    return kinds;
}

// Compares codes exactly, one kind after another. The result belongs to the static table: callers
// don't delete it, and they must test for nullptr before using it.
const TermKind *termKindOf(const QString &code) {
    for (const TermKind &k : termKinds()) {
        if (k.code == code)
            return &k;
    }
    return nullptr;
}

SaveResult saveTerm(Database &db, EditMode &mode, const TermKind &kind, const TermFields &typed) {
    // The phrase is tested before the initials, so with both boxes empty only the phrase's notice
    // is returned. Either return comes before the database or the mode is touched.
    if (typed.phrase.isEmpty())
        return SaveResult::missing(TermPhraseField, kind.emptyPhrase);
    if (typed.initials.isEmpty())
        return SaveResult::missing(TermInitialsField, kind.emptyPinyin);
    // Trimmed once, ahead of the choice of mode, so new and changed phrases are stored alike: "
    // abc " becomes "abc" in both cases.
    const QString phrase = trimBlanks(typed.phrase);
    const QString initials = trimBlanks(typed.initials);
    // Both lambdas hold references to the locals above and to the arguments, so they may run only
    // while this call lasts.
    return storeInMode(
        mode,
        [&] {
            return insertLogged(db, termTable(), [&] {
                return insertTerm(db, {0, phrase, initials, kind.code});
            });
        },
        [&](qint64 key) {
            // No kind code is passed here, so an update leaves the row's kind alone, whichever
            // editor's kind was handed in.
            return updateLogged(db, termTable(), key,
                                [&] { return updateTermPhrase(db, key, phrase, initials); });
        });
}

} // namespace qm
