#pragma once

#include "platform/db/database.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

// The rows a connection wrote (and, on a server, others' rows it was told
// of), per table, numbered, so a cache of a table applies just those.
class ChangeLog {
  public:
    void add(const std::string &lowerTable, Database::RowOp op, qint64 rowid);
    // Every change of the table from now on is apart from the earlier ones:
    // a cache of it reads every row again.
    void restart(const std::string &lowerTable);
    void clear();
    qint64 logged() const { return logged_; }
    qint64 count(const QString &table) const;
    bool changes(const QString &table, qint64 from, std::vector<Database::RowChange> &out) const;

  private:
    struct TableLog {
        qint64 count = 0;
        qint64 firstKept = 0;
        std::vector<Database::RowChange> kept;
    };
    static constexpr std::size_t kKeptChanges = 65536;
    std::unordered_map<std::string, TableLog> tables_; // by table name, lower case
    qint64 logged_ = 0;
};

} // namespace qm
