#pragma once

#include "maintenance/workbook_import.h"

#include <QString>

namespace qm {

// File name of a mode's template workbook in the templates folder.
QString importTemplateName(ImportMode mode);

// Writes the template workbooks (Sheet1 with the mode's headings in row 1,
// columns formatted as text) into dir, creating it. Gives the error text, or
// an empty text on success.
QString writeImportTemplates(const QString &dir);

} // namespace qm
