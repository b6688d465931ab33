/*
 * Runs each reference table editor as a local object through the session's dialog service. The
 * editor is destroyed when its function returns, so callers get nothing back to keep or free.
 */
#include "tables/ui/table_editors.h"

#include "app/session.h"
#include "tables/term_kinds.h"
#include "tables/ui/caution_rule_editor.h"
#include "tables/ui/drug_editor.h"
#include "tables/ui/formula_editor.h"
#include "tables/ui/term_editor.h"

namespace qm {

void openDrugEditor(Session &session, QWidget *parent) {
    DrugEditor editor(session, parent);
    session.services().dialogs->exec(editor);
}

void openFormulaEditor(Session &session, QWidget *parent) {
    FormulaEditor editor(session, parent);
    session.services().dialogs->exec(editor);
}

void openCautionRuleEditor(Session &session, QWidget *parent) {
    CautionRuleEditor editor(session, parent);
    session.services().dialogs->exec(editor);
}

void openTermEditor(Session &session, QWidget *parent, const QString &kind) {
    // A kind without an entry opens nothing. The editor keeps a reference to the entry, not a
    // copy.
    const TermKind *k = termKindOf(kind);
    if (!k)
        return;
    TermEditor editor(session, *k, parent);
    session.services().dialogs->exec(editor);
}

} // namespace qm
