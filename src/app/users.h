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
};

// The login list holds at most this many users, in the order the database returns them.
inline constexpr int kMaxLoginUsers = 21;

QVector<UserEntry> loadLoginUsers(Database &db);

// The user who logged in, kept for the life of the program (Op and Bm).
struct LoggedInUser {
    QString name;   // Op
    QString number; // Bm
};

} // namespace qm
