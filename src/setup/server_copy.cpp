#include "setup/server_copy.h"

#include "app/installer.h"
#include "platform/db/database.h"
#include "platform/db/server/server_copy_in.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "store/audit_log.h"
#include "store/missing_initials.h"
#include "store/schema.h"
#include "store/schema_upgrades.h"
#include "store/table_layout.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace qm {

namespace {

constexpr qint64 kProgressEvery = 50000;
// Rows read from the server at a time when pulling: one result holds them all.
constexpr qint64 kPullPage = 20000;

const QString kKey = QStringLiteral("序号");
const QString kRowid = QStringLiteral("rowid");
const QString kFee = QStringLiteral("收费");

// The column a table's rows are known by: 序号, or the row number of a table
// without one (built into the file engine, a column of its own on the server).
const QString &keyColumn(const TableLayout &table) {
    return table.hasKey ? kKey : kRowid;
}

QStringList copiedColumns(const TableLayout &table) {
    QStringList names{keyColumn(table)};
    for (const ColumnLayout &c : table.columns)
        names << c.name;
    return names;
}

class ProgressReport {
  public:
    ProgressReport(const CopyProgress &report, qint64 total) : report_(report), total_(total) { send(); }
    void advance() {
        if (++done_ >= next_)
            send();
    }
    // Says how far the copy is, unless that was said last.
    void send() {
        next_ = done_ + kProgressEvery;
        if (report_ && done_ != sent_)
            report_(done_, total_);
        sent_ = done_;
    }

  private:
    const CopyProgress &report_;
    qint64 total_;
    qint64 done_ = 0;
    qint64 next_ = 0;
    qint64 sent_ = -1;
};

CopySummary summaryOf(Database &db) {
    CopySummary s;
    for (const TableLayout *table : storedTables()) {
        const qint64 n = countRows(db, *table);
        s.counts.emplace_back(table->name, n);
        s.rows += n;
    }
    s.fees = sumColumn(db, prescriptionTable(), kFee);
    return s;
}

// What the copy holds against what it was copied from; throws on the first
// difference.
void compareSummaries(const CopySummary &from, const CopySummary &to, const QString &where,
                      const QString &outcome) {
    for (std::size_t i = 0; i < from.counts.size(); ++i) {
        if (from.counts[i].second != to.counts[i].second)
            throw DbError(QStringLiteral("复制后核对不符：%1 的数据表 %2 有 %3 行，原数据有 %4 行。%5")
                              .arg(where, from.counts[i].first)
                              .arg(to.counts[i].second)
                              .arg(from.counts[i].second)
                              .arg(outcome));
    }
    if (from.fees != to.fees)
        throw DbError(
            QStringLiteral("复制后核对不符：%1 的处方收费合计与原数据不同。%2").arg(where, outcome));
}

void refuseOccupied(Database &server) {
    QStringList found;
    qint64 rows = 0;
    for (const TableLayout *table : storedTables()) {
        if (server.hasTable(table->name)) {
            found << table->name;
            rows += countRows(server, *table);
        }
    }
    if (found.isEmpty() && !server.hasTable(QStringLiteral("qm_schema_version")))
        return;
    if (rows > 0)
        throw DbError(QStringLiteral("服务器上的数据库 %1 已经有本系统的数据（%2 行），不会覆盖。"
                                     "请把数据复制到一个新建的空数据库。")
                          .arg(server.path())
                          .arg(rows));
    throw DbError(QStringLiteral("服务器上的数据库 %1 已经有本系统的数据表，不会覆盖。"
                                 "请把数据复制到一个新建的空数据库。")
                      .arg(server.path()));
}

void pushTable(Database &file, Database &server, const TableLayout &table, ProgressReport &progress) {
    const QStringList columns = copiedColumns(table);
    const QString key = keyColumn(table);
    // The trigger that keeps the counter ahead of given keys would move it
    // at every row; the counter is set once at the end instead.
    const QString trigger = QStringLiteral("alter table %1 %2 trigger %3_keys_ahead");
    if (table.hasKey)
        server.exec(trigger.arg(table.name, QStringLiteral("disable"), table.name.toLower()));
    qint64 lastKey = 0;
    {
        Statement rows =
            file.prepare(QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                         QStringLiteral(" from ") + table.name + QStringLiteral(" order by ") + key);
        ServerCopyIn copy(server, table.name, columns);
        const int n = int(columns.size());
        while (rows.next()) {
            lastKey = rows.int64(0);
            copy.addInteger(lastKey);
            // Every value goes as the text the file holds; the server checks
            // that numbers are numbers.
            for (int c = 1; c < n; ++c)
                copy.addText(rows.utf8(c));
            copy.endRow();
            progress.advance();
        }
        copy.finish();
    }
    if (table.hasKey) {
        server.exec(trigger.arg(table.name, QStringLiteral("enable"), table.name.toLower()));
        lastKey = std::max(lastKey, file.keyCounter({table.name, table.hasKey}));
    }
    server.raiseKeyCounter({table.name, table.hasKey}, lastKey);
}

void pullTable(Database &server, Database &file, const TableLayout &table, ProgressReport &progress) {
    const QStringList columns = copiedColumns(table);
    const QString key = keyColumn(table);
    QStringList values{QStringLiteral(":k")};
    for (int i = 0; i < table.columns.size(); ++i)
        values << TableLayout::placeholder(i);
    Statement insert = file.prepare(QStringLiteral("insert into ") + table.name + QStringLiteral(" (") +
                                    columns.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                                    values.join(QStringLiteral(", ")) + QLatin1Char(')'));
    // Read a page at a time by key, so no result holds a whole large table.
    Statement page = server.prepare(QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                                    QStringLiteral(" from ") + table.name + QStringLiteral(" where ") + key +
                                    QStringLiteral(" > :after order by ") + key + QStringLiteral(" limit ") +
                                    QString::number(kPullPage));
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        page.reset();
        page.bind(QStringLiteral(":after"), after);
        qint64 read = 0;
        while (page.next()) {
            ++read;
            after = page.int64(0);
            insert.reset();
            insert.bind(QStringLiteral(":k"), after);
            for (int i = 0; i < table.columns.size(); ++i)
                insert.bind(TableLayout::placeholder(i), page.value(i + 1));
            insert.exec();
            progress.advance();
        }
        if (read < kPullPage)
            break;
    }
    if (table.hasKey)
        file.raiseKeyCounter({table.name, true}, server.keyCounter({table.name, true}));
}

} // namespace

CopySummary pushToServer(Database &file, Database &serverOwner, const QString &programRole,
                         const CopyProgress &progress) {
    if (!file.isLocalFile() || serverOwner.isLocalFile())
        throw DbError(QStringLiteral("pushToServer copies a database file onto a server"));
    if (!file.isOpen())
        file.open();
    requireCurrentSchema(file);
    serverOwner.openUnchecked();
    // One consistent view of the file for the copy and its check.
    ReadTransaction snapshot(file);
    CopySummary want = summaryOf(file);
    qint64 filled = 0;
    Transaction tx(serverOwner);
    refuseOccupied(serverOwner);
    const QString where = QStringLiteral("服务器上的数据库 ") + serverOwner.path();
    try {
        createTables(serverOwner);
        // The copied rows are the database's first: no computer follows
        // them row by row, so the change log is left out of the copy.
        serverOwner.exec(QStringLiteral("set local quenmori.quiet = on"));
        ProgressReport report(progress, want.rows);
        for (const TableLayout *table : storedTables()) {
            pushTable(file, serverOwner, *table, report);
            report.send();
        }
        filled = fillMissingInitials(serverOwner);
        if (!programRole.isEmpty())
            grantProgramRole(serverOwner, programRole);
    } catch (const DbError &e) {
        // The transaction is rolled back on the way out.
        throw DbError(QStringLiteral("没有能把数据复制到%1，服务器上的数据库没有任何更改。\n").arg(where) +
                          e.message(),
                      e.kind());
    }
    compareSummaries(want, summaryOf(serverOwner), where, QStringLiteral("服务器上的数据库没有任何更改。"));
    // After the copied entries of the file's own log.
    addAuditEntry(serverOwner, {audit_action::Push,
                                {},
                                {},
                                QStringLiteral("从 %1 上传到服务器：%2 行").arg(file.path()).arg(want.rows)});
    tx.commit();
    want.filledInitials = filled;
    return want;
}

CopySummary pullFromServer(Database &server, const QString &outPath, const QString &key,
                           const CopyProgress &progress) {
    if (server.isLocalFile())
        throw DbError(QStringLiteral("pullFromServer copies a server database into a file"));
    if (QFileInfo::exists(outPath))
        throw DbError(QStringLiteral("数据库文件已存在，不会覆盖：") + outPath);
    requireCurrentSchema(server);
    // One snapshot of the server for the copy and its check, while other
    // computers may go on writing.
    ReadTransaction snapshot(server);
    const CopySummary want = summaryOf(server);
    try {
        buildDatabase(outPath, key, [&](Database &file) {
            Transaction tx(file);
            ProgressReport report(progress, want.rows);
            for (const TableLayout *table : storedTables()) {
                pullTable(server, file, *table, report);
                report.send();
            }
            compareSummaries(want, summaryOf(file), QStringLiteral("新的数据库文件 ") + outPath, QString());
            addAuditEntry(
                file,
                {audit_action::Pull,
                 {},
                 {},
                 QStringLiteral("从服务器 %1 取回到 %2：%3 行").arg(server.path(), outPath).arg(want.rows)});
            tx.commit();
        });
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("没有能从服务器复制出数据库文件 %1，没有留下文件。\n").arg(outPath) +
                          e.message(),
                      e.kind());
    }
    return want;
}

} // namespace qm
