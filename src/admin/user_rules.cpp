/*
 * Decides which changes to the users are allowed, carries them out and shows the message for each
 * refusal. save() checks that the required boxes are filled, then goes to add() or edit() by the
 * mode; both build the row with rowFrom() and set its number and password themselves. Database
 * errors are caught and shown in save() and remove(), so add() and edit() may simply throw, while
 * listAll() leaves them to its caller.
 */
#include "admin/user_rules.h"

#include "app/passwords.h"
#include "platform/blank_trim.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/line_breaks.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "store/audited_rows.h"

namespace qm {

namespace {

bool isAdmin(const QString &number) {
    return trimBlanks(number) == kAdminNumber;
}

// The row the entries describe; the number and password are the caller's.
UserRow rowFrom(const UserEntries &entries) {
    // Only the name is trimmed; the phone number is stored exactly as typed.
    UserRow row;
    row.name = trimBlanks(entries.name);
    row.tel = entries.tel;
    row.remark = storedLineBreaks(entries.remark);
    row.permissions = entries.permissions;
    return row;
}

} // namespace

std::bitset<kPermissionCount> initialPermissionTicks() {
    std::bitset<kPermissionCount> ticks;
    // Permission numbers start at 1 and bits at 0, so permission 15 sets bit 14. set() throws for
    // a bit beyond the bitset, so the numbers here must not exceed kPermissionCount.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 19, 21, 23, 24, 25, 26, 27})
        ticks.set(std::size_t(n - 1));
    return ticks;
}

std::vector<qint64> UserRules::listAll() {
    return listUserKeys(db_);
}

bool UserRules::mayEdit(QWidget *parent, const UserRow &selected) {
    // Only the administrator's row is guarded: user 002 may edit 003 but not 001, while 001 may
    // edit every row.
    if (isAdmin(selected.number) && !isAdmin(loggedInNumber_)) {
        prompter_.show(
            parent, {QStringLiteral("提示"), Icon::Question, QStringLiteral("你不能修改管理员的信息！"), Ok});
        return false;
    }
    return true;
}

bool UserRules::remove(QWidget *parent, qint64 key, const UserRow &selected) {
    // Refused before the question, so nobody confirms a deletion that cannot happen.
    if (isAdmin(selected.number)) {
        prompter_.notice(parent, QStringLiteral("提示"),
                         QStringLiteral("001用户为系统默认用户，不用删除，只能更改密码！"));
        return false;
    }
    if (!prompter_.askBeforeLoss(parent, QStringLiteral("提醒"), QStringLiteral("你确定要删除当前用户吗？")))
        return false;
    try {
        return deleteUserLogged(db_, key);
    } catch (const DbError &e) {
        showDbError(parent, e.explained());
        return false;
    }
}

UserSaveResult UserRules::save(QWidget *parent, const EditMode &mode, const UserEntries &entries) {
    // A blank password is refused only when adding; in an edit it means that the stored one is
    // kept.
    if (trimBlanks(entries.name).isEmpty() || (mode.isAdding() && trimBlanks(entries.password).isEmpty())) {
        prompter_.warn(parent, QStringLiteral("提醒"),
                       QStringLiteral("用户名或密码不能为空，请把用户信息填写完整！"));
        // These tests look at the untrimmed text, unlike the one above: a name of two blanks is
        // refused there but ends as Incomplete here. With both boxes empty while adding, the
        // password is reported first.
        if (mode.isAdding() && entries.password.isEmpty())
            return {UserSaveOutcome::MissingPassword};
        if (entries.name.isEmpty())
            return {UserSaveOutcome::MissingName};
        return {UserSaveOutcome::Incomplete};
    }
    try {
        return mode.isAdding() ? add(parent, entries) : edit(parent, mode.key(), entries);
    } catch (const DbError &e) {
        showDbError(parent, e.explained());
        return {UserSaveOutcome::DbFailed};
    }
}

UserSaveResult UserRules::add(QWidget *parent, const UserEntries &entries) {
    const QString number = trimBlanks(entries.number);
    if (userNumberExists(db_, number)) {
        prompter_.warn(parent, QStringLiteral("提醒"),
                       QStringLiteral("此编号的用户已经存在,请重新输入新的编号 ！"));
        return {UserSaveOutcome::NumberInUse};
    }
    // A new user has no key yet, so 0 goes where edit() passes the key of its own row.
    if (nameInUse(parent, entries.name, 0))
        return {UserSaveOutcome::NameInUse};
    UserRow row = rowFrom(entries);
    row.number = number;
    row.password = storePassword(trimBlanks(entries.password));
    return {UserSaveOutcome::Added, insertUserLogged(db_, row)};
}

UserSaveResult UserRules::edit(QWidget *parent, qint64 key, const UserEntries &entries) {
    // Hashing happens before the write lock is taken; it is the slow part.
    const QString typed = trimBlanks(entries.password);
    const QString newPassword = typed.isEmpty() ? QString() : storePassword(typed);
    // Begun before the row is read, so that the checks and the update work on the same stored row.
    Transaction transaction(db_);
    const std::optional<UserRow> stored = readUser(db_, key);
    if (!stored) {
        prompter_.notice(parent, QStringLiteral("提示"), editedRowGoneText());
        return {UserSaveOutcome::RowGone};
    }
    // Rows that already share a name (older databases) keep it; no row takes another's.
    if (entries.name.trimmed() != stored->name.trimmed() && nameInUse(parent, entries.name, key))
        return {UserSaveOutcome::NameInUse};
    UserRow row = rowFrom(entries);
    // The number cannot be changed by an edit: whatever the entries hold for it is ignored.
    row.number = stored->number;
    if (!newPassword.isEmpty())
        row.password = newPassword;
    else if (!isHashedPassword(stored->password))
        row.password = storePassword(trimBlanks(stored->password));
    else
        row.password = stored->password;
    // The last argument is true only for a typed password; turning a plain-text one into its hash
    // does not count as a new password.
    updateUserLogged(db_, key, row, !newPassword.isEmpty());
    // Committed before the message, which waits for the user and must not hold the transaction
    // open.
    transaction.commit();
    prompter_.show(parent, {programTitle(), Icon::None, QStringLiteral("记录修改成功!"), Ok});
    return {UserSaveOutcome::Edited, key};
}

bool UserRules::nameInUse(QWidget *parent, const QString &name, qint64 except) {
    // Users are told apart by name in the login list and on the desk: two of
    // one name could not be told apart by anyone looking.
    if (!userNameTaken(db_, name, except))
        return false;
    prompter_.warn(parent, QStringLiteral("提醒"), QStringLiteral("用户名已存在,请重新输入新的用户名 ！"));
    return true;
}

void UserRules::showDbError(QWidget *parent, const QString &message) {
    prompter_.databaseError(parent, message);
}

} // namespace qm
