/*
 * Wraps the writes of prescriptions, users, settings and the other keyed tables so that a write
 * and its entry in the log of changes succeed or fail together. The pattern repeats throughout:
 * open an AuditedWrite, read the old state where the entry must show it, run the write, then hand
 * the entry to the commit. A write that finds no row returns false before the commit, so no entry
 * is made and a transaction begun here is rolled back. Old values have to be read ahead of the
 * write, since the write replaces or removes them.
 */
#include "store/audited_rows.h"

#include "platform/db/database.h"
#include "platform/money.h"
#include "store/audit_log.h"
#include "store/options.h"
#include "store/permission.h"
#include "store/prescriptions.h"
#include "store/user_rows.h"

namespace qm {

namespace {

// Gives an empty set of values when the key has no row, so the describing calls get a list rather
// than an optional.
RowValues readExisting(Database &db, const TableLayout &table, qint64 key) {
    const std::optional<RowValues> row = readRow(db, table, key);
    return row ? *row : RowValues();
}

} // namespace

// Matches the table name without regard to case; a table not listed goes by its own name, so
// yytxjl comes out as "yytxjl".
QString tableCaption(const TableLayout &table) {
    static const std::pair<const char *, const char *> kCaptions[] = {
        {"cfb", "处方"},      {"ypb", "药品"},     {"yfb", "验方"},          {"tbset", "常用语"},
        {"tboption", "设置"}, {"manager", "用户"}, {"yytxb", "用药提醒规则"}};
    for (const auto &[name, caption] : kCaptions)
        if (table.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(caption);
    return table.name;
}

qint64 insertLogged(Database &db, const TableLayout &table, const std::function<qint64()> &insert) {
    AuditedWrite write(db);
    const qint64 key = insert();
    // Read back from the database, because the caller passes only a function and not the values it
    // stores.
    const RowValues added = readExisting(db, table, key);
    write.commit({audit_action::Added, table.name, QString::number(key),
                  tableCaption(table) + QStringLiteral("：") + describeRow(table, added)});
    return key;
}

bool updateLogged(Database &db, const TableLayout &table, qint64 key, const std::function<bool()> &update) {
    AuditedWrite write(db);
    const RowValues before = readExisting(db, table, key);
    if (!update())
        return false;
    const RowValues after = readExisting(db, table, key);
    QString changed = describeChangedColumns(table, before, after);
    // A save that altered nothing is still logged, with a remark in place of the columns.
    if (changed.isEmpty())
        changed = QStringLiteral("（内容未变）");
    write.commit({audit_action::Changed, table.name, QString::number(key),
                  tableCaption(table) + QStringLiteral("：") + changed});
    return true;
}

// Hands the plain row delete to the overload below, so both ways of deleting log alike.
bool deleteLogged(Database &db, const TableLayout &table, qint64 key) {
    return deleteLogged(db, table, key, [&] { return deleteRow(db, table, key); });
}

bool deleteLogged(Database &db, const TableLayout &table, qint64 key, const std::function<bool()> &remove) {
    AuditedWrite write(db);
    // The row must be held before remove() runs, as the entry describes its contents. With no such
    // row, remove() is not called at all.
    const std::optional<RowValues> held = readRow(db, table, key);
    if (!held || !remove())
        return false;
    write.commit({audit_action::Deleted, table.name, QString::number(key),
                  tableCaption(table) + QStringLiteral("：") + describeRow(table, *held)});
    return true;
}

qint64 clearLogged(Database &db, const TableLayout &table) {
    AuditedWrite write(db);
    // Only a table with a 收费 column gets a fee total, and the sum must be taken while the rows
    // still exist.
    const bool fees = table.columnIndex(QStringLiteral("收费")) >= 0;
    const Money sum = fees ? sumColumn(db, table, QStringLiteral("收费")) : 0;
    const qint64 rows = deleteAllRows(db, table);
    QString summary = QStringLiteral("%1：清空 %2 条").arg(tableCaption(table)).arg(rows);
    if (fees)
        summary += QStringLiteral("，收费合计 ") + formatMoney(sum);
    // The key stays empty because the entry stands for the whole table, not one row.
    write.commit({audit_action::Cleared, table.name, QString(), summary});
    return rows;
}

qint64 savePrescriptionLogged(Database &db, const PrescriptionRow &row) {
    AuditedWrite write(db);
    const qint64 key = insertPrescription(db, row);
    // Describes the row as it was passed in; unlike insertLogged(), this does not read it back.
    write.commit({audit_action::SavedPrescription, prescriptionTable().name, QString::number(key),
                  describeRow(prescriptionTable(), row.toValues())});
    return key;
}

bool saveFollowUpLogged(Database &db, qint64 key, const QString &note, const QString &date) {
    AuditedWrite write(db);
    const std::optional<PrescriptionRow> before = readPrescription(db, key);
    if (!before || !saveFollowUp(db, key, note, date))
        return false;
    // One arg() call fills all four places at once, so a name or note that itself contains %1 is
    // not filled in again. The date shown is the one in the prescription row read above, not the
    // date argument.
    write.commit({audit_action::SavedFollowUp, prescriptionTable().name, QString::number(key),
                  QStringLiteral("姓名：%1；日期：%2；回访情况：%3 → %4")
                      .arg(before->name.trimmed(), before->date, before->followUp, note)});
    return true;
}

namespace {

QString userSummary(const UserRow &user) {
    return QStringLiteral("用户：") + describeRow(userTable(), user.toValues());
}

// The row's values with the password and the permissions as in `like`, so a
// comparison shows only the rest.
RowValues otherColumnsThan(const UserRow &user, const UserRow &like) {
    UserRow row = user;
    row.password = like.password;
    row.permissions = like.permissions;
    return row.toValues();
}

} // namespace

qint64 insertUserLogged(Database &db, const UserRow &user) {
    AuditedWrite write(db);
    const qint64 key = insertUser(db, user);
    QStringList granted;
    // A permission's number is one higher than its bit in the set: number 1 is tested at bit 0,
    // number 5 at bit 4.
    for (const Permission p : allPermissions())
        if (user.permissions.test(std::size_t(permissionNumber(p) - 1)))
            granted << permissionCaption(p);
    write.commit({audit_action::Added, userTable().name, QString::number(key),
                  userSummary(user) + QStringLiteral("；权限：") +
                      (granted.isEmpty() ? QStringLiteral("无") : granted.join(QStringLiteral("、")))});
    return key;
}

bool deleteUserLogged(Database &db, qint64 key) {
    AuditedWrite write(db);
    const std::optional<UserRow> held = readUser(db, key);
    if (!held || !deleteUser(db, key))
        return false;
    write.commit({audit_action::Deleted, userTable().name, QString::number(key), userSummary(*held)});
    return true;
}

// Splits one save into up to three entries: the other columns, the password, the permissions. They
// share one transaction with the update, so if adding any of them throws, nothing is committed
// here.
bool updateUserLogged(Database &db, qint64 key, const UserRow &user, bool newPassword) {
    AuditedWrite write(db);
    const std::optional<UserRow> before = readUser(db, key);
    if (!before || !updateUser(db, key, user))
        return false;
    // Number and name come from the row as it was, so a renamed user is logged under the old name.
    const QString who =
        QStringLiteral("用户：编号：%1；用户名：%2").arg(before->number.trimmed(), before->name.trimmed());
    const QString keyText = QString::number(key);
    // Both sides carry the new password and permissions, so these cannot show as a difference here
    // and are left to the steps below.
    const QString others =
        describeChangedColumns(userTable(), otherColumnsThan(*before, user), otherColumnsThan(user, user));
    if (!others.isEmpty())
        addAuditEntry(
            db, {audit_action::Changed, userTable().name, keyText, who + QStringLiteral("；") + others});
    // The caller's flag alone decides on this entry; the stored and new passwords are not
    // compared.
    if (newPassword)
        addAuditEntry(
            db, {audit_action::Password, userTable().name, keyText, who + QStringLiteral("；密码已更改")});
    // Two versions of the new row that differ in nothing but the permissions, so the comparison
    // yields just the boxes switched.
    UserRow withOldBoxes = user;
    withOldBoxes.permissions = before->permissions;
    const QString boxes = describeChangedColumns(userTable(), withOldBoxes.toValues(), user.toValues());
    if (!boxes.isEmpty()) {
        // This entry goes last because commit() also ends the write; an entry added after it would
        // fall outside.
        write.commit(
            {audit_action::Permissions, userTable().name, keyText, who + QStringLiteral("；") + boxes});
        return true;
    }
    // No boxes were switched on this path. If the other two steps logged nothing either, this
    // keeps the rule that a successful save leaves an entry.
    if (others.isEmpty() && !newPassword)
        addAuditEntry(
            db, {audit_action::Changed, userTable().name, keyText, who + QStringLiteral("；（内容未变）")});
    // The entries are written; what is left is the commit.
    write.commitWithoutEntry();
    return true;
}

void writeOptionsLogged(Database &db, const Options &options) {
    // The values carry no column names, so their order has to be that of the columns in
    // optionsTable(), or a change would be logged under the wrong one.
    const auto valuesOf = [](const Options &o) -> RowValues {
        return {o.clinicName, o.title, o.machineNo, o.defaultDoctor, o.templatePath};
    };
    AuditedWrite write(db);
    const Options before = readOptions(db);
    writeOptions(db, options);
    QString changed = describeChangedColumns(optionsTable(), valuesOf(before), valuesOf(options));
    if (changed.isEmpty())
        changed = QStringLiteral("（内容未变）");
    write.commit(
        {audit_action::Settings, optionsTable().name, QString(), QStringLiteral("设置：") + changed});
}

} // namespace qm
