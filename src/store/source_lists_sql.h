#pragma once

#include "platform/database.h"

#include <QList>
#include <QString>

namespace qm {

// How SearchKeys holds one key column.
enum class KeyKind {
    Folded, // a search text, folded for caseless matching
    Exact,  // a text kept as stored, for comparing ranges (dates)
    Amount, // a whole number (1/10000 yuan), for sums
    Label,  // a text of few distinct values (a doctor, a machine), kept as a
            // number per row into a list of the texts, for grouping
};

// The statements behind the three source lists of the desk. Each list keeps
// the joined search texts of its rows in memory (see SearchKeys) and reads
// whole rows by 序号 only for the rows the grid shows.
struct SourceListSql {
    QString table;
    // 序号 and the search texts of every row, in stored order. A join with a
    // null column stays null, so such a row never matches a filter.
    QString keys;
    // The same for the rows added after :last.
    QString keysAfter;
    // One whole row by its 序号.
    QString row;
    // The kind of each key column after 序号; columns not named are Folded.
    QList<KeyKind> kinds = {};
    // Further values both key statements bind, such as a term kind.
    Params params = {};
    // The keys of one row by its 序号 (":id"), to apply updates and deletes
    // without reading every row; when empty, only appended rows are.
    QString keysOf = {};
};

// Drugs: searched over 名称+拼音+规格, anywhere.
inline SourceListSql drugListSql() {
    return {QStringLiteral("ypb"), QStringLiteral("select 序号, 名称||拼音||规格 from ypb"),
            QStringLiteral("select 序号, 名称||拼音||规格 from ypb where 序号 > :last"),
            QStringLiteral("select * from ypb where 序号 = :id"),
            {},
            {},
            QStringLiteral("select 序号, 名称||拼音||规格 from ypb where 序号 = :id")};
}

// Formulas: searched over 名称+拼音+诊断, anywhere.
inline SourceListSql formulaListSql() {
    return {QStringLiteral("yfb"), QStringLiteral("select 序号, 名称||拼音||诊断 from yfb"),
            QStringLiteral("select 序号, 名称||拼音||诊断 from yfb where 序号 > :last"),
            QStringLiteral("select * from yfb where 序号 = :id"),
            {},
            {},
            QStringLiteral("select 序号, 名称||拼音||诊断 from yfb where 序号 = :id")};
}

// Prescriptions, for the desk's earlier-prescription list and the records
// browser alike (one index, owned by the session, serves both): the key
// columns are numbered by PrescriptionKey.
namespace prescription_key {
enum : int {
    NameText = 0, // 姓名+拼音+性别, matched anywhere
    Tel = 1,      // 电话, matched from the start
    Doctor = 2,   // 医生, matched from the start
    Date = 3,     // 日期, compared as stored text
    Fee = 4,      // 收费, summed
};
}

inline SourceListSql prescriptionListSql() {
    return {
        QStringLiteral("cfb"),
        QStringLiteral("select 序号, 姓名||拼音||性别, 电话, 医生, 日期, 收费 from cfb order by 序号"),
        QStringLiteral(
            "select 序号, 姓名||拼音||性别, 电话, 医生, 日期, 收费 from cfb where 序号 > :last order by 序号"),
        QStringLiteral("select * from cfb where 序号 = :id"),
        {KeyKind::Folded, KeyKind::Folded, KeyKind::Folded, KeyKind::Exact, KeyKind::Amount},
        {},
        QStringLiteral("select 序号, 姓名||拼音||性别, 电话, 医生, 日期, 收费 from cfb where 序号 = :id")};
}

} // namespace qm
