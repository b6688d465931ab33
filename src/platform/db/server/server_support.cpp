// What a server database keeps beside our tables, so it behaves as the file
// engine does: the caseless `like`, the file engine's quote(), key counters
// that stay ahead of keys written by hand, and the log of changes through
// which the computers follow each other's writes.

#include "platform/case_fold.h"
#include "platform/db/server/server_database.h"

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
void keepKeysAhead(Database &db, const KeyedTable &table) {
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
// listening connections are told at commit (see ServerDatabase::takeOthersWrites),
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

void createChangeLog(Database &db, const std::vector<KeyedTable> &tables) {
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
    for (const KeyedTable &table : tables) {
        const QString name = table.name.toLower();
        const QString keyed = serverLiteral(table.hasKey ? QStringLiteral("序号") : QStringLiteral("rowid"));
        const std::pair<const char *, const char *> kinds[] = {
            {"insert", "new table as new_rows"},
            {"update", "old table as old_rows new table as new_rows"},
            {"delete", "old table as old_rows"}};
        for (const auto &[event, kindsOf] : kinds) {
            const QString trigger = QStringLiteral("%1_noted_%2").arg(name, QLatin1String(event));
            db.exec(QStringLiteral("drop trigger if exists %1 on %2").arg(trigger, table.name));
            db.exec(QStringLiteral("create trigger %1 after %2 on %3 referencing %4 for each statement "
                                   "execute function public.qm_note_changes(%5)")
                        .arg(trigger, QLatin1String(event), table.name, QLatin1String(kindsOf), keyed));
        }
    }
}

} // namespace

void ServerDatabase::createEngineSupport(const std::vector<KeyedTable> &tables) {
    createCaselessLike(*this);
    createFileQuote(*this);
    createKeysAhead(*this);
    for (const KeyedTable &table : tables)
        if (table.hasKey)
            keepKeysAhead(*this, table);
    createChangeLog(*this, tables);
}

void ServerDatabase::supportAddedTable(const KeyedTable &table) {
    if (table.hasKey)
        keepKeysAhead(*this, table);
}

void ServerDatabase::ensureChangeLog(const std::vector<KeyedTable> &tables) {
    createKeysAhead(*this);
    createChangeLog(*this, tables);
}

} // namespace qm
