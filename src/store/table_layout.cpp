/*
 * Describes the tables as data and derives their SQL and row access from it. A layout's methods
 * turn its column list into statement text; the free functions further down prepare that text,
 * bind a row's values and run it. Values and columns are matched by position alone: value i is
 * bound to placeholder :c followed by i, which stands for columns[i], so reordering a layout's
 * columns also changes the meaning of the RowValues passed in and returned. The key 序号 stays
 * outside the column list and is bound as :key.
 */
#include "store/table_layout.h"

#include "platform/database.h"

#include <stdexcept>

namespace qm {

namespace {

ColumnLayout text(const char *name, int limit) {
    return {QString::fromUtf8(name), ColumnType::Text, limit};
}
ColumnLayout memo(const char *name) {
    return {QString::fromUtf8(name), ColumnType::Memo, 0};
}
ColumnLayout money(const char *name) {
    return {QString::fromUtf8(name), ColumnType::Money, 0};
}

// SQLite does not enforce the number in TEXT(n), so the declaration alone keeps no text within its
// limit. Money is a whole number of 1/10000 yuan, so 12.50 yuan is held as 125000 and sums stay
// exact.
QString sqlType(const ColumnLayout &c) {
    switch (c.type) {
    case ColumnType::Text:
        return QStringLiteral("TEXT(%1)").arg(c.byteLimit);
    case ColumnType::Memo:
        return QStringLiteral("TEXT");
    case ColumnType::Money:
        return QStringLiteral("INTEGER");
    case ColumnType::Flag:
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    }
    return {};
}

const QString kKey = QStringLiteral("序号");

} // namespace

// Keeps null and empty apart: only a null QString turns into a null value, while an empty one
// stays a text. textOrNull() keeps the same difference on the way back.
QVariant nullableText(const QString &text) {
    return text.isNull() ? QVariant() : QVariant(text);
}

QString textOrNull(const QVariant &value) {
    return value.isNull() ? QString() : value.toString();
}

// Ignores case. 序号 is not among the columns, so asking for it gives -1 here and makes column()
// throw.
int TableLayout::columnIndex(const QString &name) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const ColumnLayout &TableLayout::column(const QString &name) const {
    const int i = columnIndex(name);
    if (i < 0)
        throw std::out_of_range("no such column");
    return columns[i];
}

QString TableLayout::placeholder(int column) {
    return QStringLiteral(":c%1").arg(column);
}

QString TableLayout::createSql() const {
    // The identity key keeps the constraint name "primarykey", which key
    // renumbering rebuilds by that name.
    QStringList parts;
    // AUTOINCREMENT keeps SQLite from giving the key of a deleted last row to a new one, so keys
    // the engine assigns keep rising, which suits reading new rows by 序号 > :last.
    if (hasKey)
        parts << kKey + QStringLiteral(" INTEGER CONSTRAINT primarykey PRIMARY KEY AUTOINCREMENT");
    for (const ColumnLayout &c : columns)
        parts << c.name + QLatin1Char(' ') + sqlType(c);
    return QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// Without withKey the statement leaves 序号 out and the engine assigns it.
QString TableLayout::insertSql(bool withKey) const {
    QStringList names, values;
    if (withKey) {
        names << kKey;
        values << QStringLiteral(":key");
    }
    for (int i = 0; i < columns.size(); ++i) {
        names << columns[i].name;
        values << placeholder(i);
    }
    return QStringLiteral("insert into ") + name + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
           QStringLiteral(") values (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// This statement and the two below name 序号, so they fit only layouts with hasKey set; Tboption and
// manager are created without that column.
QString TableLayout::updateSql() const {
    QStringList sets;
    for (int i = 0; i < columns.size(); ++i)
        sets << columns[i].name + QStringLiteral(" = ") + placeholder(i);
    return QStringLiteral("update ") + name + QStringLiteral(" set ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" where ") + kKey + QStringLiteral(" = :key");
}

QString TableLayout::selectByKeySql() const {
    return QStringLiteral("select * from ") + name + QStringLiteral(" where ") + kKey +
           QStringLiteral(" = :key");
}

QString TableLayout::deleteByKeySql() const {
    return QStringLiteral("delete from ") + name + QStringLiteral(" where ") + kKey +
           QStringLiteral(" = :key");
}

// Built on the first call and kept until the program ends, so a SourceListShape may hold a plain
// reference to it. The same goes for the layouts below.
const TableLayout &prescriptionTable() {
    static const TableLayout t{QStringLiteral("cfb"),
                             true,
                             {text("姓名", 10), text("拼音", 255), text("性别", 2), text("年龄", 3),
                              text("电话", 20), text("住址", 50), text("日期", 10), text("时间", 8),
                              text("诊断", 50), text("临床症状", 200), text("既往史", 200), memo("处方"),
                              text("备注", 200), text("医生", 10), text("机号", 50), money("收费"),
                              text("回访情况", 200), text("回访日期", 10)}};
    return t;
}

const TableLayout &drugTable() {
    static const TableLayout t{QStringLiteral("ypb"),
                             true,
                             {text("名称", 50), text("编码", 10), text("拼音", 25), text("规格", 50),
                              text("单位", 20), text("用法", 50)}};
    return t;
}

const TableLayout &formulaTable() {
    static const TableLayout t{
        QStringLiteral("yfb"), true, {text("名称", 100), text("拼音", 100), text("诊断", 100), memo("验方")}};
    return t;
}

const TableLayout &termTable() {
    static const TableLayout t{
        QStringLiteral("Tbset"), true, {text("名称", 200), text("拼音", 100), text("标识", 2)}};
    return t;
}

const TableLayout &optionsTable() {
    static const TableLayout t{
        QStringLiteral("Tboption"),
        false,
        {text("名称", 50), text("标题", 50), text("机号", 50), text("医生", 50), text("字符1", 255)}};
    return t;
}

const TableLayout &userTable() {
    static const TableLayout t = [] {
        // 密码 holds an argon2id string (about 100 characters) or an old plain password.
        TableLayout u{
            QStringLiteral("manager"),
            false,
            {text("编号", 10), text("用户名", 10), text("密码", 255), text("联系电话", 20), memo("备注")}};
        // The flags follow the five columns above, so qx1 sits at index 5 and qx27 at index 31 of
        // a row's values.
        for (int i = 1; i <= 27; ++i)
            u.columns << ColumnLayout{QStringLiteral("qx%1").arg(i), ColumnType::Flag, 0};
        return u;
    }();
    return t;
}

QList<const TableLayout *> allTables() {
    return {&prescriptionTable(), &drugTable(), &formulaTable(), &termTable(), &optionsTable(), &userTable()};
}

namespace {

void bindColumns(Statement &st, const TableLayout &table, const RowValues &values) {
    for (int i = 0; i < table.columns.size(); ++i) {
        // A row may be shorter than the layout: two values for the six columns of ypb fill 名称 and
        // 编码 and leave the other four null. Values beyond the last column are ignored.
        const QVariant v = i < values.size() ? values[i] : QVariant();
        // A flag column refuses null; an unset flag is false.
        st.bind(TableLayout::placeholder(i),
                table.columns[i].type == ColumnType::Flag && v.isNull() ? QVariant(0) : v);
    }
}

} // namespace

// Prepares a statement for this one row; for many rows, a single RowInserter prepares it once and
// reuses it.
qint64 insertRow(Database &db, const TableLayout &table, const RowValues &values, std::optional<qint64> key) {
    return RowInserter(db, table, key.has_value()).insert(values, key);
}

RowInserter::RowInserter(Database &db, const TableLayout &table, bool withKey)
    : db_(db), table_(table), withKey_(withKey),
      statement_(std::make_unique<Statement>(db.prepare(table.insertSql(withKey)))) {}

RowInserter::~RowInserter() = default;

qint64 RowInserter::insert(const RowValues &values, std::optional<qint64> key) {
    Statement &st = *statement_;
    // SQLite refuses new bindings on a statement that has run and was not reset, so this must come
    // before the binds.
    st.reset();
    // A null key makes SQLite assign the next one. When the inserter was made without withKey, a
    // key passed here is ignored.
    if (withKey_)
        st.bind(QStringLiteral(":key"), key ? QVariant(*key) : QVariant());
    bindColumns(st, table_, values);
    st.exec();
    return db_.lastInsertId();
}

// The name is looked up in the layout first, so an unknown column throws before any SQL is built.
// An empty table has a null sum, which coalesce turns into 0.
qint64 sumColumn(Database &db, const TableLayout &table, const QString &column) {
    const ColumnLayout &c = table.column(column);
    // sum() stays an exact integer (total() would turn it into a double).
    return db
        .scalar(QStringLiteral("select coalesce(sum(") + c.name + QStringLiteral("), 0) from ") + table.name)
        .toLongLong();
}

// Overwrites all columns, so the values must be the whole row: one left off the end is set to
// null, or to 0 for a flag.
bool updateRow(Database &db, const TableLayout &table, qint64 key, const RowValues &values) {
    Statement st = db.prepare(table.updateSql());
    st.bind(QStringLiteral(":key"), key);
    bindColumns(st, table, values);
    return st.exec() > 0;
}

std::optional<RowValues> readRow(Database &db, const TableLayout &table, qint64 key) {
    Statement st = db.prepare(table.selectByKeySql());
    st.bind(QStringLiteral(":key"), key);
    if (!st.next())
        return std::nullopt;
    RowValues values;
    values.reserve(table.columns.size());
    // Read by name, so the result follows the layout's order even where the table in the file
    // stores its columns in another.
    for (const ColumnLayout &c : table.columns)
        values << st.value(c.name);
    return values;
}

bool deleteRow(Database &db, const TableLayout &table, qint64 key) {
    return db.exec(table.deleteByKeySql(), {{QStringLiteral(":key"), key}}) > 0;
}

// The AUTOINCREMENT counter survives this delete, so the next row's key continues after the old
// ones instead of starting at 1.
qint64 deleteAllRows(Database &db, const TableLayout &table) {
    return db.exec(QStringLiteral("delete from ") + table.name);
}

qint64 countRows(Database &db, const TableLayout &table) {
    return db.scalar(QStringLiteral("select count(*) from ") + table.name).toLongLong();
}

} // namespace qm
