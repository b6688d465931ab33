#include "maintenance/renumbering.h"

#include "platform/db/database.h"
#include "platform/db/server/server_upkeep.h"
#include "platform/db/statement.h"
#include "store/audit_log.h"
#include "store/caution_rules.h"
#include "store/schema.h"
#include "store/table_layout.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace qm {

namespace {

const QString kKey = QStringLiteral("序号");
const QString kRebuilt = QStringLiteral("renumbered_rows");
constexpr qint64 kChunk = 20000;

QList<const TableLayout *> renumberedTables() {
    return {&prescriptionTable(), &drugTable(), &formulaTable(), &termTable()};
}

QStringList statementsOf(Database &db, const QString &type, const QString &table) {
    Statement st = db.prepare(QStringLiteral("select sql from sqlite_master where type = :type and "
                                             "lower(tbl_name) = lower(:table) and sql is not null"));
    st.bind(QStringLiteral(":type"), type).bind(QStringLiteral(":table"), table);
    QStringList sql;
    while (st.next())
        sql << st.value(0).toString();
    return sql;
}

QStringList columnsBesideKey(Database &db, const QString &table) {
    Statement st = db.prepare(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    QStringList columns;
    while (st.next()) {
        const QString name = st.value(1).toString();
        if (name != kKey)
            columns << name;
    }
    return columns;
}

// Copies the rows in key order into a new table of the same definition,
// whose key then counts 1…n, and puts it in the old table's place.
void rebuild(Database &db, const TableLayout &table, Batch &batch) {
    const QStringList created = statementsOf(db, QStringLiteral("table"), table.name);
    if (created.size() != 1)
        throw DbError(QStringLiteral("no such table: ") + table.name);
    const QStringList indexes = statementsOf(db, QStringLiteral("index"), table.name);
    QString definition = created.first();
    const QRegularExpression head(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+("?)%1\1)").arg(table.name),
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(definition);
    if (!match.hasMatch())
        throw DbError(QStringLiteral("unexpected definition of ") + table.name);
    definition.replace(match.capturedStart(), match.capturedLength(),
                       QStringLiteral("CREATE TABLE ") + kRebuilt);
    db.exec(definition);

    const QString columns = columnsBesideKey(db, table.name).join(QStringLiteral(", "));
    Statement boundary = db.prepare(QStringLiteral("select %1 from %2 where %1 > :after order by %1 limit 1 "
                                                   "offset :skip")
                                        .arg(kKey, table.name));
    Statement copy = db.prepare(QStringLiteral("insert into %1 (%2) select %2 from %3 where %4 > :after and "
                                               "%4 <= :upto order by %4")
                                    .arg(kRebuilt, columns, table.name, kKey));
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        boundary.bind(QStringLiteral(":after"), after).bind(QStringLiteral(":skip"), kChunk - 1);
        const qint64 upto = boundary.next() ? boundary.int64(0) : std::numeric_limits<qint64>::max();
        boundary.reset();
        copy.bind(QStringLiteral(":after"), after).bind(QStringLiteral(":upto"), upto);
        batch.advance(copy.exec());
        copy.reset();
        if (upto == std::numeric_limits<qint64>::max())
            break;
        after = upto;
    }
    // Dropping the table drops its indexes and its key sequence; the rename
    // carries the new table's sequence (n) over to the old name.
    db.exec(QStringLiteral("DROP TABLE ") + table.name);
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(kRebuilt, table.name));
    for (const QString &index : indexes)
        db.exec(index);
}

// On a server the rows stay where they are and only their keys change:
// each first to minus its place in key order, then the sign turned, so no key
// meets one still in use on the way. Gives the number of rows.
qint64 renumberInPlace(Database &db, const TableLayout &table, Batch &batch) {
    const qint64 rows =
        db.exec(QStringLiteral("update %1 set %2 = -numbered.place from (select %2 as old, row_number() over "
                               "(order by %2) as place from %1) as numbered where %1.%2 = numbered.old")
                    .arg(table.name, kKey));
    db.exec(QStringLiteral("update %1 set %2 = -%2 where %2 < 0").arg(table.name, kKey));
    batch.advance(rows);
    return rows;
}

// The tables renumbered and their rows, numbered from 1 now.
QString renumberedSummary(Database &db) {
    QStringList parts;
    for (const TableLayout *table : renumberedTables())
        parts << QStringLiteral("%1 %2 行").arg(table->name).arg(countRows(db, *table));
    return QStringLiteral("重新编号：") + parts.join(QStringLiteral("，"));
}

void renumberOnServer(Database &db, qint64 total, const Batch::Progress &progress) {
    QList<QPair<const TableLayout *, qint64>> numbered;
    Batch::run(db, total, progress, [&](Batch &batch) {
        numbered.clear();
        // Each key changes twice: logged row by row, that would be four
        // entries a row. One entry a table tells every computer to read it again.
        for (const TableLayout *table : renumberedTables())
            db.exec(QStringLiteral("lock table %1 in share row exclusive mode").arg(table->name));
        refuseWhileOthersConnected(db, QStringLiteral("重新编号"));
        followRenumberedPrescriptions(db);
        const bool logged = db.hasTable(QStringLiteral("qm_changes"));
        if (logged)
            db.exec(QStringLiteral("set local quenmori.quiet = on"));
        for (const TableLayout *table : renumberedTables())
            numbered.append({table, renumberInPlace(db, *table, batch)});
        // Every key changed: a computer that kept its connection meanwhile
        // reads everything again, as one that connects again does.
        if (logged && !noteDatabaseReplaced(db))
            for (const TableLayout *table : renumberedTables())
                db.scalar(QStringLiteral("select qm_note_rewritten(:t)"),
                          {{QStringLiteral(":t"), table->name.toLower()}});
        addAuditEntry(db, {audit_action::Renumber, {}, {}, renumberedSummary(db)});
    });
    // The counters go back only once the new keys are committed: a counter is
    // not rolled back with the rows, and one below a key still in use would
    // hand that key out again.
    for (const auto &[table, rows] : numbered)
        setKeyCounter(db, table->name, kKey, rows);
}

} // namespace

void renumberKeys(Database &db, const Batch::Progress &progress) {
    qint64 total = 0;
    for (const TableLayout *table : renumberedTables())
        total += countRows(db, *table);
    if (db.sqlDialect() == SqlDialect::Server) {
        renumberOnServer(db, total, progress);
        return;
    }
    Batch::run(db, total, progress, [&](Batch &batch) {
        batch.setReportEvery(kChunk);
        db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kRebuilt);
        followRenumberedPrescriptions(db);
        for (const TableLayout *table : renumberedTables())
            rebuild(db, *table, batch);
        addAuditEntry(db, {audit_action::Renumber, {}, {}, renumberedSummary(db)});
    });
}

} // namespace qm
