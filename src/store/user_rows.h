#pragma once

#include "store/permission.h"
#include "store/table_layout.h"

#include <QString>

#include <bitset>
#include <optional>
#include <vector>

namespace qm {

class Database;

// One row of manager. Rows carry no key of their own; the engine's rowid
// tells them apart.
struct UserRow {
    QString number;                            // 编号
    QString name;                              // 用户名
    QString password;                          // 密码, stored form (a hash, or an old plain password)
    QString tel;                               // 联系电话
    QString remark;                            // 备注
    std::bitset<kPermissionCount> permissions; // qx1 … qx27

    bool holds(Permission p) const { return permissions.test(std::size_t(permissionNumber(p) - 1)); }
    void grant(Permission p, bool on = true) { permissions.set(std::size_t(permissionNumber(p) - 1), on); }

    RowValues toValues() const;
    static UserRow fromValues(const RowValues &values);
};

// Appends the user; gives its rowid. Throws DbError.
qint64 insertUser(Database &db, const UserRow &user);
// Every user, in stored order. Throws DbError.
QList<UserRow> readUsers(Database &db);

// Replaces the stored password of the row, but only while it still holds
// expected (surrounding blanks aside): a password changed meanwhile on another
// computer is not overwritten. Gives whether the row was changed. Throws DbError.
bool updateStoredPassword(Database &db, qint64 row, const QString &expected, const QString &stored);

// Every statement below names a row by its rowid and throws DbError.

// The rowids of all users, in the order the engine returns them.
std::vector<qint64> listUserKeys(Database &db);
// Reads one whole row by ":id", for a list of users.
QString userRowSql();
std::optional<UserRow> readUser(Database &db, qint64 key);
// False when the row is gone: nothing is written then.
bool updateUser(Database &db, qint64 key, const UserRow &user);
bool deleteUser(Database &db, qint64 key);
// Whether any user carries exactly this number.
bool userNumberExists(Database &db, const QString &number);
// The first user whose number, without surrounding blanks, is this one.
std::optional<UserRow> findUserByNumber(Database &db, const QString &number);
// The row a user logged in with: this number and this name, blanks aside.
std::optional<UserRow> findUser(Database &db, const QString &number, const QString &name);
// Whether a user other than the row `except` (0: none) carries this name,
// blanks aside.
bool userNameTaken(Database &db, const QString &name, qint64 except = 0);

} // namespace qm
