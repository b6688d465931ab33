#pragma once

#include "platform/money.h"
#include "store/prescription_index.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qm {

class Database;

enum class TakingsGrouping { Day, Month, Doctor, Machine };

// The ranges the takings window offers, seen from today.
enum class TakingsRange { Today, ThisWeek, ThisMonth, ThisYear, LastMonth, LastYear, Dates };

// Both days included.
struct DaySpan {
    QDate first, last;
    bool isValid() const { return first.isValid() && last.isValid() && first <= last; }
    bool operator==(const DaySpan &) const = default;
};

// The days of a range; a week runs Monday to Sunday. Dates takes first and
// last as given (an invalid span when either is missing or they are reversed).
DaySpan takingsSpan(TakingsRange range, const QDate &today, const QDate &first = {}, const QDate &last = {});

// The figures of a group of prescriptions. A prescription without a fee
// (null or nothing) counts as one; a refund is a negative fee.
struct TakingsFigures {
    qint64 count = 0;
    Money sum = 0;
    qint64 refunds = 0;
    Money refundSum = 0;
    qint64 noFee = 0;

    void addFee(bool null, Money fee);
    void add(const TakingsFigures &other);
    // The sum over the count, to the 1/10000 yuan, half away from zero.
    Money average() const;
    bool operator==(const TakingsFigures &) const = default;
};

struct TakingsGroup {
    // The grouped value as stored: a day "YYYY-MM-DD", a month "YYYY-MM", a
    // doctor, a machine number; none when the rows have none.
    std::optional<QString> key;
    TakingsFigures figures;
    // The same day or month a year before (grouped by day or month only).
    TakingsFigures yearBefore;
};

struct TakingsTable {
    TakingsGrouping by = TakingsGrouping::Day;
    bool hasYearBefore = false;
    // Ordered by key as the database orders texts, the group without a key first.
    std::vector<TakingsGroup> groups;
    TakingsFigures total;
    TakingsFigures totalYearBefore;
};

struct TakingsQuery {
    TakingsGrouping by = TakingsGrouping::Day;
    // None: every prescription, dated or not.
    std::optional<DaySpan> span;
    // The records browser's searches: a name (with its initials and sex)
    // anywhere, a doctor from the start. An empty text filters nothing.
    enum class Filter { None, Name, Doctor };
    Filter filter = Filter::None;
    QString filterText;
};

// "￥1,234.50": fen, rounded half away from zero, thousands apart.
QString formatTakings(Money value);

// Takings over the shared index of cfb: no statement runs once the keys are
// read, and later writes (a save, a delete, an import, another computer's)
// are taken up as the index takes them up.
class Takings {
  public:
    // The index holds each row's doctor and machine too
    // (prescription_key::DoctorMachine), so no grouping reads the table.
    Takings(Database &db, PrescriptionIndex &index);
    ~Takings();

    // Throws DbError.
    TakingsTable compute(const TakingsQuery &query);
    // The prescriptions of one group of the query, in stored order. Throws DbError.
    std::vector<qint64> rowsOf(const TakingsQuery &query, const std::optional<QString> &key);

  private:
    struct Book;
    struct Pass;
    static bool byLabel(const TakingsQuery &query);
    const Book &book();
    // Without a filter: from the book of days. With one: from its rows.
    TakingsTable computeDays(const TakingsQuery &query);
    TakingsTable computeRows(const TakingsQuery &query);

    Database &db_;
    PrescriptionIndex &index_;
    std::unique_ptr<Book> book_;
};

} // namespace qm
