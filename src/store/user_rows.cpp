/*
 * Turns rows of the manager table into UserRow values and back, and finds, adds, changes and
 * deletes them. Values travel as a list in the column order of userTable(): five texts, then one
 * flag per permission. Whole-row reads pass through userFrom(), which builds that list by column
 * name, and writes of a whole row start from toValues(). A change to the layout therefore has to
 * be followed in both conversions.
 */
#include "store/user_rows.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"

namespace qm {

// The order must match userTable().columns, because inserting and updating bind by position.
// Permission bit i lands at index 5 + i, so permission number 1, held in bit 0, is value 5.
RowValues UserRow::toValues() const {
    RowValues v{nullableText(number), nullableText(name), nullableText(password), nullableText(tel),
                nullableText(remark)};
    for (int i = 0; i < kPermissionCount; ++i)
        v << (permissions.test(std::size_t(i)) ? 1 : 0);
    return v;
}

// Reads the positions toValues() writes. A null flag, or one past the end of a short list,
// converts to 0 and leaves that permission off; a number other than 0 grants it.
UserRow UserRow::fromValues(const RowValues &v) {
    UserRow u;
    u.number = textOrNull(v.value(0));
    u.name = textOrNull(v.value(1));
    u.password = textOrNull(v.value(2));
    u.tel = textOrNull(v.value(3));
    u.remark = textOrNull(v.value(4));
    for (int i = 0; i < kPermissionCount; ++i)
        u.permissions.set(std::size_t(i), v.value(5 + i).toLongLong() != 0);
    return u;
}

qint64 insertUser(Database &db, const UserRow &user) {
    return insertRow(db, userTable(), user.toValues());
}

// Test and write are one statement, so no other change can slip in between. Only the stored side
// is trimmed, so expected must come without surrounding blanks. A null password equals nothing in
// SQL and gives false.
bool updateStoredPassword(Database &db, qint64 row, const QString &expected, const QString &stored) {
    return db.exec(QStringLiteral(
                       "update manager set 密码 = :stored where rowid = :row and trim(密码) = :expected"),
                   {{QStringLiteral(":stored"), stored},
                    {QStringLiteral(":row"), row},
                    {QStringLiteral(":expected"), expected}}) == 1;
}

namespace {

// Picks the columns by name, so the order in which select * returns them does not matter.
UserRow userFrom(const Statement &st) {
    RowValues values;
    for (const ColumnLayout &c : userTable().columns)
        values << st.value(c.name);
    return UserRow::fromValues(values);
}

} // namespace

QList<UserRow> readUsers(Database &db) {
    Statement st = db.prepare(QStringLiteral("select * from manager order by rowid"));
    QList<UserRow> users;
    while (st.next())
        users << userFrom(st);
    return users;
}

std::vector<qint64> listUserKeys(Database &db) {
    std::vector<qint64> keys;
    Statement st = db.prepare(QStringLiteral("select rowid from manager"));
    while (st.next())
        keys.push_back(st.int64(0));
    return keys;
}

QString userRowSql() {
    return QStringLiteral("select * from manager where rowid = :id");
}

std::optional<UserRow> readUser(Database &db, qint64 key) {
    Statement st = db.prepare(userRowSql());
    st.bind(QStringLiteral(":id"), key);
    if (!st.next())
        return std::nullopt;
    return userFrom(st);
}

// Writes every column, the password included, so user must be a complete row: one read earlier
// puts its old password back. The same placeholder(i) names column i in the set list and value i
// in the binding, which keeps the two in step.
bool updateUser(Database &db, qint64 key, const UserRow &user) {
    const TableLayout &table = userTable();
    QStringList sets;
    for (int i = 0; i < table.columns.size(); ++i)
        sets << table.columns[i].name + QStringLiteral(" = ") + TableLayout::placeholder(i);
    Statement st = db.prepare(QStringLiteral("update manager set ") + sets.join(QStringLiteral(", ")) +
                              QStringLiteral(" where rowid = :id"));
    const RowValues values = user.toValues();
    for (int i = 0; i < values.size(); ++i)
        st.bind(TableLayout::placeholder(i), values[i]);
    st.bind(QStringLiteral(":id"), key);
    return st.exec() > 0;
}

bool deleteUser(Database &db, qint64 key) {
    return db.exec(QStringLiteral("delete from manager where rowid = :id"), {{QStringLiteral(":id"), key}}) >
           0;
}

bool userNumberExists(Database &db, const QString &number) {
    Statement st = db.prepare(QStringLiteral("select * from manager where 编号=:aa"));
    st.bind(QStringLiteral(":aa"), number);
    return st.next();
}

std::optional<UserRow> findUserByNumber(Database &db, const QString &number) {
    // Older installations may have kept blanks around the number; the login
    // hands the number on without them.
    Statement st = db.prepare(QStringLiteral("select * from manager where trim(编号) = :bm limit 1"));
    st.bind(QStringLiteral(":bm"), number);
    if (!st.next())
        return std::nullopt;
    return userFrom(st);
}

std::optional<UserRow> findUser(Database &db, const QString &number, const QString &name) {
    Statement st = db.prepare(
        QStringLiteral("select * from manager where trim(编号) = :bm and trim(用户名) = :op limit 1"));
    st.bind(QStringLiteral(":bm"), number);
    st.bind(QStringLiteral(":op"), name);
    if (!st.next())
        return std::nullopt;
    return userFrom(st);
}

// When an existing user is edited, except is that user's own rowid, so keeping the name does not
// count as a clash. A stored "Li " matches a typed " Li".
bool userNameTaken(Database &db, const QString &name, qint64 except) {
    Statement st =
        db.prepare(QStringLiteral("select 1 from manager where trim(用户名) = :name and rowid <> :except"));
    st.bind(QStringLiteral(":name"), name.trimmed());
    st.bind(QStringLiteral(":except"), except);
    return st.next();
}

} // namespace qm
