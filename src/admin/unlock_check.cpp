/*
 * Reads the user's row again at each check, so a password changed since the login counts at once.
 */
#include "admin/unlock_check.h"

#include "app/passwords.h"
#include "platform/blank_trim.h"
#include "store/user_rows.h"

namespace qm {

bool UnlockCheck::accepts(const QString &typed) const {
    const std::optional<UserRow> row = findUser(db_, user_.number, user_.name);
    if (!row)
        return false;
    return verifyPassword(row->password, trimBlanks(typed));
}

} // namespace qm
