#pragma once

#include "platform/database.h"
#include "platform/money.h"
#include "store/source_lists_sql.h"

#include <QString>

#include <vector>

namespace qm {

enum class MatchFrom { Anywhere, Start };

// The search texts of one list's rows, held in memory so that a filter runs on
// every keystroke without reading the whole table: with 200,000 prescriptions
// a scan of the encrypted table takes a quarter of a second, a scan of these
// texts a few milliseconds.
//
// The texts are re-read whenever the database may have changed since they were
// read (a write on this connection, a commit by another program, a schema
// change, a reopened file), so a filter always sees what a fresh query would.
// When the only writes were new rows of this table, as after saving a
// prescription, just those rows are read.
class SearchKeys {
  public:
    explicit SearchKeys(SourceListSql sql);

    // Brings the texts up to date. Throws DbError.
    void refresh(Database &db);
    void forget();

    // Every row, in stored order.
    std::vector<qint64> all() const { return ids_; }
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

  private:
    // One key per row, end to end in one string (texts) or one number each
    // (amounts).
    struct Texts {
        KeyKind kind = KeyKind::Folded;
        QString arena;
        std::vector<qint32> start;
        std::vector<qint32> length; // -1 for null
        std::vector<qint64> amount;
    };

    void readRows(Database &db, const QString &sql, qint64 after);
    // Puts the statement's current row at position `at`, as a new row or over the old one.
    void storeRow(const Statement &st, std::size_t at, bool fresh);
    void removeRow(std::size_t at);
    void compact();
    // Applies this connection's logged writes of the table; false when they
    // cannot be told apart and every row must be read again.
    bool applyChanges(Database &db, const Database::ChangeStamp &now);
    void putInStoredOrder();

    SourceListSql sql_;
    bool loaded_ = false;
    Database::ChangeStamp stamp_;
    qint64 logged_ = 0;    // the connection's logged changes when last brought up to date
    qint64 tableSeen_ = 0; // of them, this table's
    qint64 last_ = 0;
    std::vector<qint64> ids_;
    std::vector<Texts> texts_;
};

// The one index of cfb in the process, shared by the desk's earlier
// prescriptions and the records browser (see prescriptionListSql()).
SearchKeys &prescriptionIndex();

} // namespace qm
