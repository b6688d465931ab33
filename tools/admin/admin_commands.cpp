#include "admin_commands.h"

namespace qm {

const std::vector<AdminCommand> &adminCommands() {
    static const std::vector<AdminCommand> commands = {
        {"init", runInitCommand},
        {"pinyin", runPinyinCommand},
        {"print-pdf", runPrintPdfCommand},
        {"backup", runBackupCommand},
        {"restore", runRestoreCommand},
        {"check", runCheckCommand},
        {"compact", runCompactCommand},
    };
    return commands;
}

} // namespace qm
