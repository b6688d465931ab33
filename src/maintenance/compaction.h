#pragma once

#include "maintenance/database_check.h"
#include "platform/db/database.h"

#include <QString>

#include <atomic>
#include <functional>

namespace qm {

class Database;

// Compaction of the database file, on connections of its own so it may run
// off the window's thread. The compacted copy is written beside the database,
// checked, and its pages put into the database file through the engine, so
// programs holding the file open (the desk, a second computer) go on working.
// Other programs' writes wait while it runs.
class Compaction {
  public:
    // Whole percent, 0…99; 100 is reached when the copy is in place.
    using Progress = std::function<void(int percent)>;

    Compaction(QString databasePath, QString key);

    // The file the compacted copy is written to before it replaces the database.
    QString copyPath() const;

    // Renumbers the keys (one transaction of its own, which stays when the
    // copy fails later). Throws DbError, leaving every key as it was.
    void renumber(const Progress &progress = {});

    // Writes and checks the compacted copy and puts it in place, holding the
    // database's write lock from the first read until the copy is in:
    // another program's write waits, none is lost. Throws DbError (busy when
    // the lock cannot be had), leaving the database as it was and no copy
    // behind.
    void run(const Progress &progress = {});

    // Removes a copy left by an interrupted run.
    void discard();

    const RowCounts &counts() const { return counts_; }

    // Whom the log of changes names for the work; the process's actor unless set.
    void setActor(WriteActor actor) { actor_ = std::move(actor); }

  private:
    QString path_;
    QString key_;
    WriteActor actor_ = Database::processActor();
    RowCounts counts_;
    bool renumbered_ = false;
};

} // namespace qm
