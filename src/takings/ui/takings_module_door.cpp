// The program's door to the takings window: its module, loaded the first time
// 统计 is opened.
#include "app/session.h"
#include "platform/program_module.h"
#include "takings/ui/takings_door.h"

namespace qm {

void openTakings(Session &session, ReportViewer &viewer, TakingsWindow::OpenRecords openRecords,
                 QWidget *parent) {
    const auto entry = reinterpret_cast<TakingsModuleEntry>(programModuleFunctionOrSay(
        kTakingsModuleFile, kTakingsModuleEntry, session.prompter(), parent, QStringLiteral("统计窗口")));
    if (!entry)
        return;
    entry(session, viewer, std::move(openRecords), parent);
}

} // namespace qm
