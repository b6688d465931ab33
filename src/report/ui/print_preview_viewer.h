#pragma once

#include "report/report_viewer.h"

namespace qm {

class DialogRunner;
class FileChooser;
class Prompter;

// The report in Qt's print preview: zoom, page setup, printing through the
// printer dialog, and a tool-bar button that saves the pages as a PDF file.
class PrintPreviewViewer : public ReportViewer {
  public:
    // dialogs may be null: the preview is then run with its own exec().
    PrintPreviewViewer(Prompter &prompter, FileChooser &files, DialogRunner *dialogs = nullptr);
    void show(QWidget *parent, const Report &report) override;

  private:
    void saveAsPdf(QWidget *parent, const Report &report);

    Prompter &prompter_;
    FileChooser &files_;
    DialogRunner *dialogs_;
};

} // namespace qm
