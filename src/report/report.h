#pragma once

#include "report/prepared_report.h"
#include "report/report_template.h"

#include <QHash>
#include <QPageLayout>
#include <QString>
#include <QStringList>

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

    PreparedReport prepare(const QPaintDevice &device) const;

    // Paints every page onto a printer or PDF writer, using the page layout the
    // device has now (the preview's page setup may have changed it). False when
    // painting could not begin.
    bool render(QPagedPaintDevice &device) const;

    // Writes the report as a PDF in the template's page size. The file is
    // replaced only once the whole document has been written.
    bool writePdf(const QString &path, QString *error = nullptr) const;
    bool writePdf(QIODevice &out, QString *error = nullptr) const;

  private:
    ReportTemplate template_;
    TemplateError error_;
    bool loaded_ = false;
    QHash<QString, QString> values_;
    QStringList names_;
};

} // namespace qm
