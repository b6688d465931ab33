#include "store/schema.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "store/audit_log.h"
#include "store/table_layout.h"

namespace qm {

namespace {

bool hasFunction(Database &db, const QString &signature) {
    return db
        .scalar(QStringLiteral("select to_regprocedure(:f) is not null"), {{QStringLiteral(":f"), signature}})
        .toBool();
}

std::vector<KeyedTable> keyedTables() {
    std::vector<KeyedTable> out;
    for (const TableLayout *table : allTables())
        out.push_back({table->name, table->hasKey});
    return out;
}

} // namespace

void createSchema(Database &db) {
    Transaction tx(db);
    createTables(db);
    tx.commit();
}

void createTables(Database &db) {
    for (const TableLayout *table : allTables())
        db.exec(table->createSql(db.sqlDialect()));
    db.createEngineSupport(keyedTables());
    addAuditLog(db);
    createIndexes(db);
    db.setUserVersion(kSchemaVersion);
}

void createTable(Database &db, const TableLayout &table) {
    db.exec(table.createSql(db.sqlDialect()));
    db.supportAddedTable({table.name, table.hasKey});
}

bool noteDatabaseReplaced(Database &db) {
    if (!db.othersWritesArrive() || !hasFunction(db, QStringLiteral("public.qm_note_replaced()")))
        return false;
    db.scalar(QStringLiteral("select public.qm_note_replaced()"));
    return true;
}

void ensureChangeLog(Database &db) {
    db.ensureChangeLog(keyedTables());
}

void grantProgramRole(Database &db, const QString &role) {
    // The name goes through the server's own quoting, never pasted as typed.
    const QString name =
        db.scalar(QStringLiteral("select quote_ident(:role)"), {{QStringLiteral(":role"), role}}).toString();
    // Whatever was granted before (by hand, or taken by a way round these
    // rights) goes first.
    db.exec(QStringLiteral("revoke all on all tables in schema public from ") + name);
    db.exec(QStringLiteral("revoke all on all sequences in schema public from ") + name);
    db.exec(QStringLiteral("grant select, insert, update, delete on all tables in schema public to ") + name);
    // A counter moves by taking the next key, or forward by the owner's
    // trigger; never set by hand.
    db.exec(QStringLiteral("grant usage, select on all sequences in schema public to ") + name);
    // The functions our statements call run with the caller's rights; only
    // the program's role and the owner need them.
    for (const char *function :
         {"public.qm_like(text, text)", "public.qm_not_like(text, text)", "public.quote(text)"}) {
        if (!hasFunction(db, QLatin1String(function)))
            continue; // a database made before it, which does without
        db.exec(QStringLiteral("revoke all on function %1 from public").arg(QLatin1String(function)));
        db.exec(QStringLiteral("grant execute on function %1 to ").arg(QLatin1String(function)) + name);
    }
    if (db.hasTable(QStringLiteral("qm_changes"))) {
        // The change log is written by the owner's triggers only, and the
        // call that makes every computer read a table again is the owner's.
        db.exec(QStringLiteral("revoke insert, update, delete, truncate on qm_changes from ") + name);
        db.exec(QStringLiteral("revoke all on function public.qm_note_rewritten(text) from public, ") + name);
        if (hasFunction(db, QStringLiteral("public.qm_note_replaced()")))
            db.exec(QStringLiteral("revoke all on function public.qm_note_replaced() from public, ") + name);
    }
    if (db.hasTable(auditTable().name))
        grantAuditLog(db, name);
}

// The in-memory index of the prescriptions reads these columns of every row
// in stored order (see prescriptionListSql()); this index holds just them,
// led by 序号, so the read skips the long texts and needs no sorting. Files
// made before have an index without 机号 (cfb_stored_keys), in name order
// (cfb_keys) or a narrower one (cfb_search), which are replaced once.
void ensurePrescriptionKeyIndex(Database &db) {
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS cfb_listed_keys ON cfb "
                           "(序号, 姓名, 拼音, 性别, 电话, 医生, 日期, 收费, 机号)"));
    for (const char *replaced : {"cfb_stored_keys", "cfb_keys", "cfb_search"})
        db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(replaced));
}

void ensureIndexes(Database &db) {
    // The program's role on a server may not change the schema: the server's
    // indexes are made with it (server init) and by its upgrades.
    if (db.schemaUpgradedOnOpen())
        createIndexes(db);
}

void createIndexes(Database &db) {
    ensurePrescriptionKeyIndex(db);
    // 日期 and 时间 nearly single out a visit, 名称 a drug:
    // an import's look-up for rows already stored stays quick however many
    // rows there are.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS cfb_visit ON cfb (日期, 时间)"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ypb_name ON ypb (名称)"));
}

} // namespace qm
