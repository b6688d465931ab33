/*
 * Moves the general settings between the dialog, the database and the running session. save goes
 * through three stages in a fixed order: required fields, database write, session update. A stage
 * that stops returns its outcome at once, so the session never takes values that the database
 * refused.
 */
#include "admin/settings_rules.h"

#include "app/session.h"
#include "platform/blank_trim.h"
#include "platform/db/database.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "store/audited_rows.h"

namespace qm {

namespace {

// Filled by position, so the order here must follow the fields of Options.
Options trimmed(const Options &o) {
    return {trimBlanks(o.clinicName), trimBlanks(o.title), trimBlanks(o.machineNo), trimBlanks(o.defaultDoctor),
            trimBlanks(o.templatePath)};
}

} // namespace

Options SettingsRules::load() const {
    return readOptions(session_.db());
}

SettingsOutcome SettingsRules::save(QWidget *parent, const Options &typed) {
    // Blanks count as an entry here; only an empty box stops the save.
    const struct {
        // Refers into typed, which outlives the loop. The order of the table decides which box is
        // reported when several are empty.
        const QString &text;
        SettingsOutcome outcome;
        const char *message;
    } required[] = {
        {typed.clinicName, SettingsOutcome::MissingClinicName, "请输入诊所名称 ！"},
        {typed.title, SettingsOutcome::MissingTitle, "请输入处方笺打印标题 ！"},
        {typed.machineNo, SettingsOutcome::MissingMachineNo, "请输入本机号 ！"},
    };
    Prompter &prompter = session_.prompter();
    for (const auto &field : required) {
        if (field.text.isEmpty()) {
            prompter.notice(parent, QStringLiteral("提示"), QString::fromUtf8(field.message));
            return field.outcome;
        }
    }
    try {
        writeOptionsLogged(session_.db(), trimmed(typed));
    } catch (const DbError &e) {
        prompter.show(parent, {programTitle(), Icon::Critical, e.explained(), Ok});
        return SettingsOutcome::DbFailed;
    }
    // Starts from the session's current options, so the fields not assigned below keep the values
    // in use.
    Options desk = session_.options();
    desk.machineNo = typed.machineNo;
    desk.title = typed.title;
    desk.defaultDoctor = typed.defaultDoctor;
    session_.setOptions(desk);
    prompter.notice(parent, QStringLiteral("提示"), QStringLiteral("综合设置保存成功 ！"));
    return SettingsOutcome::Saved;
}

} // namespace qm
