#pragma once

#include "store/table_layout.h"

#include <QString>

#include <optional>

namespace qm {

class Database;

// One row of ypb. A null QString is a null column.
struct DrugRow {
    qint64 key = 0;   // 序号
    QString name;     // 名称
    QString code;     // 编码
    QString initials; // 拼音
    QString strength; // 规格
    QString unit;     // 单位
    QString usage;    // 用法

    RowValues toValues() const;
    static DrugRow fromValues(qint64 key, const RowValues &values);
};

// One row of yfb.
struct FormulaRow {
    qint64 key = 0;    // 序号
    QString name;      // 名称
    QString initials;  // 拼音
    QString diagnosis; // 诊断
    QString text;      // 验方, lines joined by CR LF

    RowValues toValues() const;
    static FormulaRow fromValues(qint64 key, const RowValues &values);
};

// One stock phrase of Tbset.
struct TermRow {
    qint64 key = 0;   // 序号
    QString name;     // 名称
    QString initials; // 拼音
    QString kind;     // 标识, see term_kind

    RowValues toValues() const;
    static TermRow fromValues(qint64 key, const RowValues &values);
};

// The five kinds of stock phrases in Tbset, by their 标识 code.
namespace term_kind {
inline const QString Diagnosis = QStringLiteral("10");
inline const QString Address = QStringLiteral("20");
inline const QString Symptom = QStringLiteral("30");
inline const QString Advice = QStringLiteral("40");
inline const QString History = QStringLiteral("50");
} // namespace term_kind

// A field's text after a phrase of the kind is picked into it: addresses are
// replaced, the other kinds build a list joined by ".".
QString withPickedTerm(const QString &kind, const QString &current, const QString &phrase);

// What a click on a drug adds at the end of a prescription or formula text.
// The Western layout gives the drug its own line with its strength and, when
// it has one, a usage line below, indented by usageIndent blanks (the slip
// uses four, the formula editor three); the herbal layout runs the herbs on
// along one line.
QString textAddedByDrug(const QString &current, const QString &name, const QString &strength,
                        const QString &usage, bool herbal, int usageIndent);

// Insert gives the new 序号; read gives nothing for a missing key. Throw DbError.
qint64 insertDrug(Database &db, const DrugRow &row);
std::optional<DrugRow> readDrug(Database &db, qint64 key);
qint64 insertFormula(Database &db, const FormulaRow &row);
std::optional<FormulaRow> readFormula(Database &db, qint64 key);
qint64 insertTerm(Database &db, const TermRow &row);
std::optional<TermRow> readTerm(Database &db, qint64 key);

// Change the row of row.key; false when no row has that key (nothing written).
bool updateDrug(Database &db, const DrugRow &row);
bool updateFormula(Database &db, const FormulaRow &row);
// A phrase's text and initials; its kind stays.
bool updateTermPhrase(Database &db, qint64 key, const QString &name, const QString &initials);

} // namespace qm
