#include "maintenance/renumbering.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "store/audit_log.h"
#include "store/caution_rules.h"
#include "store/schema.h"
#include "store/table_layout.h"

#include <QStringList>

namespace qm {

namespace {

// Rows a progress report stands for.
constexpr qint64 kChunk = 20000;

QList<const TableLayout *> renumberedTables() {
    return {&prescriptionTable(), &drugTable(), &formulaTable(), &termTable()};
}

// The tables renumbered and their rows, numbered from 1 now.
QString renumberedSummary(Database &db) {
    QStringList parts;
    for (const TableLayout *table : renumberedTables())
        parts << QStringLiteral("%1 %2 行").arg(table->name).arg(countRows(db, *table));
    return QStringLiteral("重新编号：") + parts.join(QStringLiteral("，"));
}

} // namespace

void renumberKeys(Database &db, const Batch::Progress &progress) {
    qint64 total = 0;
    for (const TableLayout *table : renumberedTables())
        total += countRows(db, *table);
    QStringList names;
    for (const TableLayout *table : renumberedTables())
        names << table->name;
    std::vector<std::pair<QString, qint64>> numbered;
    Batch::run(db, total, progress, [&](Batch &batch) {
        numbered.clear();
        batch.setReportEvery(kChunk);
        db.lockForRenumbering(names);
        refuseWhileOthersConnected(db, QStringLiteral("重新编号"));
        followRenumberedPrescriptions(db);
        for (const QString &table : names)
            numbered.emplace_back(
                table, db.renumberTableKeys(table, [&batch](qint64 rows) { batch.advance(rows); }));
        // Every key changed: a computer that kept its connection meanwhile
        // reads everything again, as one that connects again does.
        if (!noteDatabaseReplaced(db))
            db.noteTablesRewritten(names);
        addAuditEntry(db, {audit_action::Renumber, {}, {}, renumberedSummary(db)});
    });
    db.keysRenumbered(numbered);
}

} // namespace qm
