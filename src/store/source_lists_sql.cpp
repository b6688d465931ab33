/*
 * Turns the shape of a list into the SQL that SearchKeys reads its keys with, plus the lookup of
 * one whole row. A single select over 序号 and the joined key columns is built first, and the full
 * read, the read of appended rows and the read of one row's keys differ only in the where and
 * order parts put after it.
 */
#include "store/source_lists_sql.h"

namespace qm {

namespace {

const QString kKey = QStringLiteral("序号");

QString where(const QString &condition) {
    return condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition;
}

// Joined without brackets, so a condition passed in must not hold a top-level "or", which would
// bind more loosely than the "and" added here.
QString both(const QString &condition, const QString &other) {
    return condition.isEmpty() ? other : condition + QStringLiteral(" and ") + other;
}

} // namespace

SourceListSql sourceListSql(const SourceListShape &shape) {
    const TableLayout &table = shape.table;
    QStringList selected{kKey};
    QList<KeyKind> kinds;
    for (const SourceListShape::Key &key : shape.keys) {
        QStringList columns;
        for (const char *name : key.joined) {
            const QString column =
                table.column(QString::fromUtf8(name)).name; // throws for a column the table lacks
            columns << (key.quoted ? QStringLiteral("quote(") + column + QLatin1Char(')') : column);
        }
        // Plain keys give 名称||拼音||规格, null as soon as one part is null. Quoted ones give
        // quote(医生)||' '||quote(机号), where a null part becomes the word NULL, so the label itself
        // is not null.
        selected << columns.join(key.quoted ? QStringLiteral("||' '||") : QStringLiteral("||"));
        kinds << key.kind;
    }
    const QString select = QStringLiteral("select ") + selected.join(QStringLiteral(", ")) +
                           QStringLiteral(" from ") + table.name;
    const QString order = shape.inKeyOrder ? QStringLiteral(" order by ") + kKey : QString();
    const QString byId = kKey + QStringLiteral(" = :id");
    // With the condition 标识 = :bs, keysAfter reads "where 标识 = :bs and 序号 > :last"; with none,
    // just "where 序号 > :last".
    return {.table = table.name,
            .keys = select + where(shape.where) + order,
            .keysAfter = select + where(both(shape.where, kKey + QStringLiteral(" > :last"))) + order,
            .row = QStringLiteral("select * from ") + table.name + where(byId),
            .kinds = kinds,
            .params = shape.params,
            .keysOf = shape.keysByRow && shape.where.isEmpty() ? select + where(byId) : QString()};
}

SourceListSql drugListSql() {
    return sourceListSql({.table = drugTable(), .keys = {{.joined = {"名称", "拼音", "规格"}}}});
}

SourceListSql formulaListSql() {
    return sourceListSql({.table = formulaTable(), .keys = {{.joined = {"名称", "拼音", "诊断"}}}});
}

// The keys must stand in the order of the prescription_key numbers, since callers pick a column by
// that number: 电话 is second here because Tel is 1.
SourceListSql prescriptionListSql() {
    return sourceListSql({.table = prescriptionTable(),
                          .keys = {{.joined = {"姓名", "拼音", "性别"}},
                                   {.joined = {"电话"}},
                                   {.joined = {"医生"}},
                                   {.joined = {"日期"}, .kind = KeyKind::Exact},
                                   {.joined = {"收费"}, .kind = KeyKind::Amount},
                                   {.joined = {"医生", "机号"}, .kind = KeyKind::Label, .quoted = true}},
                          .inKeyOrder = true});
}

} // namespace qm
