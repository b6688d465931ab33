// The program's door to the takings window: its module, loaded the first time
// 统计 is opened.
#include "app/session.h"
#include "platform/program_module.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "takings/ui/takings_door.h"

namespace qm {

void openTakings(Session &session, ReportViewer &viewer, TakingsWindow::OpenRecords openRecords,
                 QWidget *parent) {
    QString problem;
    const auto entry = reinterpret_cast<TakingsModuleEntry>(
        programModuleFunction(programModulePath(kTakingsModuleFile), kTakingsModuleEntry, &problem));
    if (!entry) {
        session.prompter().show(
            parent, {programTitle(), Icon::Critical,
                     QStringLiteral("无法打开统计窗口：%1\n请重新安装本系统。").arg(problem), Ok});
        return;
    }
    entry(session, viewer, std::move(openRecords), parent);
}

} // namespace qm
