// The door of executables that link the takings window in (tests, timing).
#include "takings/ui/takings_door.h"

namespace qm {

void openTakings(Session &session, ReportViewer &viewer, TakingsWindow::OpenRecords openRecords,
                 QWidget *parent) {
    openTakingsWindow(session, viewer, std::move(openRecords), parent);
}

} // namespace qm
