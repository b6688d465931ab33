#pragma once

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/money.h"
#include "platform/text_arena.h"
#include "store/source_lists_sql.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace qm {

enum class MatchFrom { Anywhere, Start };

// The search texts of one list's rows, held in memory so that a filter runs on
// every keystroke without reading the whole table: with 200,000 prescriptions
// a scan of the encrypted table takes a quarter of a second, a scan of these
// texts a few milliseconds.
//
// The texts are brought up to date whenever the database may have changed
// since they were read, so a filter always sees what a fresh query would. This
// connection's own writes are applied row by row (new rows read after the
// last, changed and deleted ones by their key; writes to other tables change
// nothing). On a server, other computers' writes come into the connection's
// log too (see Database::takeOthersWrites) and are applied the same way. A
// commit by another program on a file, a schema change or a reopened file
// means every row is read again.
class PrescriptionIndex {
  public:
    explicit PrescriptionIndex(SourceListSql sql);
    ~PrescriptionIndex();
    PrescriptionIndex(const PrescriptionIndex &) = delete;
    PrescriptionIndex &operator=(const PrescriptionIndex &) = delete;

    // Brings the texts up to date; waits for a read begun by
    // refreshInBackground(). Throws DbError.
    void refresh(Database &db);
    // Reads every row on a connection of its own in another thread, so a
    // window can show before a large table is read. Does nothing when the
    // texts are loaded or being read already.
    void refreshInBackground(Database &db);
    // The same, also when the texts are loaded but refresh() would read
    // every row again (another program's commit, a reopened file).
    void readAgainInBackground(Database &db);
    // True while a background read runs and refresh() would wait for it.
    bool isLoading() const;
    // The rows the background read has read so far (it counts in steps of
    // a few thousand); 0 when none runs.
    qint64 rowsReadInBackground() const;
    void forget();

    // Every row, in stored order.
    std::vector<qint64> all() const { return rows_.ids; }
    // Changes whenever rows leave the index, join it anywhere but after its
    // last row, or are all read afresh. Rows appended after the last and texts
    // changed in place leave it as it was: a list of every row shown before
    // then still holds the index's first rows, in order.
    quint64 orderGeneration() const { return order_; }
    // The rows whose search text number `column` contains (or starts with) the
    // text, without regard to case, every character taken literally. A row
    // whose search text is null never matches, not even the empty text.
    std::vector<qint64> match(int column, const QString &text, MatchFrom from) const;
    // The rows whose exact text in `column` lies from `first` to `last`, both
    // included, compared as stored; null never lies in a range.
    std::vector<qint64> between(int column, const QString &first, const QString &last) const;
    // The sum of the amount column over the rows (in stored order, as the
    // functions above give them); nulls count as nothing.
    Money sum(int column, const std::vector<qint64> &ids) const;

    // The keys as held, for work that visits every row (totals by group):
    // row i of each column belongs to ids()[i]. Valid until the next refresh.
    struct ColumnView {
        KeyKind kind = KeyKind::Folded;
        QStringView arena;
        const qint32 *start = nullptr;  // a text's place in the arena; a label's number, -1 for null
        const qint32 *length = nullptr; // -1 for null; none for labels
        const qint64 *amount = nullptr;
        const std::vector<QString> *labels = nullptr;

        bool isNull(std::size_t row) const {
            return kind == KeyKind::Label ? start[row] < 0 : length[row] < 0;
        }
        QStringView text(std::size_t row) const {
            return length[row] > 0 ? arena.sliced(start[row], length[row]) : QStringView();
        }
    };
    const std::vector<qint64> &ids() const { return rows_.ids; }
    // Changes whenever the rows or their keys may have changed, so that work
    // derived from them knows when to be done again.
    quint64 version() const { return version_; }
    // Changes whenever a row held before may have changed, left or moved;
    // rows appended after the last leave it as it was, so work derived from
    // the rows may then take in just the new ones.
    quint64 heldRowsVersion() const { return heldRowsVersion_; }
    // An empty view (every pointer null) for a column the rows do not have.
    ColumnView column(int column) const;

  private:
    // One key per row, end to end in one arena (texts) or one number each
    // (amounts).
    struct Texts {
        KeyKind kind = KeyKind::Folded;
        TextArena arena;
        std::vector<qint32> start;
        std::vector<qint32> length; // -1 for null; labels keep none (start is -1)
        std::vector<qint64> amount;
        // Label: the text of each number, as read (UTF-8) and as shown, and
        // the number of each text.
        std::vector<QString> labels;
        std::vector<QByteArray> labelsUtf8;
        QHash<QByteArray, qint32> labelNumbers;

        qint32 labelNumber(QByteArrayView utf8);
        // Calls each(vector) for every vector that holds one value per row
        // for this kind of key.
        template <typename Each> void eachRowVector(Each &&each) {
            if (kind != KeyKind::Label)
                each(length);
            if (kind == KeyKind::Amount)
                each(amount);
            else
                each(start);
        }
    };
    // What a read gives: the rows in stored order and their keys.
    struct Rows {
        qint64 last = 0;
        std::vector<qint64> ids;
        std::vector<Texts> texts;
        // Some row's text lies out of row order (after an update that grew
        // it); match() needs them in order again.
        bool disordered = false;
        // Room the next read reserves for its rows.
        std::size_t expectedRows = 0;

        // Every row, in stored order.
        // A read in another thread may be cancelled, and says how far it got.
        struct Watch {
            std::atomic<bool> cancel{false};
            std::atomic<qint64> rowsRead{0};
        };
        void readAll(Database &db, const SourceListSql &sql, Watch *watch = nullptr);
        // The statement's rows (after :last when `after` is set).
        void read(Database &db, const SourceListSql &sql, const QString &statement, qint64 after,
                  Watch *watch = nullptr);
        void reserve(std::size_t rows);
        // Puts the statement's current row at position `at`, as a new row or over the old one.
        void store(const Statement &st, std::size_t at, bool fresh);
        void remove(std::size_t at);
        // Forgets the rows from position `at` on.
        void dropFrom(std::size_t at);
        void compact();
        void putInStoredOrder();
    };
    struct Background;

    // Applies this connection's logged writes of the table; false when they
    // cannot be told apart and every row must be read again.
    bool applyChanges(Database &db, const Database::ChangeStamp &now);
    // Takes up the rows of a finished background read, if they were read
    // from the file behind this connection.
    void adoptBackground(Database &db);
    void stopBackground();
    // Whether refresh() would read every row again rather than apply changes.
    bool readsEverything(const Database::ChangeStamp &now) const;

    SourceListSql sql_;
    bool loaded_ = false;
    Database::ChangeStamp stamp_;
    qint64 logged_ = 0;    // the connection's logged changes when last brought up to date
    qint64 tableSeen_ = 0; // of them, this table's
    Rows rows_;
    quint64 order_ = 0;
    std::unique_ptr<Background> background_;
    quint64 version_ = 0;
    quint64 heldRowsVersion_ = 0;
};

} // namespace qm
