/*
 * Checks a typed formula and writes it, as the edit mode decides, as a new row or over an existing
 * one, and words the question put before a deletion.
 */
#include "tables/formula_rules.h"

#include "platform/blank_trim.h"
#include "platform/line_breaks.h"
#include "store/audited_rows.h"
#include "store/reference_rows.h"

namespace qm {

SaveResult saveFormula(Database &db, EditMode &mode, const FormulaFields &typed) {
    const struct {
        const QString &text;
        FormulaField field;
        const char *notice;
    } required[] = {
        {typed.name, FormulaNameField, "请输入验方名称 ！"},
        {typed.initials, FormulaInitialsField, "请输入验方拼音 ！"},
        {typed.diagnosis, FormulaDiagnosisField, "请输入初步诊断 ！"},
        {typed.text, FormulaTextField, "请输入验方内容 ！"},
    };
    // The array order decides the notice: with name and diagnosis both empty, the user is sent to
    // the name.
    for (const auto &r : required) {
        if (r.text.isEmpty())
            return SaveResult::missing(r.field, QString::fromUtf8(r.notice));
    }
    FormulaRow row;
    row.name = trimBlanks(typed.name);
    row.initials = trimBlanks(typed.initials);
    row.diagnosis = trimBlanks(typed.diagnosis);
    row.text = storedLineBreaks(trimBlanks(typed.text));
    return storeInMode(
        mode, [&] { return insertLogged(db, formulaTable(), [&] { return insertFormula(db, row); }); },
        [&](qint64 key) {
            // Both lambdas share one row; the key is known only in this branch, so it goes in just
            // before the update.
            row.key = key;
            return updateLogged(db, formulaTable(), key, [&] { return updateFormula(db, row); });
        });
}

QString formulaDeleteQuestion(const QString &name) {
    return QStringLiteral("确实要删除本条验方记录吗？\r\r验方名称：") + name;
}

} // namespace qm
