#pragma once

#include <QString>
#include <QVector>

namespace qm {

class Database;

// One entry of the login list: texts trimmed.
struct UserEntry {
    QString number;   // 编号
    QString name;     // 用户名
    QString password; // 密码, stored form
    qint64 row = 0;   // the engine's rowid: manager has no key of its own
};

// The login list holds at most this many users, in the order the database returns them.
inline constexpr int kMaxLoginUsers = 21;

QVector<UserEntry> loadLoginUsers(Database &db);

// The entry a login with the selected entry and the typed password logs in
// as: the selected row when the password is its own, else another row of the
// same name whose password it is (older databases may hold two users of one
// name; each logs in as, and with the permissions of, their own row). -1
// when no such row's password matches.
int matchingLoginUser(const QVector<UserEntry> &users, int selected, const QString &typed);

// After a successful login with a password still stored in plain text, stores
// its hash at once, unless the row changed meanwhile. Best effort: a database
// that cannot be written (read-only, busy) leaves the plain text for the next
// login. Gives whether the hash was stored.
bool upgradePlainPassword(Database &db, const UserEntry &user, const QString &typed);

// The user who logged in, kept for the life of the program (Op and Bm).
struct LoggedInUser {
    QString name;   // Op
    QString number; // Bm
};

} // namespace qm
