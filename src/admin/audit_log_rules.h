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

    // Finds the entries the filter takes; "全部" stands for every action.
    // Only their keys are read: an entry is read when it is first shown, a
    // block at a time, so years of entries list at once. Throws DbError.
    void search(AuditFilter filter);
    int count() const { return int(keys_.size()); }
    // The entry on that row, newest first. Throws DbError.
    const AuditEntry &entry(int row);
    // "共 N 条".
    QString countText() const;

    static QStringList headings();
    static QStringList cells(const AuditEntry &entry);

    // Writes the entries as listed; gives the rows written.
    int exportTo(ExportGrid &grid);

    static constexpr int kBlock = 200;

  private:
    Database &db_;
    std::vector<qint64> keys_;
    // The block of entries read last, from row blockStart_.
    std::vector<AuditEntry> block_;
    int blockStart_ = -1;
};

} // namespace qm
