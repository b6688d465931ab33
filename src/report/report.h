#pragma once

#include "report/prepared_report.h"
#include "report/print_calibration.h"
#include "report/report_template.h"

#include <QHash>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class QPagedPaintDevice;
class QPaintDevice;

namespace qm {

// One print job: a template, the named string variables to fill it with, and
// the ways to put it on paper or into a PDF. Made afresh for every print.
class Report {
  public:
    // Reads and checks the template; on failure error() tells what and where.
    bool load(const QString &path);
    void setTemplate(ReportTemplate t);
    bool isLoaded() const { return loaded_; }
    const TemplateError &error() const { return error_; }
    const ReportTemplate &reportTemplate() const { return template_; }

    // Any name may be set; names the template does not use are kept and ignored.
    void setVariable(const QString &name, const QString &value);
    QString variable(const QString &name) const { return values_.value(name); }
    // The names in the order they were first set.
    const QStringList &variableNames() const { return names_; }
    const QHash<QString, QString> &variables() const { return values_; }

    // The template's paper, in full-page mode: positions count from the paper's corner.
    QPageLayout pageLayout() const { return template_.pageLayout(); }

    // This computer's correction of its printer, applied whenever the report
    // is painted (preview, printer and PDF alike), so the preview shows it.
    void setCalibration(const PrintCalibration &calibration) { calibration_ = calibration; }
    const PrintCalibration &calibration() const { return calibration_; }

    // Called by a viewer once the report has gone to a printer (not when it
    // was only previewed), with the layout the printer used.
    void setWhenPrinted(std::function<void(const QPageLayout &)> hook) { whenPrinted_ = std::move(hook); }
    void notePrinted(const QPageLayout &layout) const {
        if (whenPrinted_)
            whenPrinted_(layout);
    }

    PreparedReport prepare(const QPaintDevice &device) const;

    // Paints every page onto a printer or PDF writer, using the page layout the
    // device has now (the preview's page setup may have changed it). False when
    // painting could not begin.
    bool render(QPagedPaintDevice &device) const;

    // Writes the report as a PDF in the template's page size. The file is
    // replaced only once the whole document has been written.
    bool writePdf(const QString &path, QString *error = nullptr) const;
    bool writePdf(QIODevice &out, QString *error = nullptr) const;
    // The same on another page layout: what a printer with that page setup got.
    bool writePdf(const QString &path, const QPageLayout &layout, QString *error) const;

  private:
    bool paint(QPagedPaintDevice &device, const PreparedReport &prepared) const;
    bool writePdfPages(QIODevice &out, const QPageLayout &layout, QString *error) const;

    ReportTemplate template_;
    TemplateError error_;
    bool loaded_ = false;
    PrintCalibration calibration_;
    std::function<void(const QPageLayout &)> whenPrinted_;
    QHash<QString, QString> values_;
    QStringList names_;
};

} // namespace qm
