#include "maintenance/compaction.h"

#include "maintenance/renumbering.h"
#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "store/audit_log.h"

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
    return workFilePath(path_, QStringLiteral("compacting"));
}

void Compaction::renumber(const Progress &progress) {
    FileDatabase db(path_, key_);
    db.setActor(actor_);
    renumberKeys(db, [&](qint64 done, qint64 total) {
        if (progress)
            progress(between(0, kRenumberedAt, done, total));
        return true;
    });
    renumbered_ = true;
}

void Compaction::run(const Progress &progress) {
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    removeStaleWorkFiles(path_, QStringLiteral("compacting"));
    const int copyFrom = renumbered_ ? kRenumberedAt : 0;
    report(copyFrom);
    try {
        FileDatabase live(path_, key_);
        live.setActor(actor_);
        live.open();
        const qint64 sizeBefore = QFileInfo(path_).size();
        createEmptyDatabase(copyPath(), key_);
        // From here until the copy is in place no other program commits, so
        // the copy holds every committed row and nothing written meanwhile
        // can be lost when it goes in.
        ContentReplacement replacement(live, copyPath());
        FileDatabase reader(path_, key_);
        reader.open();
        const qint64 expected = usedBytes(reader);
        const RowCounts before = countAllRows(reader);
        QElapsedTimer copying;
        copying.start();
        compactInto(reader, copyPath(),
                    [&] { report(between(copyFrom, kCopiedAt, QFileInfo(copyPath()).size(), expected)); });
        reader.close();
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
        report(kCheckedAt);
        replacement.commit();
        counts_ = check.counts;
        noteEvent(
            live,
            {audit_action::Compact,
             {},
             {},
             QStringLiteral("压缩数据库：%1 字节 → %2 字节").arg(sizeBefore).arg(QFileInfo(path_).size())});
    } catch (...) {
        discard();
        throw;
    }
    discard();
}

void Compaction::discard() {
    removeDatabaseFile(copyPath());
}

} // namespace qm
