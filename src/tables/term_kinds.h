#pragma once

#include "store/edit_mode.h"
#include "store/permission.h"

#include <QString>

#include <array>

namespace qm {

class Database;

// What tells the five term editors apart: one of these per kind of stock
// phrase. A limit of 0 means none. An empty hint is no hint.
struct TermKind {
    QString code; // 标识
    Permission permission;
    const char *windowName;
    QString caption;
    QString phraseLabel;
    QString pinyinLabel;
    QString columnTitle;
    int phraseLimit;
    int pinyinLimit;
    QString refreshHint;
    QString editHint;
    QString deleteHint;
    QString saveHint;
    QString exitHint;
    QString emptyPhrase;
    QString emptyPinyin;
    QString deleteQuestion; // followed by the phrase
};

// Diagnoses, addresses, clinical symptoms, medical advice, past histories.
const std::array<TermKind, 5> &termKinds();
// The kind of a code; nullptr for none.
const TermKind *termKindOf(const QString &code);

// The term editors' fields as typed.
struct TermFields {
    QString phrase;   // Mc
    QString initials; // Py
};

enum TermField { TermPhraseField, TermInitialsField };

// Phrase and initials are required (judged as typed) and stored trimmed. A new
// phrase gets the editor's kind; a changed one keeps its own. Throws DbError;
// the mode stays as it was then.
SaveResult saveTerm(Database &db, EditMode &mode, const TermKind &kind, const TermFields &typed);

} // namespace qm
