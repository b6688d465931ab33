#pragma once

#include "store/prescription_index.h"

#include <QString>

#include <vector>

namespace qm {

class Database;

// The editors' lists and what their search boxes look at.
// Drugs: initials followed directly by the strength (规格), anywhere.
SourceListSql drugEditorListSql();
// Formulas: initials followed directly by the diagnosis, anywhere.
SourceListSql formulaEditorListSql();
// The phrases of one kind: their initials, from the start.
SourceListSql termEditorListSql(const QString &kind);

// One editor list: every row, or the rows whose search text holds the typed
// text (taken literally, Latin letters without regard to case). A row whose
// search text is null is listed by all() and never found by search().
class EditorList {
  public:
    EditorList(SourceListSql sql, MatchFrom from);

    const QString &rowSql() const { return rowSql_; }

    // Both read what changed since the last listing. Throw DbError.
    std::vector<qint64> all(Database &db);
    std::vector<qint64> search(Database &db, const QString &text);
    void forget() { keys_.forget(); }

  private:
    QString rowSql_;
    PrescriptionIndex keys_;
    MatchFrom from_;
};

} // namespace qm
