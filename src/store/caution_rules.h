#pragma once

#include "store/table_layout.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

class Database;

// The kinds of caution rules, as 类别 holds them.
namespace caution_kind {
inline const QString Incompatible = QStringLiteral("十八反");
inline const QString Antagonistic = QStringLiteral("十九畏");
inline const QString Pregnancy = QStringLiteral("妊娠禁忌");
inline const QString AllergyClass = QStringLiteral("过敏类别");
inline const QString Custom = QStringLiteral("自定义");
} // namespace caution_kind
QStringList cautionKinds();

// yytxb: one rule a slip is checked against. A pair rule warns when a name of
// each side is on the slip; a single-drug rule (drug B empty) warns on its
// own, or, for an allergy class, when the patient's history names the class.
// Name lists are separated by "、"; a name written "…西林" or "头孢…" is a
// part of a drug name (a class's common stem), found inside any name.
struct CautionRuleRow {
    qint64 key = 0;
    QString kind;  // 类别
    QString drugA; // 药品甲
    QString drugB; // 药品乙
    // 拼音, the initials of both drugs, is written from them.
    QString namesA;       // 甲名称: aliases and processed forms that count as drug A
    QString namesB;       // 乙名称
    QString excluded;     // 排除: longer names that hold a name above yet are other drugs
    QString note;         // 说明, shown to the doctor
    QString source;       // 出处
    QString defaultCode;  // 默认编号: which shipped rule this row began as; empty for the clinic's own
    bool deleted = false; // 已删除: a shipped rule the clinic deleted, kept so no upgrade brings it back

    RowValues toValues() const;
    static CautionRuleRow fromValues(qint64 key, const RowValues &values);
};

// yytxjl: a slip saved or printed although it had cautions.
struct CautionOverrideRow {
    qint64 key = 0;
    QString prescriptionKey; // 处方序号: the saved row's 序号; empty for a slip printed unsaved
    QString action;          // 操作: "保存" or "打印"
    QString user;            // 用户
    QString date;            // 日期
    QString time;            // 时间
    QString machineNo;       // 机号
    QString cautions;        // 提醒: the cautions as the doctor was shown them, one a line

    RowValues toValues() const;
};

const TableLayout &cautionRuleTable();     // yytxb
const TableLayout &cautionOverrideTable(); // yytxjl

// A name list split at "、" (and "，", ","), blanks trimmed, empties dropped.
QStringList splitNames(const QString &names);

// The shipped rules, each with its default code and source.
const QList<CautionRuleRow> &defaultCautionRules();
// Adds each shipped rule whose default code the table does not hold yet, so
// neither a clinic's edit nor its deletion is ever undone. Gives the count added.
int addMissingDefaultCautionRules(Database &db);

// The rules in force (deleted ones left out), in key order. Throws DbError.
QList<CautionRuleRow> readCautionRules(Database &db);
// Every row, deleted ones too, for the editor's listing. Throws DbError.
QList<CautionRuleRow> readAllCautionRules(Database &db);
qint64 insertCautionRule(Database &db, const CautionRuleRow &row);
bool updateCautionRule(Database &db, const CautionRuleRow &row);
// A clinic's own rule goes; a shipped one is marked deleted.
bool deleteCautionRule(Database &db, qint64 key);

qint64 insertCautionOverride(Database &db, const CautionOverrideRow &row);
// The 序号 of every prescription saved or printed over a caution.
QList<qint64> overriddenPrescriptionKeys(Database &db);

// Before the prescriptions' keys are renumbered 1…n in key order: each
// record of going on over a caution follows its prescription's new key; one
// whose prescription is gone names none. Inside the caller's transaction.
// Throws DbError.
void followRenumberedPrescriptions(Database &db);

// The upgrade step that brings in both tables and the shipped rules.
void addCautionTables(Database &db);

} // namespace qm
