// The print preview as a module the program loads on first use; like the
// other modules it calls the program's own functions (exported_symbols.list).
#include "platform/program_module.h"
#include "platform/version.h"
#include "report/ui/print_preview_door.h"
#include "report/ui/print_preview_viewer.h"

extern "C" Q_DECL_EXPORT const char *qm_module_version() {
    return QUENMORI_VERSION;
}

extern "C" Q_DECL_EXPORT void qm_show_print_preview(qm::Prompter &prompter, qm::FileChooser &files,
                                                    qm::DialogRunner *dialogs, QWidget *parent,
                                                    const qm::Report &report) {
    qm::PrintPreviewViewer(prompter, files, dialogs).show(parent, report);
}
