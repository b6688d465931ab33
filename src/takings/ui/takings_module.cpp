// The takings window as a module the program loads on first use. The program
// exports its own functions (see exported_symbols.list), so the window works
// on the program's session, database and lists, not on copies of them.
#include "platform/program_module.h"
#include "platform/version.h"
#include "takings/ui/takings_door.h"

extern "C" Q_DECL_EXPORT const char *qm_module_version() {
    return QUENMORI_VERSION;
}

extern "C" Q_DECL_EXPORT void qm_open_takings_window(qm::Session &session, qm::ReportViewer &viewer,
                                                     qm::TakingsWindow::OpenRecords openRecords,
                                                     QWidget *parent) {
    qm::openTakingsWindow(session, viewer, std::move(openRecords), parent);
}
