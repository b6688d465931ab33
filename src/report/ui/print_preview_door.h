#pragma once

#include "report/report_viewer.h"

#include <memory>

class QWidget;

namespace qm {

class DialogRunner;
class FileChooser;
class Prompter;
class Report;

// The print preview the desk shows its reports in. The program finds it in a
// module of its own (see program_module.h), so Qt's printing library costs
// nothing before the login dialog; tests and timing programs link it in.
// Which of the two an executable gets is chosen where it is linked (CMake).
std::unique_ptr<ReportViewer> makePrintPreview(Prompter &prompter, FileChooser &files, DialogRunner *dialogs);

// The module's file, and the function it exports, which shows the report as
// PrintPreviewViewer does.
inline constexpr const char *kPrintPreviewModuleFile = "libquenmori_print_preview.so";
inline constexpr const char *kPrintPreviewModuleEntry = "qm_show_print_preview";
using PrintPreviewModuleEntry = void (*)(Prompter &, FileChooser &, DialogRunner *, QWidget *,
                                         const Report &);

} // namespace qm
