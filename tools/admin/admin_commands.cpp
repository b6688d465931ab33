#include "admin_commands.h"

namespace qm {

const std::vector<AdminCommand> &adminCommands() {
    static const std::vector<AdminCommand> commands = {
        {"init", runInitCommand},
        {"pinyin", runPinyinCommand},
        {"print-pdf", runPrintPdfCommand},
        {"rekey", runRekeyCommand},
        {"migrate", runMigrateCommand},
        {"import", runImportCommand},
        {"export-records", runExportRecordsCommand},
        {"backup", runBackupCommand},
        {"restore", runRestoreCommand},
        {"check", runCheckCommand},
        {"compact", runCompactCommand},
    };
    return commands;
}

} // namespace qm
