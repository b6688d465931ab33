#pragma once

#include "maintenance/database_check.h"

#include <QString>

#include <atomic>
#include <functional>

namespace qm {

class Database;

// Compaction of the database file in two halves. The long half (optional key
// renumbering, writing the compacted copy beside the database, checking it)
// runs on a connection of its own, so it may run off the window's thread; the
// short half puts the copy in place on the program's connection.
class Compaction {
  public:
    // Whole percent of the long half, 0…99; 100 is reached when the copy is in place.
    using Progress = std::function<void(int percent)>;

    Compaction(QString databasePath, QString key);

    // The file the compacted copy is written to before it replaces the database.
    QString copyPath() const;

    // Renumbers the keys (one transaction of its own, which stays when the
    // copy fails later). Throws DbError, leaving every key as it was.
    void renumber(const Progress &progress = {});

    // Writes and checks the compacted copy. Throws DbError, leaving no copy behind.
    void prepare(const Progress &progress = {});

    // Puts the checked copy in place of live's file and reopens live.
    void install(Database &live);

    // Removes a copy that was prepared but not installed.
    void discard();

    const RowCounts &counts() const { return counts_; }

  private:
    QString path_;
    QString key_;
    RowCounts counts_;
    bool renumbered_ = false;
};

} // namespace qm
