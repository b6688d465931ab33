#pragma once

#include "platform/db/transaction.h"
#include "store/table_layout.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qm {

class Database;

// The log of who changed what: one entry for every write the program makes
// for a user, written in the same transaction as the write. Each entry is
// chained to the one before by a hash, so an entry removed or edited later
// shows in the check. On a server the program's role adds entries only
// through the owner's function and may neither change nor delete them.
const TableLayout &auditTable(); // qm_audit

// Every table a copy of the database carries (backups, compaction, a copy
// onto a server and back) and a check counts: the six, then the log.
QList<const TableLayout *> storedTables();

// The actions as the log names them; the window's action filter offers these.
namespace audit_action {
inline const QString Added = QStringLiteral("新增");
inline const QString Changed = QStringLiteral("修改");
inline const QString Deleted = QStringLiteral("删除");
inline const QString Cleared = QStringLiteral("全部清空");
inline const QString SavedPrescription = QStringLiteral("保存处方");
inline const QString SavedFollowUp = QStringLiteral("保存回访");
inline const QString Settings = QStringLiteral("修改设置");
inline const QString Password = QStringLiteral("修改密码");
inline const QString Permissions = QStringLiteral("修改权限");
inline const QString Login = QStringLiteral("登录");
inline const QString FailedLogin = QStringLiteral("登录失败");
inline const QString Lock = QStringLiteral("锁屏");
inline const QString Unlock = QStringLiteral("解锁");
inline const QString Import = QStringLiteral("导入");
inline const QString Restore = QStringLiteral("恢复");
inline const QString Compact = QStringLiteral("压缩");
inline const QString Renumber = QStringLiteral("重新编号");
inline const QString Rekey = QStringLiteral("更换密钥");
inline const QString Push = QStringLiteral("上传到服务器");
inline const QString Pull = QStringLiteral("从服务器取回");
inline const QString Migrate = QStringLiteral("迁移");
inline const QString Prune = QStringLiteral("清理日志");
// A slip saved or printed although the desk showed it cautions.
inline const QString PastCaution = QStringLiteral("忽略用药提醒");
} // namespace audit_action

// Every action in the order the window lists them.
const QStringList &auditActions();

// What one write says of itself; who, where and when come from the connection.
struct AuditNote {
    QString action;
    QString table; // the table as the program names it ("cfb"); empty for none
    QString key;   // the row's key as text; empty for none
    QString summary;
};

struct AuditEntry {
    qint64 seq = 0; // 序号
    QString time;   // "YYYY-MM-DD HH:MM:SS"
    QString userNumber;
    QString userName;
    QString machine;
    QString host;
    QString action;
    QString table;
    QString key;
    QString summary;
    QString previousHash;
    QString hash;
};

// The schema step that adds the log to a database at the version before:
// the table, and on a server the owner's function that adds entries.
// Also run by createTables for a new database. Throws DbError.
void addAuditLog(Database &db);

// On a server: the program's role reads the log and adds entries through the
// function only. Throws DbError.
void grantAuditLog(Database &db, const QString &quotedRole);

// Writes the entry; the caller holds the write's transaction. Throws DbError.
void addAuditEntry(Database &db, const AuditNote &note);

// Logs an event that goes with no write (a login, the screen lock) in a
// transaction of its own. A database that cannot be written then loses the
// entry, never the event: gives false and throws nothing.
bool noteEvent(Database &db, const AuditNote &note);

// A write and its entry as one unit: begins a transaction unless the caller
// holds one already; commit() writes the entry and commits. Going out of
// scope without commit() rolls the write back.
class AuditedWrite {
  public:
    explicit AuditedWrite(Database &db);
    ~AuditedWrite();
    AuditedWrite(const AuditedWrite &) = delete;
    AuditedWrite &operator=(const AuditedWrite &) = delete;
    void commit(const AuditNote &note);
    // For a write that has added its entries itself.
    void commitWithoutEntry();

  private:
    Database &db_;
    std::optional<Transaction> tx_;
};

// Which entries to read; empty members take every entry. Dates are
// "YYYY-MM-DD", both included; user matches the 编号 or the name; patient
// is looked for in the summary.
struct AuditFilter {
    QString from;
    QString to;
    QString user;
    QString action;
    QString patient;
};

// The entries the filter takes, newest first. Throws DbError.
std::vector<AuditEntry> readAuditEntries(Database &db, const AuditFilter &filter = {});
// The same one entry at a time, for a log too long to hold; gives the count.
qint64 forEachAuditEntry(Database &db, const AuditFilter &filter,
                         const std::function<void(const AuditEntry &)> &take);
// Just their keys (序号), for a list that reads its rows when shown.
std::vector<qint64> auditEntryKeys(Database &db, const AuditFilter &filter = {});
// The entries of the keys, in the keys' order; a key without an entry (pruned
// meanwhile) gives an entry with seq 0. Throws DbError.
std::vector<AuditEntry> readAuditEntriesByKeys(Database &db, const std::vector<qint64> &keys);

// What the check finds wrong with the chain of entries: empty when every
// entry is as written and none between is missing. Throws DbError.
QString auditChainProblem(Database &db);

// Removes the entries dated before the day ("YYYY-MM-DD") and logs that it
// did, in one transaction; gives how many went. Throws DbError.
qint64 pruneAuditLog(Database &db, const QString &beforeDay);

// "名称：甲 → 乙；规格：…" for the columns that differ (a password is only
// said to have changed; permission flags by their check boxes).
QString describeChangedColumns(const TableLayout &table, const RowValues &before, const RowValues &after);
// "名称：甲；规格：…" for the non-empty columns of a row, initials left out.
QString describeRow(const TableLayout &table, const RowValues &values);

// The entry's hash as both engines compute it. Exposed for the tests.
QString auditEntryHash(const AuditEntry &entry);

} // namespace qm
