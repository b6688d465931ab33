#pragma once

#include "store/audit_log.h"

#include <QStringList>

#include <vector>

namespace qm {

class Database;
class ExportGrid;

// The rules of the window 操作日志 without its widgets: the filter as typed,
// the entries it takes (newest first), their cells, the count and the export.
class AuditLogView {
  public:
    explicit AuditLogView(Database &db) : db_(db) {}

    // What is wrong with the typed filter, in the words shown; empty when
    // nothing is. Dates are "YYYY-MM-DD" or empty.
    static QString filterProblem(const AuditFilter &filter);
    // The action box: "全部" first, then every action.
    static QStringList actionChoices();
    // The user box: empty (everyone), then each user's name. Throws DbError.
    QStringList userChoices();

    // Reads the entries the filter takes; "全部" stands for every action.
    // Throws DbError.
    void search(AuditFilter filter);
    const std::vector<AuditEntry> &entries() const { return entries_; }
    // "共 N 条".
    QString countText() const;

    static QStringList headings();
    static QStringList cells(const AuditEntry &entry);

    // Writes the entries as listed; gives the rows written.
    int exportTo(ExportGrid &grid) const;

  private:
    Database &db_;
    std::vector<AuditEntry> entries_;
};

} // namespace qm
