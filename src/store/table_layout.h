#pragma once

#include "platform/db/sql_dialect.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace qm {

class Database;

// How a column holds its value.
enum class ColumnType {
    Text,  // a text with a GB2312 byte limit
    Memo,  // a text without limit
    Money, // whole 1/10000 yuan
    Flag,  // 0 or 1
};

struct ColumnLayout {
    QString name;
    ColumnType type = ColumnType::Text;
    int byteLimit = 0; // Text only
};

// One table: its columns in stored order, and the statements every user of the
// table shares (the program, the installer, the companion command, imports,
// the migration, the benchmarks and the tests). Values travel as a list in
// column order; a null QVariant is a null column.
struct TableLayout {
    QString name;
    bool hasKey = true; // the identity key 序号 before the columns
    QList<ColumnLayout> columns;

    int columnIndex(const QString &column) const;
    const ColumnLayout &column(const QString &name) const;
    QString createSql(SqlDialect dialect = SqlDialect::Embedded) const;
    // Inserts every column; with key, 序号 too (":key").
    QString insertSql(bool withKey = false) const;
    // Updates every column of the row ":key".
    QString updateSql() const;
    QString selectByKeySql() const;
    QString deleteByKeySql() const;
    // The placeholder of a column in insertSql() and updateSql().
    static QString placeholder(int column);
};

using RowValues = QVariantList;

// A null QString stands for a null column; both directions keep it so.
QVariant nullableText(const QString &text);
QString textOrNull(const QVariant &value);

const TableLayout &prescriptionTable(); // cfb
const TableLayout &drugTable();         // ypb
const TableLayout &formulaTable();      // yfb
const TableLayout &termTable();         // Tbset
const TableLayout &optionsTable();      // Tboption
const TableLayout &userTable();         // manager
// The tables in the order a new database creates them.
QList<const TableLayout *> allTables();

// The generic statements; every one binds its values. Throw DbError.
qint64 insertRow(Database &db, const TableLayout &table, const RowValues &values,
                 std::optional<qint64> key = std::nullopt);

class Statement;

// insertRow's statement prepared once, for batches of many rows of one table
// (imports, the migration). Throws DbError.
class RowInserter {
  public:
    RowInserter(Database &db, const TableLayout &table, bool withKey = false);
    ~RowInserter();
    RowInserter(const RowInserter &) = delete;
    RowInserter &operator=(const RowInserter &) = delete;
    // Gives the new row's 序号 (or rowid). Throws DbError.
    qint64 insert(const RowValues &values, std::optional<qint64> key = std::nullopt);

  private:
    Database &db_;
    const TableLayout &table_;
    bool withKey_;
    std::unique_ptr<Statement> statement_;
};

// The sum of a money column over all rows; 0 for an empty table.
qint64 sumColumn(Database &db, const TableLayout &table, const QString &column);
// False when no row has the key: nothing is written then.
bool updateRow(Database &db, const TableLayout &table, qint64 key, const RowValues &values);
std::optional<RowValues> readRow(Database &db, const TableLayout &table, qint64 key);
bool deleteRow(Database &db, const TableLayout &table, qint64 key);
// On a server, only while no other computer is connected (see
// refuseWhileOthersConnected); their writes to the table wait meanwhile.
qint64 deleteAllRows(Database &db, const TableLayout &table);
qint64 countRows(Database &db, const TableLayout &table);

// Work on a whole table that another computer's lists and slips could not
// follow (clearing it, renumbering its keys) runs on a server only while no
// other program is connected to the database: throws DbError saying how many
// are, and that nothing was changed, when some are. `work` names the work
// ("清空所有处方记录"). Nothing on a file, which the engine locks whole.
void refuseWhileOthersConnected(Database &db, const QString &work);

} // namespace qm
