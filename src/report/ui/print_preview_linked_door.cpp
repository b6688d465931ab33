// The door of executables that link the print preview in (tests, timing).
#include "report/ui/print_preview_door.h"

#include "report/ui/print_preview_viewer.h"

namespace qm {

std::unique_ptr<ReportViewer> makePrintPreview(Prompter &prompter, FileChooser &files,
                                               DialogRunner *dialogs) {
    return std::make_unique<PrintPreviewViewer>(prompter, files, dialogs);
}

} // namespace qm
