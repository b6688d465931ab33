#pragma once

#include <QString>

class QWidget;

namespace qm {

class Session;

// The reference table editors as the desk opens them: created, shown modally
// and freed when closed. The caller has checked the opening permission.
void openDrugEditor(Session &session, QWidget *parent);
void openFormulaEditor(Session &session, QWidget *parent);
// The caution rules the desk checks slips against.
void openCautionRuleEditor(Session &session, QWidget *parent);
// The editor of one kind of stock phrases (term_kind codes).
void openTermEditor(Session &session, QWidget *parent, const QString &kind);

} // namespace qm
