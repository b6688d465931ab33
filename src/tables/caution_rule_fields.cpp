/*
 * Supplies the rules editor's list statement, checks and stores an edited rule, and words the
 * question asked before a delete. A save trims the fields and stops at the first refusal, naming
 * the field to focus. Only then does storeInMode get two callbacks, one inserting a new row and
 * one updating the row of a given key.
 */
#include "tables/caution_rule_fields.h"

#include "platform/blank_trim.h"
#include "platform/db/database.h"
#include "store/audited_rows.h"
#include "store/caution_rules.h"

namespace qm {

// The list has a condition, and a statement reading one row by its key would not bind it, so
// keysByRow stays off.
SourceListSql cautionRuleEditorListSql() {
    return sourceListSql({.table = cautionRuleTable(),
                          .keys = {{.joined = {"拼音", "药品甲", "药品乙"}}},
                          .where = QStringLiteral("已删除 = 0"),
                          .keysByRow = false});
}

SaveResult saveCautionRule(Database &db, EditMode &mode, const CautionRuleFields &typed) {
    CautionRuleRow row;
    row.kind = trimBlanks(typed.kind);
    row.drugA = trimBlanks(typed.drugA);
    row.namesA = trimBlanks(typed.namesA);
    row.drugB = trimBlanks(typed.drugB);
    row.namesB = trimBlanks(typed.namesB);
    row.excluded = trimBlanks(typed.excluded);
    row.note = trimBlanks(typed.note);
    row.source = trimBlanks(typed.source);
    // Checked first, since the rules for drug B below depend on the kind.
    if (!cautionKinds().contains(row.kind))
        return SaveResult::missing(RuleKindField, QStringLiteral("请选择规则类别 ！"));
    if (row.drugA.isEmpty())
        return SaveResult::missing(RuleDrugAField, QStringLiteral("请输入药品甲 ！"));
    const bool pair = row.kind == caution_kind::Incompatible || row.kind == caution_kind::Antagonistic;
    if (pair && row.drugB.isEmpty())
        return SaveResult::missing(RuleDrugBField, QStringLiteral("十八反、十九畏的规则要有药品乙 ！"));
    // A Pregnancy rule with drugB blank but namesB filled is refused as well. Kinds in neither
    // group may have a drug B or leave it out.
    const bool single = row.kind == caution_kind::Pregnancy || row.kind == caution_kind::AllergyClass;
    if (single && !(row.drugB.isEmpty() && row.namesB.isEmpty()))
        return SaveResult::missing(
            RuleDrugBField, QStringLiteral("妊娠禁忌和过敏类别的规则只有药品甲，请清空药品乙及其名称 ！"));
    return storeInMode(
        mode,
        [&] { return insertLogged(db, cautionRuleTable(), [&] { return insertCautionRule(db, row); }); },
        [&](qint64 key) {
            // The typed fields carry no default code, so it is taken from the stored row before
            // the whole row is written. If the row is gone, nothing is written.
            const std::optional<RowValues> stored = readRow(db, cautionRuleTable(), key);
            if (!stored)
                return false;
            row.key = key;
            row.defaultCode = CautionRuleRow::fromValues(key, *stored).defaultCode;
            return updateLogged(db, cautionRuleTable(), key, [&] { return updateCautionRule(db, row); });
        });
}

QString cautionRuleDeleteQuestion(const QString &kind, const QString &drugA, const QString &drugB) {
    return QStringLiteral("确实要删除本条用药提醒规则吗？\r\r规则：") + kind + u' ' + drugA +
           (drugB.isEmpty() ? QString() : QStringLiteral("—") + drugB);
}

} // namespace qm
