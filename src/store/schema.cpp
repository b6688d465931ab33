#include "store/schema.h"

#include "platform/case_fold.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "store/audit_log.h"
#include "store/table_layout.h"

namespace qm {

namespace {

// The search path of the functions that run with the schema owner's rights:
// the server's own names first and the session's temporary tables last, so
// nothing a caller makes for itself stands in for one of ours. Their bodies
// name our objects with their schema besides.
constexpr const char *kOwnerSearchPath = "pg_catalog, public, pg_temp";

// A text as a literal of the server's statements.
QString serverLiteral(const QString &text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The server's `like` compares letters exactly; ours ignores case by
// foldedUnit(), as the in-memory index does. Operators of that name in the
// database's own schema come before the server's (the program connects with
// the search path public, pg_catalog), so every `like` of our statements
// compares folded texts. The wildcards and the escape never fold, so a
// pattern keeps its meaning.
void createCaselessLike(Database &db) {
    QString from, to;
    for (char32_t u = 1; u <= 0xFFFF; ++u) {
        const auto unit = char16_t(u);
        const char16_t folded = foldedUnit(unit);
        if (folded == unit || QChar::isSurrogate(unit))
            continue;
        if (folded == u'%' || folded == u'_' || folded == u'\\' || unit == u'%' || unit == u'_' ||
            unit == u'\\')
            continue;
        from += QChar(unit);
        to += QChar(folded);
    }
    const QString fold = QStringLiteral("pg_catalog.translate($%1, ") + serverLiteral(from) +
                         QStringLiteral(", ") + serverLiteral(to) + QLatin1Char(')');
    const QString body = fold.arg(1) + QStringLiteral(" operator(pg_catalog.~~) ") + fold.arg(2);
    db.exec(
        QStringLiteral("create or replace function public.qm_like(text, text) returns boolean language sql "
                       "immutable parallel safe as $body$ select ") +
        body + QStringLiteral(" $body$"));
    db.exec(QStringLiteral(
                "create or replace function public.qm_not_like(text, text) returns boolean language sql "
                "immutable parallel safe as $body$ select not (") +
            body + QStringLiteral(") $body$"));
    db.exec(QStringLiteral("create operator public.~~ (leftarg = text, rightarg = text, function = qm_like, "
                           "negator = operator(public.!~~))"));
    db.exec(
        QStringLiteral("create operator public.!~~ (leftarg = text, rightarg = text, function = qm_not_like, "
                       "negator = operator(public.~~))"));
}

// Nobody but the owner (and the triggers that run as the owner) may call it.
bool hasFunction(Database &db, const QString &signature) {
    return db
        .scalar(QStringLiteral("select to_regprocedure(:f) is not null"), {{QStringLiteral(":f"), signature}})
        .toBool();
}

void ownerOnly(Database &db, const QString &function) {
    db.exec(QStringLiteral("revoke all on function %1 from public").arg(function));
}

// A row given its 序号 by an import or a copy moves its table's counter
// forward, never back: the program's role may not set a counter itself (one
// set back makes every later save fail on a key in use), so this runs with
// the owner's rights.
void createKeysAhead(Database &db) {
    db.exec(
        QStringLiteral("create or replace function public.qm_keys_ahead() returns trigger language plpgsql "
                       "security definer set search_path = %1 as $body$ "
                       "declare counter regclass := pg_get_serial_sequence(format('%I.%I', tg_table_schema, "
                       "tg_table_name), '序号')::regclass; "
                       "begin "
                       "if new.序号 > coalesce(pg_sequence_last_value(counter), 0) then "
                       "perform setval(counter, new.序号); "
                       "end if; "
                       "return new; "
                       "end $body$")
            .arg(QLatin1String(kOwnerSearchPath)));
    ownerOnly(db, QStringLiteral("public.qm_keys_ahead()"));
}

// A row given its 序号 by an import or a copy keeps the server's counter
// ahead of it, as the file engine's keys stay ahead of the highest ever used.
void keepKeysAhead(Database &db, const TableLayout &table) {
    db.exec(QStringLiteral("create trigger ") + table.name.toLower() +
            QStringLiteral("_keys_ahead before insert on ") + table.name +
            QStringLiteral(" for each row execute function public.qm_keys_ahead()"));
}

// The file engine's quote(): a text between single quotes with each quote
// doubled, NULL for null, and nothing else escaped (the server's own
// quote_nullable() writes backslashes the E'…' way), so a statement that
// labels rows by their quoted texts reads the same on either engine.
void createFileQuote(Database &db) {
    db.exec(QStringLiteral(
        "create or replace function public.quote(text) returns text language sql immutable parallel "
        "safe as $body$ select case when $1 is null then 'NULL' else '''' || "
        "pg_catalog.replace($1, '''', '''''') || '''' end $body$"));
}

// Every row written to our tables is logged with its transaction, and the
// listening connections are told at commit (see Database::takeOthersWrites),
// so every computer's lists follow the others'. Statement triggers see a
// whole import or delete at once; the log keeps the latest rows only, let
// go of a few hundred at a time by whichever write comes along, never
// waiting for rows another transaction is letting go (an import may hold
// them for a minute). The functions run as the schema's owner: the program's
// role reads the log and may not write it.
constexpr qint64 kChangesKept = 200000;

// An owner's function that logs one row of whole-table work and tells the
// listening connections.
void createNoteFunction(Database &db, const char *head, const char *row) {
    db.exec(QStringLiteral("create or replace function public.%1 returns void language sql security "
                           "definer set search_path = %2 as $body$ insert into public.qm_changes (tbl, op) "
                           "values %3; select pg_notify('qm_changes', ''); $body$")
                .arg(QLatin1String(head), QLatin1String(kOwnerSearchPath), QLatin1String(row)));
}

void createChangeLog(Database &db) {
    db.exec(QStringLiteral(
        "create table if not exists qm_changes (seq bigint generated always as identity primary key, "
        "xid xid8 not null default pg_catalog.pg_current_xact_id(), "
        "pid integer not null default pg_catalog.pg_backend_pid(), tbl text not null, key bigint, "
        "op text not null)"));
    db.exec(QStringLiteral("create index if not exists qm_changes_xid on qm_changes (xid)"));
    db.exec(QStringLiteral(
                "create or replace function public.qm_note_changes() returns trigger language plpgsql "
                "security definer set search_path = PATH as $body$ "
                "declare keyed text := tg_argv[0]; newest bigint; "
                "begin "
                // Only the owner's own bulk work (a copy, a renumbering) goes unlogged.
                "if current_setting('quenmori.quiet', true) = 'on' and pg_has_role(session_user, "
                "(select c.relowner from pg_class c where c.oid = 'public.qm_changes'::regclass), 'MEMBER') "
                "then return null; end if; "
                "if tg_op = 'INSERT' then "
                "execute format('insert into public.qm_changes (tbl, key, op) select %L, %I, ''I'' from "
                "new_rows', "
                "tg_table_name, keyed); "
                "elsif tg_op = 'DELETE' then "
                "execute format('insert into public.qm_changes (tbl, key, op) select %L, %I, ''D'' from "
                "old_rows', "
                "tg_table_name, keyed); "
                "else "
                "execute format('insert into public.qm_changes (tbl, key, op) select %1$L, n.%2$I, ''U'' "
                "from new_rows "
                "n "
                "union all select %1$L, o.%2$I, ''D'' from old_rows o where not exists "
                "(select 1 from new_rows n where n.%2$I = o.%2$I)', tg_table_name, keyed); "
                "end if; "
                "perform pg_notify('qm_changes', ''); "
                "if random() < 0.002 then "
                "select max(seq) into newest from public.qm_changes; "
                "delete from public.qm_changes where seq in (select seq from public.qm_changes where seq < "
                "newest - KEPT "
                "for update skip locked); "
                "end if; "
                "return null; "
                "end $body$")
                .replace(QLatin1String("KEPT"), QString::number(kChangesKept))
                .replace(QLatin1String("PATH"), QLatin1String(kOwnerSearchPath)));
    ownerOnly(db, QStringLiteral("public.qm_note_changes()"));
    // Work that rewrites a whole table (renumbering) is logged as one row:
    // every computer reads that table again. Only the owner does such work;
    // a desk calling it would make every other desk read everything again.
    createNoteFunction(db, "qm_note_rewritten(tbl text)", "(tbl, 'T')");
    ownerOnly(db, QStringLiteral("public.qm_note_rewritten(text)"));
    // Work that replaces the database's rows as a whole (a restore, a
    // renumbering): every computer, even one that stayed connected, reads
    // everything again.
    createNoteFunction(db, "qm_note_replaced()", "('*', 'R')");
    ownerOnly(db, QStringLiteral("public.qm_note_replaced()"));
    for (const TableLayout *table : allTables()) {
        const QString name = table->name.toLower();
        const QString keyed = serverLiteral(table->hasKey ? QStringLiteral("序号") : QStringLiteral("rowid"));
        const std::pair<const char *, const char *> kinds[] = {
            {"insert", "new table as new_rows"},
            {"update", "old table as old_rows new table as new_rows"},
            {"delete", "old table as old_rows"}};
        for (const auto &[event, tables] : kinds) {
            const QString trigger = QStringLiteral("%1_noted_%2").arg(name, QLatin1String(event));
            db.exec(QStringLiteral("drop trigger if exists %1 on %2").arg(trigger, table->name));
            db.exec(QStringLiteral("create trigger %1 after %2 on %3 referencing %4 for each statement "
                                   "execute function public.qm_note_changes(%5)")
                        .arg(trigger, QLatin1String(event), table->name, QLatin1String(tables), keyed));
        }
    }
}

void createServerSchema(Database &db) {
    for (const TableLayout *table : allTables())
        db.exec(table->createSql(SqlDialect::Server));
    createCaselessLike(db);
    createFileQuote(db);
    createKeysAhead(db);
    for (const TableLayout *table : allTables())
        if (table->hasKey)
            keepKeysAhead(db, *table);
    createChangeLog(db);
}

} // namespace

void createSchema(Database &db) {
    Transaction tx(db);
    createTables(db);
    tx.commit();
}

void createTables(Database &db) {
    if (db.sqlDialect() == SqlDialect::Server) {
        createServerSchema(db);
    } else {
        for (const TableLayout *table : allTables())
            db.exec(table->createSql());
    }
    addAuditLog(db);
    createIndexes(db);
    db.setUserVersion(kSchemaVersion);
}

void createTable(Database &db, const TableLayout &table) {
    db.exec(table.createSql(db.sqlDialect()));
    if (db.sqlDialect() != SqlDialect::Server)
        return;
    if (table.hasKey)
        keepKeysAhead(db, table);
}

bool noteDatabaseReplaced(Database &db) {
    if (!db.othersWritesArrive() || !hasFunction(db, QStringLiteral("public.qm_note_replaced()")))
        return false;
    db.scalar(QStringLiteral("select public.qm_note_replaced()"));
    return true;
}

void ensureChangeLog(Database &db) {
    if (!db.othersWritesArrive())
        return;
    createKeysAhead(db);
    createChangeLog(db);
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
