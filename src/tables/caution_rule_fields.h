#pragma once

#include "store/edit_mode.h"
#include "store/prescription_index.h"

#include <QString>

namespace qm {

class Database;

// The rules editor's list: the rules in force, found by the initials or the
// names of their drugs, anywhere.
SourceListSql cautionRuleEditorListSql();

// The fields of the rules editor as typed, untrimmed.
struct CautionRuleFields {
    QString kind, drugA, namesA, drugB, namesB, excluded, note, source;
};
// The fields, numbered for the focus after a refusal.
enum CautionRuleField { RuleKindField, RuleDrugAField, RuleDrugBField };

// Checks and stores the fields in the editor's mode. A shipped rule keeps
// its default code when changed, so no upgrade brings the old one back.
// Throws DbError.
SaveResult saveCautionRule(Database &db, EditMode &mode, const CautionRuleFields &typed);

// "确实要删除本条用药提醒规则吗？\r\r规则：十八反 甘草—海藻"
QString cautionRuleDeleteQuestion(const QString &kind, const QString &drugA, const QString &drugB);

} // namespace qm
