/*
 * Sets up a printer with the report's page layout and runs Qt's preview dialog on it until the
 * user closes it. The dialog asks for the pages through one signal, both to display and to print
 * them, and the handler tells the two apart by the paint engine. Saving as PDF bypasses that
 * printer and has the report write the file itself.
 */
#include "report/ui/print_preview_viewer.h"

#include "platform/prompter.h"
#include "report/report.h"
#include "platform/services.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

namespace qm {

PrintPreviewViewer::PrintPreviewViewer(Prompter &prompter, FileChooser &files, DialogRunner *dialogs)
    : prompter_(prompter), files_(files), dialogs_(dialogs) {}

void PrintPreviewViewer::show(QWidget *parent, const Report &report) {
    // Declared before the dialog, which holds a pointer to it, so that it is destroyed after the
    // dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.pageLayout());
    // Puts the painter's origin at the corner of the paper instead of the margins.
    printer.setFullPage(true);
    printer.setDocName(QFileInfo(report.reportTemplate().fileName).completeBaseName());

    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    // Without a parent the primary screen is used; with no screen at all the dialog keeps its
    // default size.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.resize(screen->availableGeometry().size() * 0.85);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&report](QPrinter *target) {
        // The preview paints into pictures; anything else is a printer.
        const QPaintEngine *engine = target->paintEngine();
        const bool printing = engine && engine->type() != QPaintEngine::Picture;
        // A print is noted when rendering succeeded and the target was no picture. The layout
        // comes from the target, since page setup in the dialog may have changed it.
        if (report.render(*target) && printing)
            report.notePrinted(target->pageLayout());
    });
    // The button goes into the dialog's own tool bar; if none is found, the preview runs without
    // it.
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *pdf = bar->addAction(QStringLiteral("另存为PDF"));
        pdf->setObjectName(QStringLiteral("saveAsPdf"));
        pdf->setToolTip(QStringLiteral("把处方另存为PDF文件"));
        QObject::connect(pdf, &QAction::triggered, &dialog,
                         [this, &dialog, &report] { saveAsPdf(&dialog, report); });
    }
    if (dialogs_)
        dialogs_->exec(dialog);
    else
        dialog.exec();
}

void PrintPreviewViewer::saveAsPdf(QWidget *parent, const Report &report) {
    QString path = files_.saveFile(parent, QStringLiteral("另存为PDF"), QDir::homePath(),
                                   QStringLiteral("PDF文件 (*.pdf)"));
    // An empty path means the user cancelled.
    if (path.isEmpty())
        return;
    // A name without a suffix gets one: "a" becomes "a.pdf", while "a.txt" is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    QString error;
    if (!report.writePdf(path, &error))
        prompter_.notice(parent, QStringLiteral("提示"), error, Icon::Critical);
}

} // namespace qm
