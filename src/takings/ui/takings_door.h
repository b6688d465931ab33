#pragma once

#include "takings/ui/takings_window.h"

class QWidget;

namespace qm {

class ReportViewer;
class Session;

// How the desk and the records browser open 统计. The program finds the
// window in a module of its own (see program_module.h), so Qt Charts, which
// only this window draws with, costs nothing before the login dialog. Tests
// and timing programs link the window in directly. Which of the two an
// executable gets is chosen where it is linked (CMake).
void openTakings(Session &session, ReportViewer &viewer, TakingsWindow::OpenRecords openRecords,
                 QWidget *parent);

// The module's file, and the function it exports, which opens the window as
// openTakingsWindow does.
inline constexpr const char *kTakingsModuleFile = "libquenmori_takings.so";
inline constexpr const char *kTakingsModuleEntry = "qm_open_takings_window";
using TakingsModuleEntry = void (*)(Session &, ReportViewer &, TakingsWindow::OpenRecords, QWidget *);

} // namespace qm
