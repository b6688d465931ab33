/*
 * Decides whether a named user may run a guarded command, from the flag stored in that user's row
 * of manager. checkPermission asks hasPermission, and a refusal built by refusalText or a
 * DbError's own explanation goes to the prompter; either way the answer is then false, so a
 * failing database never grants anything.
 */
#include "app/permissions.h"

#include "platform/database.h"
#include "platform/prompter.h"

namespace qm {

bool hasPermission(Database &db, const QString &userName, Permission p) {
    Statement st = db.prepare(QStringLiteral("select * from manager where (用户名=:user)"));
    st.bind(QStringLiteral(":user"), userName);
    if (!st.next())
        return false;
    const QVariant flag = st.value(permissionColumn(p));
    return !flag.isNull() && flag.toLongLong() != 0;
}

QString refusalText(Permission p) {
    // Two digits padded with zero: 7 reads 07, 12 stays 12.
    const int number = permissionNumber(p);
    // The advice editor's permission has always been announced with one digit.
    const QString id = p == Permission::AdviceTable
                           ? QStringLiteral("9")
                           : QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    return QStringLiteral("你没有进行此操作的权限,权限标识") + id + QStringLiteral(",请与管理员联系 ！");
}

bool checkPermission(Database &db, Prompter &prompter, QWidget *parent, const QString &userName,
                     Permission p) {
    try {
        if (hasPermission(db, userName, p))
            return true;
        prompter.show(parent, {QStringLiteral("提示"), Icon::Question, refusalText(p), Ok});
    } catch (const DbError &e) {
        prompter.show(parent, {QStringLiteral("提示"), Icon::Critical, e.explained(), Ok});
    }
    return false;
}

} // namespace qm
