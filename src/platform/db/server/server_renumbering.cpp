// Renumbering a table on the server: the rows stay where they are and only
// their keys change.

#include "platform/db/server/server_database.h"
#include "platform/db/server/server_upkeep.h"

namespace qm {

namespace {

const QString kKey = QStringLiteral("序号");

} // namespace

qint64 ServerDatabase::keyCounter(const KeyedTable &table) {
    return scalar(QStringLiteral("select pg_sequence_last_value(pg_get_serial_sequence(:t, :c)::regclass)"),
                  {{QStringLiteral(":t"), table.name}, {QStringLiteral(":c"), kKey}})
        .toLongLong();
}

void ServerDatabase::raiseKeyCounter(const KeyedTable &table, qint64 highest) {
    const QString column = table.hasKey ? kKey : QStringLiteral("rowid");
    const qint64 now =
        scalar(QStringLiteral("select pg_sequence_last_value(pg_get_serial_sequence(:t, :c)::regclass)"),
               {{QStringLiteral(":t"), table.name}, {QStringLiteral(":c"), column}})
            .toLongLong();
    if (highest > now)
        scalar(QStringLiteral("select setval(pg_get_serial_sequence(:t, :c)::regclass, :v)"),
               {{QStringLiteral(":t"), table.name},
                {QStringLiteral(":c"), column},
                {QStringLiteral(":v"), highest}});
}

void ServerDatabase::lockForRenumbering(const QStringList &tables) {
    for (const QString &table : tables)
        exec(QStringLiteral("lock table %1 in share row exclusive mode").arg(table));
}

qint64 ServerDatabase::renumberTableKeys(const QString &table,
                                         const std::function<void(qint64 rows)> &advance) {
    // Each key changes twice: logged row by row, that would be four entries
    // a row. One entry a table tells every computer to read it again.
    const bool logged = hasTable(QStringLiteral("qm_changes"));
    if (logged)
        exec(QStringLiteral("set local quenmori.quiet = on"));
    // Each key first to minus its place in key order, then the sign turned,
    // so no key meets one still in use on the way.
    const qint64 rows =
        exec(QStringLiteral("update %1 set %2 = -numbered.place from (select %2 as old, row_number() over "
                            "(order by %2) as place from %1) as numbered where %1.%2 = numbered.old")
                 .arg(table, kKey));
    exec(QStringLiteral("update %1 set %2 = -%2 where %2 < 0").arg(table, kKey));
    advance(rows);
    return rows;
}

void ServerDatabase::noteTablesRewritten(const QStringList &tables) {
    if (!hasTable(QStringLiteral("qm_changes")))
        return;
    for (const QString &table : tables)
        scalar(QStringLiteral("select qm_note_rewritten(:t)"), {{QStringLiteral(":t"), table.toLower()}});
}

void ServerDatabase::keysRenumbered(const std::vector<std::pair<QString, qint64>> &numbered) {
    // Only once the new keys are committed: one below a key still in use
    // would hand that key out again.
    for (const auto &[table, rows] : numbered)
        setKeyCounter(*this, table, kKey, rows);
}

} // namespace qm
