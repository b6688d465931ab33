#include "admin_commands.h"

namespace qm {

const std::vector<AdminCommand> &adminCommands() {
    static const std::vector<AdminCommand> commands = {
        {"init", runInitCommand},
        {"pinyin", runPinyinCommand},
        {"print-pdf", runPrintPdfCommand},
        {"import", runImportCommand},
    };
    return commands;
}

} // namespace qm
