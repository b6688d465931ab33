#include "platform/db/batch.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace qm {

Batch::Batch(qint64 total, Progress progress) : total_(total), progress_(std::move(progress)) {}

void Batch::advance(qint64 units) {
    done_ += units;
    if (!progress_)
        return;
    if (done_ - lastReported_ < every_ && done_ != total_)
        return;
    lastReported_ = done_;
    if (!progress_(done_, total_))
        throw BatchCancelled();
}

void Batch::run(Database &db, qint64 total, const Progress &progress,
                const std::function<void(Batch &)> &work) {
    Transaction tx(db);
    Batch batch(total, progress);
    if (progress && !progress(0, total))
        throw BatchCancelled();
    work(batch);
    tx.commit();
}

} // namespace qm
