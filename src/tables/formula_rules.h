#pragma once

#include "store/edit_mode.h"

#include <QString>

namespace qm {

class Database;

// The formula editor's fields as typed; text with plain new lines.
struct FormulaFields {
    QString name;      // Yfmc
    QString initials;  // Yfpy
    QString diagnosis; // Zd
    QString text;      // Memo1
};

// The fields a save may send the user back to, in the order they are checked.
enum FormulaField { FormulaNameField, FormulaInitialsField, FormulaDiagnosisField, FormulaTextField };

// Every field is required (judged as typed) and stored trimmed; the text with
// CR LF line breaks. Throws DbError; the mode stays as it was then.
SaveResult saveFormula(Database &db, EditMode &mode, const FormulaFields &typed);

// "确实要删除本条验方记录吗？…" naming the formula.
QString formulaDeleteQuestion(const QString &name);

// The blanks before "用法:" when a click on a drug adds its usage line.
inline constexpr int kFormulaUsageIndent = 3;

} // namespace qm
