#pragma once

#include "report/template_design.h"

#include <optional>

class QWidget;

namespace qm {

class ReportViewer;
class Session;

// 打印模板设计's rules, apart from its window: which template it opens,
// the preview with a sample of today's slip, and how it is written back.
class TemplateDesignerRules {
  public:
    TemplateDesignerRules(Session &session, ReportViewer &viewer) : session_(session), viewer_(viewer) {}

    // The template in use: the print template setting, else Report/xycf.rmf.
    QString templatePath() const;
    // Nothing, said, when it is missing or not a template the engine reads.
    std::optional<TemplateDesign> open(QWidget *parent) const;

    // Today's slip with sample patient values, through this computer's
    // calibration, as it will print.
    void preview(QWidget *parent, const TemplateDesign &design);

    // Replaces the file at path atomically, the previous file kept beside it
    // as <name>.bak. Said either way.
    bool save(QWidget *parent, const TemplateDesign &design, const QString &path);
    // Asks for another file, writes it and offers to make it the print
    // template setting (used from the next start, as the settings dialog's
    // path is). Gives the file written, or nothing.
    std::optional<QString> saveAs(QWidget *parent, const TemplateDesign &design);

  private:
    Session &session_;
    ReportViewer &viewer_;
};

// The values the preview fills the template with, dated today.
QHash<QString, QString> sampleSlipValues(const QString &title, const QString &today, const QString &doctor);

} // namespace qm
