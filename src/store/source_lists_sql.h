#pragma once

#include "platform/database.h"

#include <QString>

namespace qm {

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
    // Further values both key statements bind, such as a term kind.
    Params params = {};
};

// Drugs: searched over 名称+拼音+规格, anywhere.
inline SourceListSql drugListSql() {
    return {QStringLiteral("ypb"), QStringLiteral("select 序号, 名称||拼音||规格 from ypb"),
            QStringLiteral("select 序号, 名称||拼音||规格 from ypb where 序号 > :last"),
            QStringLiteral("select * from ypb where 序号 = :id")};
}

// Formulas: searched over 名称+拼音+诊断, anywhere.
inline SourceListSql formulaListSql() {
    return {QStringLiteral("yfb"), QStringLiteral("select 序号, 名称||拼音||诊断 from yfb"),
            QStringLiteral("select 序号, 名称||拼音||诊断 from yfb where 序号 > :last"),
            QStringLiteral("select * from yfb where 序号 = :id")};
}

// Earlier prescriptions: the first search text is 姓名+拼音+性别 (anywhere),
// the second 电话 (from the start).
inline SourceListSql prescriptionListSql() {
    return {QStringLiteral("cfb"), QStringLiteral("select 序号, 姓名||拼音||性别, 电话 from cfb"),
            QStringLiteral("select 序号, 姓名||拼音||性别, 电话 from cfb where 序号 > :last"),
            QStringLiteral("select * from cfb where 序号 = :id")};
}

} // namespace qm
