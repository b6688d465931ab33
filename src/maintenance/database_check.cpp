#include "maintenance/database_check.h"

#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "store/audit_log.h"
#include "store/schema_upgrades.h"
#include "store/table_layout.h"

#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace qm {

RowCounts countAllRows(Database &db) {
    RowCounts counts;
    for (const TableLayout *table : storedTables()) {
        // A database from before the log (a server not yet upgraded) has none to count.
        if (table == &auditTable() && !db.hasTable(table->name))
            continue;
        counts.append({table->name, countRows(db, *table)});
    }
    return counts;
}

QString describeCounts(const RowCounts &counts) {
    QStringList parts;
    for (const auto &[table, rows] : counts)
        parts << table + QLatin1Char(' ') + QString::number(rows);
    return parts.join(QStringLiteral(", "));
}

namespace {

QStringList missingTables(Database &db) {
    QStringList missing;
    for (const TableLayout *table : storedTables())
        if (!db.hasTable(table->name))
            missing << table->name;
    return missing;
}

// The engine's findings, or empty when it answered "ok".
QString integrityProblems(Database &db) {
    Statement st = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    QStringList lines;
    while (st.next())
        lines << st.value(0).toString();
    if (lines == QStringList{QStringLiteral("ok")})
        return {};
    // A badly damaged file can give up to a hundred rows by default; the message keeps the first
    // five, or all when there are fewer.
    return lines.mid(0, 5).join(QLatin1Char('\n'));
}

} // namespace

namespace {

// A schema from a newer program, or one at this version without all our
// tables: what is wrong, said of "文件" or "数据库"; empty when nothing is.
// An older schema lacks what later versions added; its upgrade adds it.
QString schemaProblem(Database &db, int version, const QString &what) {
    const QString unusable = unusableSchemaText(version);
    if (!unusable.isEmpty())
        return unusable;
    const QStringList missing = version == kSchemaVersion ? missingTables(db) : QStringList();
    if (!missing.isEmpty())
        return what + QStringLiteral("缺少本系统的数据表：") + missing.join(QStringLiteral("、"));
    return {};
}

// Why the file did not open, named by the engine's code: a wrong key is only
// one of the causes.
QString openProblem(const DbError &e, const QString &path) {
    if (e.isBusy())
        return QStringLiteral("数据库正被其他程序占用，等待%1秒后仍无法读取：").arg(busyTimeoutSeconds()) +
               e.message();
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("文件不存在：") + path;
    if (file.size() == 0)
        return QStringLiteral("文件是空的（0 字节），不是本系统的数据库：") + path;
    if (!file.isReadable())
        return QStringLiteral("当前用户没有读取这个文件的权限：") + path;
    switch (e.kind()) {
    case DbErrorKind::NotADatabase:
        return QStringLiteral("文件无法用本系统的数据库密码打开，不是本系统的数据库：") + e.message();
    case DbErrorKind::Corrupt:
        return QStringLiteral("文件已损坏（可能不完整，或被截断）：") + e.message();
    default:
        return QStringLiteral("文件无法打开：") + e.explained();
    }
}

} // namespace

DatabaseCheck checkDatabaseFile(const QString &path, const QString &key, const std::function<void()> &tick) {
    DatabaseCheck check;
    try {
        FileDatabase db(path, key);
        try {
            db.open();
        } catch (const DbError &e) {
            // A lock that outlasted the wait says nothing about the key.
            check.problem = openProblem(e, path);
            check.keyRefused = e.kind() == DbErrorKind::NotADatabase && QFileInfo(path).size() > 0;
            return check;
        }
        check.version = schemaVersion(db);
        check.problem = schemaProblem(db, check.version, QStringLiteral("文件"));
        if (!check.problem.isEmpty())
            return check;
        std::optional<EngineTicks> ticks;
        if (tick)
            ticks.emplace(db, tick);
        const QString problems = integrityProblems(db);
        if (!problems.isEmpty()) {
            check.problem = QStringLiteral("文件未通过完整性检查：") + problems;
            return check;
        }
        if (check.version == kSchemaVersion)
            check.counts = countAllRows(db);
    } catch (const DbError &e) {
        check.problem = QStringLiteral("文件已损坏：") + e.message();
    }
    return check;
}

DatabaseCheck checkServerDatabase(Database &db) {
    DatabaseCheck check;
    try {
        db.openUnchecked();
        check.version = schemaVersion(db);
        if (check.version == 0 && !db.hasTable(QStringLiteral("manager"))) {
            // Not a database of another program: an empty one, made for us.
            check.problem =
                QStringLiteral("服务器上的数据库 %1 还没有本系统的数据表。请先运行 quenmori-admin "
                               "server init（新诊所）或 server push（已有 data.mdb）。")
                    .arg(db.path());
            return check;
        }
        check.problem = schemaProblem(db, check.version, QStringLiteral("数据库"));
        if (!check.problem.isEmpty())
            return check;
        // Every version a server had holds the six tables; one from before
        // the log is counted without it, so its backup is checked too.
        check.counts = countAllRows(db);
    } catch (const DbError &e) {
        check.problem = e.message();
    }
    return check;
}

} // namespace qm
