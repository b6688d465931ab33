#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

namespace qm {

class Database;

// Thrown inside a batch when the user cancelled it; the batch rolls back.
class BatchCancelled : public std::runtime_error {
  public:
    BatchCancelled() : std::runtime_error("cancelled") {}
};

// Long work on many rows in one transaction (imports, batch pinyin, key
// renumbering, migration): all of it is stored, or none of it. The progress
// callback hears how far the work has come and answers false to cancel.
class Batch {
  public:
    // done and total count rows (or any unit the work chooses); total may be 0
    // when unknown.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    explicit Batch(qint64 total, Progress progress = {});

    // Counts one more unit done. Reports at most every `every` units, and
    // throws BatchCancelled when the callback asked to stop.
    void advance(qint64 units = 1);
    qint64 done() const { return done_; }
    qint64 total() const { return total_; }
    void setReportEvery(qint64 every) { every_ = every > 0 ? every : 1; }

    // Runs work(batch) inside one transaction; commits when it returns,
    // rolls back when it throws (DbError, BatchCancelled or anything else)
    // and passes the exception on.
    static void run(Database &db, qint64 total, const Progress &progress,
                    const std::function<void(Batch &)> &work);

  private:
    qint64 total_;
    Progress progress_;
    qint64 done_ = 0;
    qint64 every_ = 256;
    qint64 lastReported_ = 0;
};

} // namespace qm
