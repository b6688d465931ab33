#include "maintenance/compaction.h"

#include "maintenance/renumbering.h"
#include "maintenance/restore.h"
#include "platform/database.h"
#include "platform/database_file.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace qm {

namespace {

// How the long half's percent is shared among its steps.
constexpr int kRenumberedAt = 30;
constexpr int kCopiedAt = 60;
constexpr int kCheckedAt = 99;

int between(int from, int to, qint64 done, qint64 total) {
    if (total <= 0)
        return from;
    return from + int((to - from) * std::clamp(done, qint64(0), total) / total);
}

} // namespace

Compaction::Compaction(QString databasePath, QString key)
    : path_(std::move(databasePath)), key_(std::move(key)) {}

QString Compaction::copyPath() const {
    return path_ + QStringLiteral(".compacting");
}

void Compaction::renumber(const Progress &progress) {
    Database db(path_, key_);
    renumberKeys(db, [&](qint64 done, qint64 total) {
        if (progress)
            progress(between(0, kRenumberedAt, done, total));
        return true;
    });
    renumbered_ = true;
}

void Compaction::prepare(const Progress &progress) {
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    // A copy left by an interrupted compaction has this name; it is never in use.
    discard();
    Database db(path_, key_);
    db.open();
    const int copyFrom = renumbered_ ? kRenumberedAt : 0;
    report(copyFrom);
    const qint64 expected = usedBytes(db);
    RowCounts before = countAllRows(db);
    QElapsedTimer copying;
    copying.start();
    try {
        compactInto(db, copyPath(),
                    [&] { report(between(copyFrom, kCopiedAt, QFileInfo(copyPath()).size(), expected)); });
        // The check reads every page of the copy again, which takes about as
        // long as writing it did: the bar moves on that estimate.
        const qint64 copyTime = std::max<qint64>(copying.elapsed(), 1);
        QElapsedTimer checking;
        checking.start();
        const DatabaseCheck check = checkDatabaseFile(copyPath(), key_, [&] {
            report(between(kCopiedAt, kCheckedAt, checking.elapsed(), copyTime * 3 / 2));
        });
        if (!check.ok())
            throw DbError(check.problem);
        if (check.counts != before)
            throw DbError(QStringLiteral("压缩后的记录数与数据库不符：") + describeCounts(check.counts));
        counts_ = check.counts;
    } catch (...) {
        discard();
        throw;
    }
    report(kCheckedAt);
}

void Compaction::install(Database &live) {
    try {
        installDatabaseFile(live, copyPath());
    } catch (...) {
        discard();
        throw;
    }
}

void Compaction::discard() {
    removeDatabaseFile(copyPath());
}

} // namespace qm
