// The program's door to the print preview: its module, loaded the first time
// a report is shown.
#include "platform/program_module.h"
#include "report/ui/print_preview_door.h"

namespace qm {

namespace {

// Asks for the module's function in show() and not in the constructor, so making this viewer loads
// nothing. The prompter and file chooser are held by reference and must outlive it.
class PrintPreviewFromModule : public ReportViewer {
  public:
    PrintPreviewFromModule(Prompter &prompter, FileChooser &files, DialogRunner *dialogs)
        : prompter_(prompter), files_(files), dialogs_(dialogs) {}

    void show(QWidget *parent, const Report &report) override {
        // The cast is not checked by the compiler: the exported function and
        // PrintPreviewModuleEntry must be changed together.
        const auto entry = reinterpret_cast<PrintPreviewModuleEntry>(
            programModuleFunctionOrSay(kPrintPreviewModuleFile, kPrintPreviewModuleEntry, prompter_, parent,
                                       QStringLiteral("打印预览")));
        // Without the function there is no preview, and show() returns at once.
        if (!entry)
            return;
        entry(prompter_, files_, dialogs_, parent, report);
    }

  private:
    Prompter &prompter_;
    FileChooser &files_;
    DialogRunner *dialogs_;
};

} // namespace

std::unique_ptr<ReportViewer> makePrintPreview(Prompter &prompter, FileChooser &files,
                                               DialogRunner *dialogs) {
    return std::make_unique<PrintPreviewFromModule>(prompter, files, dialogs);
}

} // namespace qm
