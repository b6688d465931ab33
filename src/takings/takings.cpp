#include "takings/takings.h"

#include "platform/db/database.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace qm {

namespace key = prescription_key;

namespace {

const QString kDay = QStringLiteral("yyyy-MM-dd");

bool digits(QStringView text, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

int number(QStringView text, qsizetype from, qsizetype count) {
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i)
        n = n * 10 + (text[i].unicode() - u'0');
    return n;
}

// A day "YYYY-MM-DD" as YYYYMMDD, a month "YYYY-MM" as YYYYMM; -1 for any
// other text, which is grouped by its text alone.
int dateNumber(QStringView text, bool month) {
    const qsizetype length = month ? 7 : 10;
    if (text.size() != length || text[4] != u'-' || !digits(text, 0, 4) || !digits(text, 5, 2))
        return -1;
    const int ym = number(text, 0, 4) * 100 + number(text, 5, 2);
    if (month)
        return ym;
    if (text[7] != u'-' || !digits(text, 8, 2))
        return -1;
    return ym * 100 + number(text, 8, 2);
}

// Written digit by digit: a table of ten years of days makes thousands.
QString dateText(int n, bool month) {
    QString text(month ? 7 : 10, u'-');
    auto put = [&](qsizetype at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = QChar(u'0' + value % 10);
    };
    const int ym = month ? n : n / 100;
    put(0, ym / 100, 4);
    put(5, ym % 100, 2);
    if (!month)
        put(8, n % 100, 2);
    return text;
}

// One value as the engine's quote() gives it: 'text' with '' for a quote,
// NULL, or a number; the rest of the text follows after one blank.
std::optional<QString> unquote(QStringView &rest) {
    std::optional<QString> value;
    qsizetype i = 0;
    if (!rest.isEmpty() && rest[0] == u'\'') {
        QString text;
        for (i = 1; i < rest.size(); ++i) {
            if (rest[i] == u'\'') {
                if (i + 1 < rest.size() && rest[i + 1] == u'\'') {
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            text += rest[i];
        }
        value = text;
    } else {
        i = rest.indexOf(u' ');
        if (i < 0)
            i = rest.size();
        if (rest.first(i) != u"NULL")
            value = rest.first(i).toString();
    }
    rest = rest.sliced(std::min(i + 1, rest.size()));
    return value;
}

// Texts ordered as the engine orders them: code unit by code unit, none first.
bool keyBefore(const TakingsGroup &a, const TakingsGroup &b) {
    if (!a.key || !b.key)
        return !a.key && b.key;
    return QStringView(*a.key).compare(QStringView(*b.key)) < 0;
}

// The groups as rows come in: each group found by its number (days and
// months as numbers, doctors and machines by their label's number) or by
// its text.
class Groups {
  public:
    explicit Groups(TakingsGrouping by) : by_(by), month_(by == TakingsGrouping::Month) {}

    // The group of a date key now, or of the date a year later (a row of the
    // year before, put beside its day); -1 when there is none such.
    int ofDate(bool null, QStringView date, bool yearLater) {
        if (null)
            return yearLater ? -1 : noneSlot();
        const QStringView text = month_ ? date.first(std::min<qsizetype>(7, date.size())) : date;
        int n = dateNumber(text, month_);
        if (n < 0) {
            if (yearLater)
                return -1;
            const QString key = text.toString();
            const auto it = byText_.constFind(key);
            return it != byText_.cend() ? *it : (byText_[key] = add(key));
        }
        if (yearLater) {
            n += month_ ? 100 : 10000;
            if (n / (month_ ? 100 : 10000) > 9999)
                return -1;
        }
        const auto it = byNumber_.find(n);
        if (it != byNumber_.end())
            return it->second;
        return byNumber_[n] = add(dateText(n, month_));
    }

    int ofLabel(int label, const std::vector<std::optional<QString>> &parts) {
        if (label < 0)
            return noneSlot();
        if (std::size_t(label) >= byLabel_.size())
            byLabel_.resize(std::size_t(label) + 1, -1);
        int &slot = byLabel_[std::size_t(label)];
        if (slot < 0) {
            const std::optional<QString> &part = parts[std::size_t(label)];
            if (!part) {
                slot = noneSlot();
            } else {
                const auto it = byText_.constFind(*part);
                slot = it != byText_.cend() ? *it : (byText_[*part] = add(*part));
            }
        }
        return slot;
    }

    std::vector<TakingsGroup> groups;

  private:
    int add(std::optional<QString> key) {
        groups.push_back({std::move(key), {}, {}});
        return int(groups.size()) - 1;
    }
    int noneSlot() { return none_ >= 0 ? none_ : (none_ = add(std::nullopt)); }

    TakingsGrouping by_;
    bool month_;
    int none_ = -1;
    std::unordered_map<int, int> byNumber_;
    QHash<QString, int> byText_;
    std::vector<int> byLabel_;
};

} // namespace

// ---- ranges, figures, money ----

DaySpan takingsSpan(TakingsRange range, const QDate &today, const QDate &first, const QDate &last) {
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate yearStart(today.year(), 1, 1);
    switch (range) {
    case TakingsRange::Today:
        return {today, today};
    case TakingsRange::ThisWeek: {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case TakingsRange::ThisMonth:
        return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case TakingsRange::ThisYear:
        return {yearStart, QDate(today.year(), 12, 31)};
    case TakingsRange::LastMonth:
        return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case TakingsRange::LastYear:
        return {yearStart.addYears(-1), yearStart.addDays(-1)};
    case TakingsRange::Dates:
        return {first, last};
    }
    return {};
}

void TakingsFigures::addFee(bool null, Money fee) {
    ++count;
    if (null || fee == 0) {
        ++noFee;
        return;
    }
    sum += fee;
    if (fee < 0) {
        ++refunds;
        refundSum += fee;
    }
}

void TakingsFigures::add(const TakingsFigures &other) {
    count += other.count;
    sum += other.sum;
    refunds += other.refunds;
    refundSum += other.refundSum;
    noFee += other.noFee;
}

Money TakingsFigures::average() const {
    if (count == 0)
        return 0;
    const Money half = count / 2;
    return sum >= 0 ? (sum + half) / count : -((-sum + half) / count);
}

QString formatTakings(Money value) {
    QString text = formatMoney(value); // "￥-1234.50"
    const qsizetype point = text.lastIndexOf(u'.');
    const qsizetype firstDigit = text.indexOf(u'-') >= 0 ? 2 : 1;
    for (qsizetype at = point - 3; at > firstDigit; at -= 3)
        text.insert(at, u',');
    return text;
}

// ---- one pass over the rows ----

namespace {

// Code unit by code unit, as the engine compares texts (see PrescriptionIndex::between);
// inline, since a pass compares a date or two for every row it visits.
bool unitsBefore(QStringView a, QStringView b) {
    return std::u16string_view(a.utf16(), std::size_t(a.size())) <
           std::u16string_view(b.utf16(), std::size_t(b.size()));
}

// Inline, since a pass asks it for every row: is this row's date the one
// before's?
bool sameUnits(QStringView a, QStringView b) {
    return a.size() == b.size() &&
           (a.isEmpty() || std::memcmp(a.utf16(), b.utf16(), std::size_t(a.size()) * sizeof(char16_t)) == 0);
}

// The span of a query as texts, and whether a date lies in it or in the
// same span a year before.
struct SpanTexts {
    bool any = false;
    bool yearBefore = false;
    QString nowFirst, nowLast, beforeFirst, beforeLast;

    explicit SpanTexts(const TakingsQuery &query) {
        if (!query.span)
            return;
        any = true;
        nowFirst = query.span->first.toString(kDay);
        nowLast = query.span->last.toString(kDay);
        yearBefore = query.by == TakingsGrouping::Day || query.by == TakingsGrouping::Month;
        beforeFirst = query.span->first.addYears(-1).toString(kDay);
        beforeLast = query.span->last.addYears(-1).toString(kDay);
    }
    // A null date lies in no span; without a span every row is taken.
    void place(bool null, QStringView date, bool &now, bool &before) const {
        if (!any) {
            now = true;
            before = false;
            return;
        }
        now = !null && !unitsBefore(date, nowFirst) && !unitsBefore(nowLast, date);
        before = yearBefore && !null && !unitsBefore(date, beforeFirst) && !unitsBefore(beforeLast, date);
    }
};

// The doctor or the machine of each label of the index: both are in one
// text per pair (see prescription_key::DoctorMachine), told apart again by
// unquote(). A clinic has a few doctors and computers, so the pairs are few
// too and a row costs one number.
std::vector<std::optional<QString>> labelParts(const PrescriptionIndex::ColumnView &label,
                                               TakingsGrouping by) {
    std::vector<std::optional<QString>> parts;
    if (!label.labels)
        return parts;
    parts.reserve(label.labels->size());
    for (const QString &l : *label.labels) {
        QStringView rest(l);
        std::optional<QString> doctor = unquote(rest);
        std::optional<QString> machine = unquote(rest);
        parts.push_back(by == TakingsGrouping::Doctor ? std::move(doctor) : std::move(machine));
    }
    return parts;
}

} // namespace

// The figures of every day and of every doctor and machine on it, made in
// one pass over the index and kept until the index changes: a query without
// a filter then visits days, not rows, and answers in well under a
// millisecond however many years the rows span.
struct Takings::Book {
    struct Day {
        qint32 start = 0;   // the date's text in the index's date column
        qint32 length = -1; // -1: the rows without a date
        qint32 first = 0;   // its entries: entries[first, first + count)
        qint32 count = 0;
    };
    struct Entry {
        qint32 day = 0;
        qint32 label = -1; // -1: neither a doctor nor a machine
        TakingsFigures figures;
    };
    quint64 indexVersion = 0;
    quint64 heldVersion = 0; // the index's heldRowsVersion() when built
    std::size_t rows = 0;    // the index's rows taken in
    std::vector<Day> days;
    std::vector<Entry> entries; // by day

    void build(const PrescriptionIndex &index);
    // Takes in the rows the index appended since (a save, a few imported):
    // one pass over every row costs tens of milliseconds at a million rows,
    // each click after a save would pay it. False when they are too many to
    // take in one by one, or the index has fewer rows.
    bool addAppended(const PrescriptionIndex &index);

  private:
    // A day for the row's date (null apart from empty); gives its number.
    qint32 addDay(const PrescriptionIndex::ColumnView &date, std::size_t row);
    // Entries of a day side by side, and each day's place among them.
    void placeEntries();
};

qint32 Takings::Book::addDay(const PrescriptionIndex::ColumnView &date, std::size_t row) {
    Day d;
    if (!date.isNull(row)) {
        d.start = date.start[row];
        d.length = date.length[row];
    }
    days.push_back(d);
    return qint32(days.size()) - 1;
}

void Takings::Book::build(const PrescriptionIndex &index) {
    const PrescriptionIndex::ColumnView date = index.column(key::Date);
    const PrescriptionIndex::ColumnView fee = index.column(key::Fee);
    const PrescriptionIndex::ColumnView labels = index.column(key::DoctorMachine);
    const PrescriptionIndex::ColumnView *label = labels.start ? &labels : nullptr;
    const std::size_t rows = index.ids().size();
    days.clear();
    entries.clear();
    QHash<QStringView, qint32> dayOf;
    // Entries by day and label, found without a look-up while rows of the
    // same day follow each other, as they mostly do.
    QHash<qint64, qint32> entryOf;
    std::vector<qint32> runEntry; // by label + 1, for the day of the run
    std::vector<qint32> runLabels;
    qint32 nullDay = -1; // apart from the texts: an empty date is not a missing one
    QStringView runDate;
    bool runNull = false;
    qint32 runDay = -1;
    for (std::size_t row = 0; row < rows; ++row) {
        const bool dateNull = date.isNull(row);
        const QStringView text = date.text(row);
        if (runDay < 0 || dateNull != runNull || !sameUnits(text, runDate)) {
            auto it = dateNull ? dayOf.cend() : dayOf.constFind(text);
            if (dateNull && nullDay >= 0) {
                runDay = nullDay;
            } else if (!dateNull && it != dayOf.cend()) {
                runDay = *it;
            } else {
                runDay = addDay(date, row);
                if (dateNull)
                    nullDay = runDay;
                else
                    dayOf.insert(text, runDay);
            }
            runDate = text;
            runNull = dateNull;
            for (qint32 l : runLabels)
                runEntry[std::size_t(l + 1)] = -1;
            runLabels.clear();
        }
        const qint32 l = label && !label->isNull(row) ? label->start[row] : -1;
        if (std::size_t(l + 1) >= runEntry.size())
            runEntry.resize(std::size_t(l + 2), -1);
        qint32 &slot = runEntry[std::size_t(l + 1)];
        if (slot < 0) {
            const qint64 both = (qint64(runDay) << 32) | quint32(l + 1);
            auto e = entryOf.constFind(both);
            if (e == entryOf.cend()) {
                entries.push_back({runDay, l, {}});
                e = entryOf.insert(both, qint32(entries.size()) - 1);
            }
            slot = *e;
            runLabels.push_back(l);
        }
        const bool feeNull = fee.isNull(row);
        entries[std::size_t(slot)].figures.addFee(feeNull, feeNull ? 0 : fee.amount[row]);
    }
    this->rows = rows;
    placeEntries();
    entries.shrink_to_fit();
    days.shrink_to_fit();
}

void Takings::Book::placeEntries() {
    // As rows come in date order, entries mostly are in day order already.
    const auto byDay = [](const Entry &a, const Entry &b) { return a.day < b.day; };
    if (!std::is_sorted(entries.begin(), entries.end(), byDay))
        std::stable_sort(entries.begin(), entries.end(), byDay);
    for (Day &d : days)
        d.count = 0;
    for (std::size_t i = entries.size(); i-- > 0;) {
        Day &d = days[std::size_t(entries[i].day)];
        d.first = qint32(i);
        ++d.count;
    }
}

bool Takings::Book::addAppended(const PrescriptionIndex &index) {
    constexpr std::size_t kMostAppended = 2000; // beyond, one pass over every row is as quick
    const std::size_t now = index.ids().size();
    if (now < rows || now - rows > kMostAppended)
        return false;
    const PrescriptionIndex::ColumnView date = index.column(key::Date);
    const PrescriptionIndex::ColumnView fee = index.column(key::Fee);
    const PrescriptionIndex::ColumnView label = index.column(key::DoctorMachine);
    const std::size_t placed = entries.size(); // entries from here on are new, not yet in day order
    for (std::size_t row = rows; row < now; ++row) {
        const bool dateNull = date.isNull(row);
        const QStringView text = date.text(row);
        // New rows are mostly of the latest days: looked for from the last.
        qint32 day = -1;
        for (std::size_t d = days.size(); d-- > 0;) {
            const Day &known = days[d];
            if (dateNull
                    ? known.length < 0
                    : known.length >= 0 && sameUnits(date.arena.sliced(known.start, known.length), text)) {
                day = qint32(d);
                break;
            }
        }
        if (day < 0)
            day = addDay(date, row);
        const qint32 l = label.start && !label.isNull(row) ? label.start[row] : -1;
        Entry *entry = nullptr;
        const Day &d = days[std::size_t(day)];
        for (qint32 i = d.first; i < d.first + d.count && !entry; ++i) {
            if (entries[std::size_t(i)].label == l)
                entry = &entries[std::size_t(i)];
        }
        for (std::size_t i = placed; i < entries.size() && !entry; ++i) {
            if (entries[i].day == day && entries[i].label == l)
                entry = &entries[i];
        }
        if (!entry) {
            entries.push_back({day, l, {}});
            entry = &entries.back();
        }
        const bool feeNull = fee.isNull(row);
        entry->figures.addFee(feeNull, feeNull ? 0 : fee.amount[row]);
    }
    rows = now;
    if (entries.size() != placed)
        placeEntries();
    return true;
}

Takings::Takings(Database &db, PrescriptionIndex &index) : db_(db), index_(index) {}

Takings::~Takings() = default;

bool Takings::byLabel(const TakingsQuery &query) {
    return query.by == TakingsGrouping::Doctor || query.by == TakingsGrouping::Machine;
}

const Takings::Book &Takings::book() {
    if (book_ && book_->indexVersion == index_.version())
        return *book_;
    if (!book_ || book_->heldVersion != index_.heldRowsVersion() || !book_->addAppended(index_)) {
        if (!book_)
            book_ = std::make_unique<Book>();
        book_->build(index_);
        book_->heldVersion = index_.heldRowsVersion();
    }
    book_->indexVersion = index_.version();
    return *book_;
}

TakingsTable Takings::compute(const TakingsQuery &query) {
    index_.refresh(db_);
    const bool filtering = query.filter != TakingsQuery::Filter::None && !query.filterText.isEmpty();
    return filtering ? computeRows(query) : computeDays(query);
}

namespace {

// The groups found, ordered as the database orders them, empty ones left out.
void finish(TakingsTable &table, Groups &groups) {
    for (TakingsGroup &g : groups.groups) {
        if (g.figures.count > 0)
            table.groups.push_back(std::move(g));
    }
    std::sort(table.groups.begin(), table.groups.end(), keyBefore);
}

} // namespace

TakingsTable Takings::computeDays(const TakingsQuery &query) {
    const Book &b = book();
    const SpanTexts span(query);
    const bool labelled = byLabel(query);
    const QStringView dates = index_.column(key::Date).arena;
    const std::vector<std::optional<QString>> parts =
        labelled ? labelParts(index_.column(key::DoctorMachine), query.by)
                 : std::vector<std::optional<QString>>();
    TakingsTable table;
    table.by = query.by;
    table.hasYearBefore = span.yearBefore;
    Groups groups(query.by);
    for (const Book::Day &d : b.days) {
        const bool null = d.length < 0;
        const QStringView text = null ? QStringView() : dates.sliced(d.start, d.length);
        bool now = false, before = false;
        span.place(null, text, now, before);
        if (!now && !before)
            continue;
        const int nowSlot = now && !labelled ? groups.ofDate(null, text, false) : -1;
        const int beforeSlot = before ? groups.ofDate(null, text, true) : -1;
        for (qint32 i = d.first; i < d.first + d.count; ++i) {
            const Book::Entry &e = b.entries[std::size_t(i)];
            if (now) {
                const int slot = labelled ? groups.ofLabel(e.label, parts) : nowSlot;
                groups.groups[std::size_t(slot)].figures.add(e.figures);
                table.total.add(e.figures);
            }
            if (before) {
                table.totalYearBefore.add(e.figures);
                if (beforeSlot >= 0)
                    groups.groups[std::size_t(beforeSlot)].yearBefore.add(e.figures);
            }
        }
    }
    finish(table, groups);
    return table;
}

struct Takings::Pass {
    const TakingsQuery &query;
    const PrescriptionIndex &index;
    PrescriptionIndex::ColumnView date = index.column(key::Date);
    PrescriptionIndex::ColumnView fee = index.column(key::Fee);
    PrescriptionIndex::ColumnView label;
    bool labelled = byLabel(query);
    bool filtering = false;
    std::vector<qint64> filtered;
    SpanTexts span{query};
    std::vector<std::optional<QString>> parts;

    Pass(const TakingsQuery &q, const PrescriptionIndex &i) : query(q), index(i) {
        if (query.filter != TakingsQuery::Filter::None && !query.filterText.isEmpty()) {
            filtering = true;
            filtered = query.filter == TakingsQuery::Filter::Name
                           ? index.match(key::NameText, query.filterText, MatchFrom::Anywhere)
                           : index.match(key::Doctor, query.filterText, MatchFrom::Start);
        }
        if (labelled) {
            label = index.column(key::DoctorMachine);
            parts = labelParts(label, query.by);
        }
    }

    // Calls visit(row, label, now, before) for each row the query takes in:
    // now when it lies in the span, before when in the span a year before.
    template <typename Visit> void run(Visit &&visit) const {
        const std::vector<qint64> &ids = index.ids();
        const std::size_t rows = ids.size();
        // Rows of the same day as the one before lie in the same spans.
        QStringView lastDate;
        bool lastNull = false, haveLast = false, now = true, before = false;
        auto one = [&](std::size_t row) {
            const bool null = date.isNull(row);
            const QStringView text = date.text(row);
            if (!haveLast || null != lastNull || !sameUnits(text, lastDate)) {
                span.place(null, text, now, before);
                lastDate = text;
                lastNull = null;
                haveLast = true;
            }
            if (!now && !before)
                return;
            const int l = labelled && !label.isNull(row) ? label.start[row] : -1;
            visit(row, l, now, before);
        };
        if (!filtering) {
            for (std::size_t row = 0; row < rows; ++row)
                one(row);
            return;
        }
        // Both lists run in stored order: each row found by galloping on.
        std::size_t at = 0;
        for (qint64 id : filtered) {
            std::size_t step = 1;
            while (at + step < rows && ids[at + step] <= id)
                step *= 2;
            at = std::size_t(std::lower_bound(ids.begin() + qsizetype(at + step / 2),
                                              ids.begin() + qsizetype(std::min(at + step, rows)), id) -
                             ids.begin());
            if (at == rows)
                return;
            if (ids[at] == id)
                one(at);
        }
    }
};

TakingsTable Takings::computeRows(const TakingsQuery &query) {
    const Pass pass(query, index_);
    TakingsTable table;
    table.by = query.by;
    table.hasYearBefore = pass.span.yearBefore;
    Groups groups(query.by);
    // A row of the same day as the one before goes to the same groups
    // without a look-up.
    QStringView lastDate;
    bool lastNull = false, haveLast = false;
    int lastNow = -1, lastBefore = -1;
    pass.run([&](std::size_t row, int label, bool now, bool before) {
        const bool null = pass.fee.isNull(row);
        const Money fee = null ? 0 : pass.fee.amount[row];
        int nowSlot = -1, beforeSlot = -1;
        if (pass.labelled) {
            nowSlot = now ? groups.ofLabel(label, pass.parts) : -1;
        } else {
            const bool dateNull = pass.date.isNull(row);
            const QStringView text = pass.date.text(row);
            if (!haveLast || dateNull != lastNull || !sameUnits(text, lastDate)) {
                lastNow = groups.ofDate(dateNull, text, false);
                lastBefore = pass.span.yearBefore ? groups.ofDate(dateNull, text, true) : -1;
                lastDate = text;
                lastNull = dateNull;
                haveLast = true;
            }
            nowSlot = now ? lastNow : -1;
            beforeSlot = before ? lastBefore : -1;
        }
        if (now) {
            groups.groups[std::size_t(nowSlot)].figures.addFee(null, fee);
            table.total.addFee(null, fee);
        }
        if (before) {
            table.totalYearBefore.addFee(null, fee);
            if (beforeSlot >= 0)
                groups.groups[std::size_t(beforeSlot)].yearBefore.addFee(null, fee);
        }
    });
    finish(table, groups);
    return table;
}

std::vector<qint64> Takings::rowsOf(const TakingsQuery &query, const std::optional<QString> &groupKey) {
    index_.refresh(db_);
    const Pass pass(query, index_);
    std::vector<qint64> out;
    const std::vector<qint64> &ids = index_.ids();
    pass.run([&](std::size_t row, int label, bool now, bool) {
        if (!now)
            return;
        std::optional<QStringView> rowKey;
        if (pass.labelled) {
            if (label >= 0 && pass.parts[std::size_t(label)])
                rowKey = QStringView(*pass.parts[std::size_t(label)]);
        } else if (!pass.date.isNull(row)) {
            const QStringView text = pass.date.text(row);
            rowKey =
                query.by == TakingsGrouping::Month ? text.first(std::min<qsizetype>(7, text.size())) : text;
        }
        if (rowKey.has_value() == groupKey.has_value() && (!rowKey || *rowKey == QStringView(*groupKey)))
            out.push_back(ids[row]);
    });
    return out;
}

} // namespace qm
