/*
 * Keeps an audit log in which each entry stores the hash of the one before it, so that an entry
 * altered or cut from the middle can be found. addAuditEntry writes through a database function on
 * a server and directly in a local file; AuditedWrite ties the entry to the transaction of the
 * change it describes. Both ways must build the same hash input, because auditChainProblem
 * recomputes it. pruneAuditLog records where the shortened chain begins, which that check relies
 * on.
 */
#include "store/audit_log.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/money.h"
#include "platform/services.h"
#include "store/permission.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace qm {

namespace {

ColumnLayout text(const char *name, int limit) {
    return {QString::fromUtf8(name), ColumnType::Text, limit};
}

// The fields the hash covers, in this order, joined by unit separators after
// the previous hash and a line break. The server's function joins the same.
constexpr int kHashedFields = 9;
// Keeps neighbouring fields apart: without it, "ab" then "c" would hash like "a" then "bc". The
// server's chr(31) is the same character.
const QChar kFieldSeparator(0x1f);

// Entries of all computers on a server take their place in the chain one at
// a time: this lock, held to the end of the write's transaction.
constexpr int kChainLock = 4303;

// The function runs with its owner's rights, so a role without insert on qm_audit can still add
// entries. It takes the lock before reading the last hash; in the other order two computers could
// chain to the same entry. Each argument goes through coalesce because concat_ws skips nulls,
// separator included, and the hash would then differ from auditEntryHash.
void createServerFunction(Database &db) {
    db.exec(
        QStringLiteral(
            "create or replace function public.qm_audit_add(p_number text, p_name text, p_machine text, "
            "p_host text, p_action text, p_table text, p_key text, p_summary text) returns void "
            "language plpgsql security definer set search_path = pg_catalog, public, pg_temp as $body$ "
            "declare previous text; stamp text; "
            "begin "
            "perform pg_catalog.pg_advisory_xact_lock(LOCK); "
            "select a.哈希 into previous from public.qm_audit a order by a.序号 desc limit 1; "
            "previous := coalesce(previous, ''); "
            // The server's clock dates an entry: a desk's clock may be set back.
            "stamp := pg_catalog.to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS'); "
            "insert into public.qm_audit (时间, 用户编号, 用户名, 机号, 主机, 操作, 数据表, 键, 摘要, "
            "前哈希, 哈希) values (stamp, coalesce(p_number, ''), coalesce(p_name, ''), "
            "coalesce(p_machine, ''), coalesce(p_host, ''), coalesce(p_action, ''), "
            "coalesce(p_table, ''), coalesce(p_key, ''), coalesce(p_summary, ''), previous, "
            "pg_catalog.encode(pg_catalog.sha256(pg_catalog.convert_to(previous || pg_catalog.chr(10) || "
            "pg_catalog.concat_ws(pg_catalog.chr(31), stamp, coalesce(p_number, ''), coalesce(p_name, ''), "
            "coalesce(p_machine, ''), coalesce(p_host, ''), coalesce(p_action, ''), coalesce(p_table, ''), "
            "coalesce(p_key, ''), coalesce(p_summary, '')), 'UTF8')), 'hex')); "
            "end $body$")
            .replace(QLatin1String("LOCK"), QString::number(kChainLock)));
    // PostgreSQL lets every role execute a new function by default; after this, other roles need a
    // grant, as grantAuditLog gives.
    db.exec(QStringLiteral("revoke all on function public.qm_audit_add(text, text, text, text, text, text, "
                           "text, text) from public"));
}

// Works by position, so a select read through here needs the column order of kSelectEntries: field
// i comes from column i + 1, from 时间 in column 1 to 哈希 in column 11.
AuditEntry entryFrom(const Statement &st) {
    AuditEntry e;
    e.seq = st.int64(0);
    QString *const fields[] = {&e.time,  &e.userNumber, &e.userName, &e.machine,      &e.host, &e.action,
                               &e.table, &e.key,        &e.summary,  &e.previousHash, &e.hash};
    for (int i = 0; i < 11; ++i)
        *fields[i] = st.value(i + 1).toString();
    return e;
}

const QString kSelectEntries = QStringLiteral(
    "select 序号, 时间, 用户编号, 用户名, 机号, 主机, 操作, 数据表, 键, 摘要, 前哈希, 哈希 from qm_audit");

// Makes a search text match itself in a LIKE pattern: 5%_a becomes 5\%\_a. The backslash is
// escaped too, being the escape character filteredSql names.
QString likeEscaped(const QString &text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Null, empty and blank text all come out empty, so describeChangedColumns sees no change between
// them and describeRow leaves them out.
QString shown(const ColumnLayout &column, const QVariant &value) {
    if (value.isNull())
        return {};
    if (column.type == ColumnType::Money)
        return formatMoney(value.toLongLong());
    return value.toString().trimmed();
}

} // namespace

// addAuditEntry gives insertRow its values in this column order, and the first nine are the hashed
// fields. 时间 needs 19 characters for yyyy-MM-dd HH:mm:ss, a hash 64 for 32 bytes in hex.
const TableLayout &auditTable() {
    static const TableLayout t{QStringLiteral("qm_audit"),
                               true,
                               {text("时间", 19),
                                text("用户编号", 50),
                                text("用户名", 50),
                                text("机号", 50),
                                text("主机", 100),
                                text("操作", 20),
                                text("数据表", 20),
                                text("键", 100),
                                {QStringLiteral("摘要"), ColumnType::Memo, 0},
                                text("前哈希", 64),
                                text("哈希", 64)}};
    return t;
}

// The copies to and from a server walk this list, so old log entries travel with their keys and
// hashes, and the copy's own entry chains to them.
QList<const TableLayout *> storedTables() {
    QList<const TableLayout *> tables = allTables();
    tables << &auditTable();
    return tables;
}

const QStringList &auditActions() {
    using namespace audit_action;
    static const QStringList all{
        SavedPrescription, SavedFollowUp, Added,       Changed, Deleted, Cleared, Settings,   Password,
        Permissions,       Login,         FailedLogin, Lock,    Unlock,  Import,  Restore,    Compact,
        Renumber,          Rekey,         Push,        Pull,    Migrate, Prune,   PastCaution};
    return all;
}

void addAuditLog(Database &db) {
    const TableLayout &table = auditTable();
    db.exec(table.createSql(db.sqlDialect()));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS qm_audit_time ON qm_audit (时间)"));
    // Keys given by a copy onto a server keep the server's counter ahead.
    db.supportAddedTable({table.name, table.hasKey});
    if (db.sqlDialect() == SqlDialect::Server)
        createServerFunction(db);
}

// For a server only. quotedRole must come already quoted, since it is pasted into the statements.
// New entries then go through qm_audit_add, which sets time and hashes itself.
void grantAuditLog(Database &db, const QString &quotedRole) {
    db.exec(QStringLiteral("revoke insert, update, delete, truncate on qm_audit from ") + quotedRole);
    // Nor may it move the entries' counter; it still reads where it stands (a pull does).
    const QString counter =
        db.scalar(QStringLiteral("select pg_catalog.pg_get_serial_sequence('public.qm_audit', '序号')"))
            .toString();
    db.exec(QStringLiteral("revoke usage, update on sequence ") + counter + QStringLiteral(" from ") +
            quotedRole);
    db.exec(QStringLiteral("grant select on qm_audit to ") + quotedRole);
    db.exec(QStringLiteral("grant execute on function public.qm_audit_add(text, text, text, text, text, "
                           "text, text, text) to ") +
            quotedRole);
}

// The input is the previous hash, a line break, then nine fields with eight separators. UTF-8 and
// lower-case hex match convert_to and encode in the server's function.
QString auditEntryHash(const AuditEntry &e) {
    const QString fields[kHashedFields] = {e.time,   e.userNumber, e.userName, e.machine, e.host,
                                           e.action, e.table,      e.key,      e.summary};
    QString joined = e.previousHash + QLatin1Char('\n');
    for (int i = 0; i < kHashedFields; ++i) {
        if (i > 0)
            joined += kFieldSeparator;
        joined += fields[i];
    }
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Opens no transaction: the caller's must be open, so that entry and change stand or fall together
// and, in a local file, no other writer comes between reading the last hash and the insert.
void addAuditEntry(Database &db, const AuditNote &note) {
    const WriteActor &actor = db.actor();
    if (db.sqlDialect() == SqlDialect::Server) {
        db.scalar(QStringLiteral("select public.qm_audit_add(:no, :name, :machine, :host, :action, :tbl, "
                                 ":key, :summary)"),
                  {{QStringLiteral(":no"), actor.number},
                   {QStringLiteral(":name"), actor.name},
                   {QStringLiteral(":machine"), actor.machine},
                   {QStringLiteral(":host"), actor.host},
                   {QStringLiteral(":action"), note.action},
                   {QStringLiteral(":tbl"), note.table},
                   {QStringLiteral(":key"), note.key},
                   {QStringLiteral(":summary"), note.summary}});
        return;
    }
    AuditEntry e;
    const QDateTime now = actor.clock ? actor.clock->now() : QDateTime::currentDateTime();
    // Fixed width from year to second, so text order is time order; the filters and pruneAuditLog
    // depend on that.
    e.time = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    e.userNumber = actor.number;
    e.userName = actor.name;
    e.machine = actor.machine;
    e.host = actor.host;
    e.action = note.action;
    e.table = note.table;
    e.key = note.key;
    e.summary = note.summary;
    // The write lock is ours (the transaction began immediate), so no other
    // program adds an entry between this read and the insert.
    e.previousHash =
        db.scalar(QStringLiteral("select 哈希 from qm_audit order by 序号 desc limit 1")).toString();
    e.hash = auditEntryHash(e);
    insertRow(db, auditTable(),
              {e.time, e.userNumber, e.userName, e.machine, e.host, e.action, e.table, e.key, e.summary,
               e.previousHash, e.hash});
}

// A DbError becomes false instead of reaching the caller. Inside a transaction already open, true
// means only that the entry was added; it lasts if that transaction commits.
bool noteEvent(Database &db, const AuditNote &note) {
    try {
        AuditedWrite(db).commit(note);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// Joins a transaction that is already open and otherwise starts its own, so a method using this
// class can run alone or within a larger write.
AuditedWrite::AuditedWrite(Database &db) : db_(db) {
    if (!db_.inTransaction())
        tx_.emplace(db_);
}

AuditedWrite::~AuditedWrite() = default;

// The entry goes in before the commit, so in a transaction of its own a failure to log leaves the
// change uncommitted too.
void AuditedWrite::commit(const AuditNote &note) {
    addAuditEntry(db_, note);
    commitWithoutEntry();
}

// In a joined transaction this does nothing: the code that opened it commits.
void AuditedWrite::commitWithoutEntry() {
    if (tx_)
        tx_->commit();
}

namespace {

// The statement of the entries the filter takes, newest first, and its values.
std::pair<QString, Params> filteredSql(const QString &columns, const AuditFilter &filter) {
    // Each filled field adds one condition: from and action alone give where 时间 >= :from and 操作 =
    // :action. The values are bound, not written into the text.
    QStringList where;
    Params params;
    if (!filter.from.isEmpty()) {
        where << QStringLiteral("时间 >= :from");
        params.push_back({QStringLiteral(":from"), filter.from});
    }
    if (!filter.to.isEmpty()) {
        // Every time of the last day sorts before its date followed by "~".
        where << QStringLiteral("时间 <= :to");
        params.emplace_back(QStringLiteral(":to"), QString(filter.to + QLatin1Char('~')));
    }
    if (!filter.user.isEmpty()) {
        where << QStringLiteral("(用户编号 = :user or 用户名 = :user)");
        params.push_back({QStringLiteral(":user"), filter.user.trimmed()});
    }
    if (!filter.action.isEmpty()) {
        where << QStringLiteral("操作 = :action");
        params.push_back({QStringLiteral(":action"), filter.action});
    }
    if (!filter.patient.isEmpty()) {
        where << QStringLiteral("摘要 like :patient escape '\\'");
        // The table has no patient column, so the name is looked for anywhere in 摘要, where
        // describeRow puts it.
        params.emplace_back(
            QStringLiteral(":patient"),
            QString(QLatin1Char('%') + likeEscaped(filter.patient.trimmed()) + QLatin1Char('%')));
    }
    QString sql = columns;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    sql += QStringLiteral(" order by 序号 desc");
    return {sql, params};
}

} // namespace

std::vector<AuditEntry> readAuditEntries(Database &db, const AuditFilter &filter) {
    std::vector<AuditEntry> entries;
    forEachAuditEntry(db, filter, [&](const AuditEntry &e) { entries.push_back(e); });
    return entries;
}

// take runs while the snapshot and the statement are open, so a slow one holds the read
// transaction longer.
qint64 forEachAuditEntry(Database &db, const AuditFilter &filter,
                         const std::function<void(const AuditEntry &)> &take) {
    const auto [sql, params] = filteredSql(kSelectEntries, filter);
    ReadTransaction snapshot(db);
    Statement st = db.prepareScan(sql);
    st.bindAll(params);
    qint64 count = 0;
    for (; st.next(); ++count)
        take(entryFrom(st));
    return count;
}

// Gives keys alone, newest first, so a caller can list a long log and fetch entries in portions
// with readAuditEntriesByKeys.
std::vector<qint64> auditEntryKeys(Database &db, const AuditFilter &filter) {
    const auto [sql, params] = filteredSql(QStringLiteral("select 序号 from qm_audit"), filter);
    Statement st = db.prepare(sql);
    st.bindAll(params);
    std::vector<qint64> keys;
    while (st.next())
        keys.push_back(st.int64(0));
    return keys;
}

// entries[i] belongs to keys[i]: a key not in the table gets a default AuditEntry. For keys 9, 7,
// 5 with 7 pruned meanwhile, the result still has three entries, the second a default one.
std::vector<AuditEntry> readAuditEntriesByKeys(Database &db, const std::vector<qint64> &keys) {
    ReadTransaction snapshot(db);
    Statement st = db.prepare(kSelectEntries + QStringLiteral(" where 序号 = :key"));
    std::vector<AuditEntry> entries;
    entries.reserve(keys.size());
    for (const qint64 key : keys) {
        st.reset();
        st.bind(QStringLiteral(":key"), key);
        entries.push_back(st.next() ? entryFrom(st) : AuditEntry());
    }
    return entries;
}

// Walks from the oldest entry to the newest and returns a message on the first break, or empty
// text when every link and hash holds.
QString auditChainProblem(Database &db) {
    // One view of the log throughout, though others go on writing.
    ReadTransaction snapshot(db);
    // A pruned log begins where the pruning said it would: its entry keeps
    // the previous hash of the first entry it kept.
    QStringList prunedAt;
    {
        Statement prunes = db.prepare(QStringLiteral("select 键 from qm_audit where 操作 = :prune"));
        prunes.bind(QStringLiteral(":prune"), audit_action::Prune);
        while (prunes.next())
            prunedAt << prunes.value(0).toString();
    }
    // One entry at a time: years of entries need not fit in memory.
    Statement st = db.prepareScan(kSelectEntries + QStringLiteral(" order by 序号"));
    QString previous;
    for (bool first = true; st.next(); first = false) {
        const AuditEntry e = entryFrom(st);
        // Only the first entry may follow one that is gone. If 1 and 2 of five entries are pruned,
        // entry 3 still holds the hash of 2, and the prune entry's 键 holds the same hash, so the
        // log may start at 3.
        const bool linked = first ? e.previousHash.isEmpty() || prunedAt.contains(e.previousHash)
                                  : e.previousHash == previous;
        if (!linked)
            return QStringLiteral("操作日志第 %1 条（%2）之前的日志被删除或改动过。").arg(e.seq).arg(e.time);
        if (auditEntryHash(e) != e.hash)
            return QStringLiteral("操作日志第 %1 条（%2）被改动过。").arg(e.seq).arg(e.time);
        previous = e.hash;
    }
    return {};
}

// Entries of beforeDay itself stay: their 时间 is longer than the bare date it starts with and does
// not sort below it. The delete and its entry share a transaction, since the delete alone would
// leave a start that auditChainProblem rejects. On a server the connection needs the delete right,
// which grantAuditLog takes from the program's role.
qint64 pruneAuditLog(Database &db, const QString &beforeDay) {
    Transaction tx(db);
    const Params day{{QStringLiteral(":day"), beforeDay}};
    const qint64 removed = db.exec(QStringLiteral("delete from qm_audit where 时间 < :day"), day);
    // Read after the delete, to get the previous hash held by the oldest entry left.
    const QString firstKept =
        db.scalar(QStringLiteral("select 前哈希 from qm_audit order by 序号 limit 1")).toString();
    addAuditEntry(db, {audit_action::Prune, auditTable().name, firstKept,
                       QStringLiteral("删除 %1 之前的日志 %2 条").arg(beforeDay).arg(removed)});
    tx.commit();
    return removed;
}

// before and after must follow the order of table.columns. Values are compared as shown, and parts
// are joined like 姓名：A → B；密码已更改. The result is also empty when 拼音 alone changed.
QString describeChangedColumns(const TableLayout &table, const RowValues &before, const RowValues &after) {
    QStringList parts;
    QStringList grantedOn, grantedOff;
    for (int i = 0; i < table.columns.size(); ++i) {
        const QString &column = table.columns[i].name;
        const QString was = shown(table.columns[i], before.value(i));
        const QString now = shown(table.columns[i], after.value(i));
        if (was == now)
            continue;
        // Only the fact of a new password is logged, neither the old value nor the new.
        if (column == QStringLiteral("密码")) {
            parts << QStringLiteral("密码已更改");
        } else if (table.name == QStringLiteral("manager") && column.startsWith(QStringLiteral("qx"))) {
            // The digits after qx are the permission's number: qx12 gives Permission(12).
            const auto p = Permission(column.mid(2).toInt());
            (before.value(i).toLongLong() != 0 ? grantedOff : grantedOn) << permissionCaption(p);
        } else if (column != QStringLiteral("拼音")) {
            parts << column + QStringLiteral("：") + was + QStringLiteral(" → ") + now;
        }
    }
    if (!grantedOn.isEmpty())
        parts << QStringLiteral("权限 关 → 开：") + grantedOn.join(QStringLiteral("、"));
    if (!grantedOff.isEmpty())
        parts << QStringLiteral("权限 开 → 关：") + grantedOff.join(QStringLiteral("、"));
    return parts.join(QStringLiteral("；"));
}

QString describeRow(const TableLayout &table, const RowValues &values) {
    // A prescription is named by its patient, visit and fee, not its long texts.
    static const QStringList kPrescriptionNamed{
        QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("年龄"),
        QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("诊断"),
        QStringLiteral("医生"), QStringLiteral("机号"), QStringLiteral("收费")};
    const bool prescription = table.name.compare(QStringLiteral("cfb"), Qt::CaseInsensitive) == 0;
    QStringList parts;
    for (int i = 0; i < table.columns.size(); ++i) {
        const QString &column = table.columns[i].name;
        const QString value = shown(table.columns[i], values.value(i));
        // 拼音, 密码 and the qx columns are left out for every table, so no password gets into the
        // log; the list of names limits prescriptions alone.
        if (value.isEmpty() || column == QStringLiteral("拼音") || column == QStringLiteral("密码") ||
            column.startsWith(QStringLiteral("qx")) || (prescription && !kPrescriptionNamed.contains(column)))
            continue;
        parts << column + QStringLiteral("：") + value;
    }
    return parts.join(QStringLiteral("；"));
}

} // namespace qm
