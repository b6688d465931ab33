/*
 * Reads the login list from the manager table, trimming each text.
 */
#include "app/users.h"

#include "platform/database.h"

namespace qm {

QVector<UserEntry> loadLoginUsers(Database &db) {
    QVector<UserEntry> users;
    Statement st = db.prepare(QStringLiteral("select * from manager"));
    // The count is tested first, so after 21 users no further row is fetched.
    while (users.size() < kMaxLoginUsers && st.next()) {
        users.append({st.text(QStringLiteral("编号")).trimmed(), st.text(QStringLiteral("用户名")).trimmed(),
                      st.text(QStringLiteral("密码")).trimmed()});
    }
    return users;
}

} // namespace qm
