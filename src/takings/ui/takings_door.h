#pragma once

#include "takings/ui/takings_window.h"

class QWidget;

namespace qm {

class ReportViewer;
class Session;

// How the desk and the records browser open 统计. The program finds the
// window in a module of its own, loaded the first time it is opened: Qt
// Charts, which only this window draws with, then costs nothing before the
// login dialog. Tests and timing programs link the window in directly. Which
// of the two an executable gets is chosen where it is linked (CMake).
void openTakings(Session &session, ReportViewer &viewer, TakingsWindow::OpenRecords openRecords,
                 QWidget *parent);

// The module: its file in programModulesDir(), and the function it exports,
// which opens the window as openTakingsWindow does.
inline constexpr const char *kTakingsModuleFile = "libquenmori_takings.so";
inline constexpr const char *kTakingsModuleEntry = "qm_open_takings_window";
using TakingsModuleEntry = void (*)(Session &, ReportViewer &, TakingsWindow::OpenRecords, QWidget *);
// The version the module was built as, so a module left from another version
// is never called into.
inline constexpr const char *kTakingsModuleVersion = "qm_takings_module_version";
using TakingsModuleVersion = const char *(*)();

// Loads the module from the given file (once per file); its entry, or null
// with the reason in problem.
TakingsModuleEntry loadTakingsModule(const QString &file, QString *problem);
// The module's file where this program keeps it.
QString takingsModulePath();

} // namespace qm
