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

// What a click on a drug adds at the end of the formula text. The Western
// layout gives the drug its own line with its strength and, when it has one,
// a usage line below; the herbal layout runs the herbs on along one line.
QString textAddedByDrug(const QString &current, const QString &name, const QString &strength,
                        const QString &usage, bool herbal);

// The diagnosis box after a diagnosis is picked: the picks joined by ".".
QString diagnosisWithPick(const QString &current, const QString &picked);

} // namespace qm
