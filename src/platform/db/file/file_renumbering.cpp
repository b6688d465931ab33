// Renumbering a table of the file: its rows copied in key order into a new
// table of the same definition, whose key then counts 1…n, put in the old
// table's place.

#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace qm {

namespace {

const QString kKey = QStringLiteral("序号");
const QString kRebuilt = QStringLiteral("renumbered_rows");
// Rows copied by one statement, so progress shows and no statement is long.
constexpr qint64 kChunk = 20000;

// Indexes the engine makes by itself for UNIQUE or PRIMARY KEY have no sql text. They are left
// out, because they come back with the table's own definition.
QStringList statementsOf(Database &db, const QString &type, const QString &table) {
    Statement st = db.prepare(QStringLiteral("select sql from sqlite_master where type = :type and "
                                             "lower(tbl_name) = lower(:table) and sql is not null"));
    st.bind(QStringLiteral(":type"), type).bind(QStringLiteral(":table"), table);
    QStringList sql;
    while (st.next())
        sql << st.value(0).toString();
    return sql;
}

// Column 1 of table_info is the name. The key is left out so that the copy gives it no value and
// the new table numbers the rows itself.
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

} // namespace

qint64 FileDatabase::keyCounter(const KeyedTable &table) {
    return scalar(QStringLiteral("select seq from sqlite_sequence where lower(name) = lower(:t)"),
                  {{QStringLiteral(":t"), table.name}})
        .toLongLong();
}

void FileDatabase::raiseKeyCounter(const KeyedTable &table, qint64 highest) {
    // Only a table keyed by 序号 keeps a counter; row numbers follow the rows.
    if (!table.hasKey || highest <= 0)
        return;
    // max() keeps the counter from going back: with seq at 50, a highest of 30 leaves 50 and one
    // of 80 makes it 80. A table that has had no insert may have no row here, so an update of 0
    // rows is followed by an insert.
    if (exec(QStringLiteral("update sqlite_sequence set seq = max(seq, :v) where name = :t"),
             {{QStringLiteral(":v"), highest}, {QStringLiteral(":t"), table.name}}) == 0)
        exec(QStringLiteral("insert into sqlite_sequence (name, seq) values (:t, :v)"),
             {{QStringLiteral(":t"), table.name}, {QStringLiteral(":v"), highest}});
}

qint64 FileDatabase::renumberTableKeys(const QString &table,
                                       const std::function<void(qint64 rows)> &advance) {
    // A table left by an interrupted run would make the create below fail.
    exec(QStringLiteral("DROP TABLE IF EXISTS ") + kRebuilt);
    const QStringList created = statementsOf(*this, QStringLiteral("table"), table);
    if (created.size() != 1)
        throw DbError(QStringLiteral("no such table: ") + table);
    const QStringList indexes = statementsOf(*this, QStringLiteral("index"), table);
    QString definition = created.first();
    // The optional quote is captured and has to close the name again through \1. Just the head is
    // replaced, so columns and constraints stay as they were written.
    const QRegularExpression head(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+("?)%1\1)").arg(table),
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(definition);
    if (!match.hasMatch())
        throw DbError(QStringLiteral("unexpected definition of ") + table);
    definition.replace(match.capturedStart(), match.capturedLength(),
                       QStringLiteral("CREATE TABLE ") + kRebuilt);
    exec(definition);

    const QString columns = columnsBesideKey(*this, table).join(QStringLiteral(", "));
    // Keys may have gaps, so a chunk's end is found by counting rows: skipping 19999 gives the
    // 20000th key after the last one copied.
    Statement boundary = prepare(QStringLiteral("select %1 from %2 where %1 > :after order by %1 limit 1 "
                                                "offset :skip")
                                     .arg(kKey, table));
    // The order decides the new numbers: keys 3, 7 and 12 become 1, 2 and 3.
    Statement copy = prepare(QStringLiteral("insert into %1 (%2) select %2 from %3 where %4 > :after and "
                                            "%4 <= :upto order by %4")
                                 .arg(kRebuilt, columns, table, kKey));
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 rows = 0;
    for (;;) {
        boundary.bind(QStringLiteral(":after"), after).bind(QStringLiteral(":skip"), kChunk - 1);
        // No row means fewer than kChunk are left, and the open upper end takes them all. 45000
        // rows go as 20000, 20000 and 5000; with exactly 40000 a third round copies 0 and ends the
        // loop.
        const qint64 upto = boundary.next() ? boundary.int64(0) : std::numeric_limits<qint64>::max();
        // The key is read by now. A select left unfinished would also keep the table in use and
        // make the DROP TABLE below fail.
        boundary.reset();
        copy.bind(QStringLiteral(":after"), after).bind(QStringLiteral(":upto"), upto);
        const qint64 copied = copy.exec();
        rows += copied;
        advance(copied);
        copy.reset();
        if (upto == std::numeric_limits<qint64>::max())
            break;
        after = upto;
    }
    // Dropping the table drops its indexes and its key sequence; the rename
    // carries the new table's sequence (n) over to the old name.
    exec(QStringLiteral("DROP TABLE ") + table);
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(kRebuilt, table));
    // Run last, because their text names the old table and their own names are free again only
    // after the drop.
    for (const QString &index : indexes)
        exec(index);
    return rows;
}

} // namespace qm
