/*
 * Loads the login list, finds which row a typed password belongs to, and replaces a plain stored
 * password with its hash. The row id read with each entry lets the later update address exactly
 * that row, even among users of one name.
 */
#include "app/login_users.h"

#include "app/passwords.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "store/user_rows.h"

namespace qm {

QVector<UserEntry> loadLoginUsers(Database &db) {
    QVector<UserEntry> users;
    Statement st = db.prepare(QStringLiteral("select rowid as qm_row, * from manager"));
    while (users.size() < kMaxLoginUsers && st.next()) {
        users.append({st.text(QStringLiteral("编号")).trimmed(), st.text(QStringLiteral("用户名")).trimmed(),
                      st.text(QStringLiteral("密码")).trimmed(),
                      st.value(QStringLiteral("qm_row")).toLongLong()});
    }
    return users;
}

int matchingLoginUser(const QVector<UserEntry> &users, int selected, const QString &typed) {
    if (selected < 0 || selected >= users.size())
        return -1;
    // The selected row is tried first, so it wins when two rows share both name and password.
    if (verifyPassword(users[selected].password, typed))
        return selected;
    for (int i = 0; i < users.size(); ++i) {
        if (i != selected && users[i].name == users[selected].name &&
            verifyPassword(users[i].password, typed))
            return i;
    }
    return -1;
}

bool upgradePlainPassword(Database &db, const UserEntry &user, const QString &typed) {
    if (isHashedPassword(user.password))
        return false;
    try {
        // The old stored text goes along so that a row changed since loading is left alone.
        return updateStoredPassword(db, user.row, user.password, storePassword(typed.trimmed()));
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace qm
