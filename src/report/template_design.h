#pragma once

#include "report/report_template.h"
#include "report/template_document.h"

#include <QSizeF>

#include <vector>

namespace qm {

// One text box of a template as the designer shows it; lengths in mm from
// the corner of the area inside the page margins, as templates measure.
struct DesignField {
    int element = -1; // the template's element
    QRectF box;
    QString text; // as written, placeholders and all
    QString family;
    qreal pointSize = 10;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft; // horizontal only
};

// The papers the designer offers by name, besides a size of one's own.
struct PaperPreset {
    QString name;
    QSizeF mm;          // width x height, as it stands
    QString paperValue; // what the template's "paper" says
};
const std::vector<PaperPreset> &paperPresets();

// The template designer's rules, apart from its window. Every change is made
// to the file's text and read back by the template engine, so the designer
// shows what will print; a change the engine would refuse (a box too small
// for its font) is refused with the engine's reason, and nothing else of the
// file changes.
class TemplateDesign {
  public:
    // Nothing, with the reason, when the text is not a template the engine reads.
    static std::optional<TemplateDesign> fromText(const QString &text, const QString &fileName,
                                                  const QString &baseDir, TemplateError *error);
    static std::optional<TemplateDesign> load(const QString &path, TemplateError *error);

    QString text() const { return document_.text(); }
    const ReportTemplate &reportTemplate() const { return template_; }
    QSizeF paperMm() const;
    QMarginsF margins() const { return template_.page.margins; }
    std::vector<DesignField> fields() const;

    bool setBox(int element, const QRectF &box, TemplateError *error);
    bool setText(int element, const QString &text, TemplateError *error);
    bool setFont(int element, const QString &family, qreal pointSize, bool bold, TemplateError *error);
    bool setAlignment(int element, Qt::Alignment alignment, TemplateError *error);
    bool setPaper(const QSizeF &mm, TemplateError *error); // a preset's size gives its name

  private:
    TemplateDesign(TemplateDocument document, ReportTemplate parsed, QString fileName, QString baseDir);
    // Makes the change in a copy, keeps it only when the engine reads the result.
    template <typename Change> bool change(Change &&edit, TemplateError *error);

    TemplateDocument document_;
    ReportTemplate template_;
    QString fileName_;
    QString baseDir_;
};

} // namespace qm
