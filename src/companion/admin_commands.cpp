/*
 * Gathers the entries of the administrator's commands into one list and defines the entry for
 * share, whose help is common to all systems while runShareCommand differs.
 */
#include "companion/admin_commands.h"

namespace qm {

const std::vector<const AdminCommand *> &adminCommands() {
    // The list stores addresses, so each accessor has to return an object that outlives the call,
    // as the static in shareCommand does. A new command must be added here to be listed.
    static const std::vector<const AdminCommand *> commands = {
        &initCommand(),    &serverCommand(),        &whereCommand(),          &shareCommand(),
        &pinyinCommand(),  &printPdfCommand(),      &rekeyCommand(),          &migrateCommand(),
        &importCommand(),  &exportRecordsCommand(), &takingsCommand(),        &cautionsCommand(),
        &backupCommand(),  &restoreCommand(),       &scheduleBackupCommand(), &checkCommand(),
        &compactCommand(), &auditCommand(),
    };
    return commands;
}

// share is run differently on each system; its help is one.
const AdminCommand &shareCommand() {
    static const AdminCommand command{
        "share",
        {
            {{requiredOption("group", "GROUP"), option("folder", "DIR")}},
        },
        "  让 GROUP 组的每个账户都能使用诊所的文件夹（程序目录，或 DIR）：该文件夹及其\n"
        "  下的文件夹（包括 databackup/）归这个组并设置 set-group-id 位（2770），其中的\n"
        "  文件为 0660，并把文件夹记在 /etc/quenmori/folder（QUENMORI_FOLDER_RECORD）中，\n"
        "  各账户的处方台由此找到它。记录需要 root 权限（sudo）。\n",
        runShareCommand};
    return command;
}

} // namespace qm
