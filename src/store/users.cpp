/*
 * Converts UserRow to and from the value list of the manager table, and adds, lists and
 * re-passwords users with it. insertUser() sends a row out through toValues(); readUsers() brings
 * rows back through fromValues(). Both depend on the same order: number, name, password,
 * telephone, remark, then the permissions.
 */
#include "store/users.h"

#include "platform/database.h"

namespace qm {

RowValues UserRow::toValues() const {
    RowValues v{nullableText(number), nullableText(name), nullableText(password), nullableText(tel),
                nullableText(remark)};
    for (int i = 0; i < kPermissionCount; ++i)
        v << (permissions.test(std::size_t(i)) ? 1 : 0);
    return v;
}

UserRow UserRow::fromValues(const RowValues &v) {
    UserRow u;
    u.number = textOrNull(v.value(0));
    u.name = textOrNull(v.value(1));
    u.password = textOrNull(v.value(2));
    u.tel = textOrNull(v.value(3));
    u.remark = textOrNull(v.value(4));
    // Any number other than 0 grants the permission; a null or absent value reads as 0 and does
    // not.
    for (int i = 0; i < kPermissionCount; ++i)
        u.permissions.set(std::size_t(i), v.value(5 + i).toLongLong() != 0);
    return u;
}

qint64 insertUser(Database &db, const UserRow &user) {
    return insertRow(db, userTable(), user.toValues());
}

// Gives false both when the row is gone and when its password no longer matches expected.
bool updateStoredPassword(Database &db, qint64 row, const QString &expected, const QString &stored) {
    return db.exec(QStringLiteral(
                       "update manager set 密码 = :stored where rowid = :row and trim(密码) = :expected"),
                   {{QStringLiteral(":stored"), stored},
                    {QStringLiteral(":row"), row},
                    {QStringLiteral(":expected"), expected}}) == 1;
}

QList<UserRow> readUsers(Database &db) {
    const TableSpec &table = userTable();
    Statement st =
        db.prepare(QStringLiteral("select * from ") + table.name + QStringLiteral(" order by rowid"));
    QList<UserRow> users;
    while (st.next()) {
        RowValues values;
        // Collecting by column name puts the values into the order fromValues() expects, whatever
        // order the query returns.
        for (const ColumnSpec &c : table.columns)
            values << st.value(c.name);
        users << UserRow::fromValues(values);
    }
    return users;
}

} // namespace qm
