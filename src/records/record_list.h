#pragma once

#include "platform/money.h"
#include "store/every_row_listing.h"
#include "store/prescription_index.h"

#include <QDate>
#include <QList>
#include <QString>

#include <vector>

namespace qm {

class Database;

// One column of the records list, in the order the grid and the export share.
struct RecordColumn {
    QString field;
    QString title;
    int width = 64; // pixels of the old layout
    bool money = false;
};
const QList<RecordColumn> &recordColumns();

// The rows of one listing, in stored order, with their count and fee total.
// `kept` rows of the list shown before stay in front of `ids` (see
// RecordList::allAgain); a fresh listing keeps none.
struct RecordListing {
    std::vector<qint64> ids;
    Money amount = 0;
    std::size_t kept = 0;
    qint64 count() const { return qint64(kept + ids.size()); }
};

// The rows dated first to last, read from the database alone: for one-off
// work such as the companion's export, which has no use for the in-memory
// index and should cost what the range holds. The same rows and total as
// RecordList::byDates. Throws DbError.
RecordListing storedListingByDates(Database &db, const QDate &first, const QDate &last);

// " 列表中共有:25 条处方记录" and " 业务金额:￥12.50".
QString recordCountText(qint64 count);
// The tool tip of the mark on a prescription saved over a caution.
QString overriddenMarkTip();
QString recordAmountText(Money amount);
// What the count panel says while every row is being read: the rows read so far.
QString recordReadingText(qint64 rowsRead);

// The browser's rules without a window: the five listings with their count
// and total, the follow-up note and the deletes. Listings run over the shared
// in-memory index of cfb and give what the database's own statements give:
// texts matched without regard to Latin case, every character literally, a
// null joined column never matching.
class RecordList {
  public:
    RecordList(Database &db, PrescriptionIndex &index);

    // Starts reading every row on a connection of its own when a listing
    // would have to (right after login, after another program's commit), so
    // the window shows and answers meanwhile. Never throws: a failure shows
    // at the next listing.
    void readInBackground();
    // True while that read runs; a listing now would wait for it.
    bool isReading() const;
    // Rows read so far by that read.
    qint64 rowsRead() const;

    // Each throws DbError.
    RecordListing all();
    // Every row again, for a list that shows the last listing given here:
    // when that was every row and rows were only stored or changed since,
    // just the new rows, to join the end of the list (its `kept` rows stay).
    // At a million rows a copy of every key is the larger part of a follow-up
    // save.
    RecordListing allAgain();
    RecordListing byName(const QString &text);   // 姓名+拼音+性别, anywhere
    RecordListing byTel(const QString &text);    // 电话, from the start
    RecordListing byDoctor(const QString &text); // 医生, from the start
    RecordListing byDates(const QDate &first, const QDate &last);
    // The given rows (in stored order), as another window picked them.
    RecordListing byKeys(std::vector<qint64> ids);

    enum class FollowUp { Saved, Empty, TooLong, Gone };
    // Stores the note as typed with today's date; never creates a row.
    FollowUp saveFollowUp(qint64 key, const QString &note, const QString &today);
    // False when the row was gone already.
    bool deleteOne(qint64 key);
    // Every row of cfb, listed or not.
    qint64 deleteAll();

  private:
    RecordListing listing(std::vector<qint64> ids);

    Database &db_;
    PrescriptionIndex &index_;
    EveryRowListing everyRow_;
};

} // namespace qm
