/*
 * Decides whether the logged-in user may do something, and tells them when not. The user's row is
 * looked up on each check, so nothing is remembered from the login; a user no longer found has no
 * permission. A database error is shown and also counts as a refusal.
 */
#include "app/permission_check.h"

#include "platform/db/database.h"
#include "platform/prompter.h"
#include "store/user_rows.h"

namespace qm {

bool hasPermission(Database &db, const LoggedInUser &user, Permission p) {
    const std::optional<UserRow> row = findUser(db, user.number, user.name);
    return row && row->holds(p);
}

QString refusalText(Permission p) {
    const int number = permissionNumber(p);
    // The advice editor's permission has always been announced with one digit.
    const QString id = p == Permission::AdviceTable
                           ? QStringLiteral("9")
                           : QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    // Numbers are padded to two digits, so 7 reads 07.
    return QStringLiteral("你没有进行此操作的权限,权限标识") + id + QStringLiteral(",请与管理员联系 ！");
}

bool checkPermission(Database &db, Prompter &prompter, QWidget *parent, const LoggedInUser &user,
                     Permission p) {
    try {
        if (hasPermission(db, user, p))
            return true;
        prompter.show(parent, {QStringLiteral("提示"), Icon::Question, refusalText(p), Ok});
    } catch (const DbError &e) {
        prompter.show(parent, {QStringLiteral("提示"), Icon::Critical, e.explained(), Ok});
    }
    return false;
}

} // namespace qm
