#include "takings/takings.h"

#include "platform/database.h"

#include <QHash>

#include <algorithm>
#include <cstring>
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

QString dateText(int n, bool month) {
    if (month)
        return QStringLiteral("%1-%2")
            .arg(n / 100, 4, 10, QLatin1Char('0'))
            .arg(n % 100, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3")
        .arg(n / 10000, 4, 10, QLatin1Char('0'))
        .arg(n / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(n % 100, 2, 10, QLatin1Char('0'));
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

// ---- the doctor and machine of every row ----

// Both in one text of one label per pair, told apart again by unquote(): a
// clinic has a few doctors and computers, so the pairs are few too and a
// row costs one number.
SourceListSql takingsLabelSql() {
    const QString keys = QStringLiteral("select 序号, quote(医生)||' '||quote(机号) from cfb");
    return {QStringLiteral("cfb"),
            keys + QStringLiteral(" order by 序号"),
            keys + QStringLiteral(" where 序号 > :last order by 序号"),
            QStringLiteral("select * from cfb where 序号 = :id"),
            {KeyKind::Label},
            {},
            keys + QStringLiteral(" where 序号 = :id")};
}

// ---- one pass over the rows ----

struct Takings::Pass {
    const TakingsQuery &query;
    const SearchKeys &index;
    const SearchKeys &labels;
    SearchKeys::ColumnView date = index.column(key::Date);
    SearchKeys::ColumnView fee = index.column(key::Fee);
    SearchKeys::ColumnView label = labels.column(0);
    bool byLabel = query.by == TakingsGrouping::Doctor || query.by == TakingsGrouping::Machine;
    bool filtering = false;
    std::vector<qint64> filtered;
    QString nowFirst, nowLast, beforeFirst, beforeLast;
    bool yearBefore = false;
    // The doctor or the machine of each label.
    std::vector<std::optional<QString>> parts;

    Pass(const TakingsQuery &q, const SearchKeys &i, const SearchKeys &l) : query(q), index(i), labels(l) {
        if (query.filter != TakingsQuery::Filter::None && !query.filterText.isEmpty()) {
            filtering = true;
            filtered = query.filter == TakingsQuery::Filter::Name
                           ? index.match(key::NameText, query.filterText, MatchFrom::Anywhere)
                           : index.match(key::Doctor, query.filterText, MatchFrom::Start);
        }
        if (query.span) {
            nowFirst = query.span->first.toString(kDay);
            nowLast = query.span->last.toString(kDay);
            yearBefore = query.by == TakingsGrouping::Day || query.by == TakingsGrouping::Month;
            beforeFirst = query.span->first.addYears(-1).toString(kDay);
            beforeLast = query.span->last.addYears(-1).toString(kDay);
        }
        if (byLabel && label.labels) {
            for (const QString &l : *label.labels) {
                QStringView rest(l);
                std::optional<QString> doctor = unquote(rest);
                std::optional<QString> machine = unquote(rest);
                parts.push_back(query.by == TakingsGrouping::Doctor ? std::move(doctor) : std::move(machine));
            }
        }
    }

    // Calls visit(row, label, now, before) for each row the query takes in:
    // now when it lies in the span, before when in the span a year before.
    template <typename Visit> void run(Visit &&visit) const {
        const std::vector<qint64> &ids = index.ids();
        const std::vector<qint64> &labelIds = labels.ids();
        std::size_t f = 0, l = 0;
        for (std::size_t row = 0; row < ids.size(); ++row) {
            const qint64 id = ids[row];
            if (filtering) {
                while (f < filtered.size() && filtered[f] < id)
                    ++f;
                if (f == filtered.size())
                    return;
                if (filtered[f] != id)
                    continue;
            }
            bool now = true, before = false;
            if (query.span) {
                if (date.isNull(row))
                    continue;
                const QStringView text = date.text(row);
                now = QStringView(nowFirst).compare(text) <= 0 && text.compare(QStringView(nowLast)) <= 0;
                before = yearBefore && QStringView(beforeFirst).compare(text) <= 0 &&
                         text.compare(QStringView(beforeLast)) <= 0;
                if (!now && !before)
                    continue;
            }
            int labelNumber = -1;
            if (byLabel) {
                while (l < labelIds.size() && labelIds[l] < id)
                    ++l;
                if (l < labelIds.size() && labelIds[l] == id && !label.isNull(l))
                    labelNumber = label.start[l];
            }
            visit(row, labelNumber, now, before);
        }
    }
};

Takings::Takings(Database &db, SearchKeys &index, SearchKeys &labels)
    : db_(db), index_(index), labels_(labels) {}

void Takings::refresh(const TakingsQuery &query) {
    index_.refresh(db_);
    if (query.by != TakingsGrouping::Doctor && query.by != TakingsGrouping::Machine)
        return;
    labels_.refresh(db_);
    // Both follow the same rows; when they part (the desk forgot its index
    // after a restore or a renumbering) the labels are read again.
    if (labels_.ids() != index_.ids()) {
        labels_.forget();
        labels_.refresh(db_);
    }
}

TakingsTable Takings::compute(const TakingsQuery &query) {
    refresh(query);
    const Pass pass(query, index_, labels_);
    TakingsTable table;
    table.by = query.by;
    table.hasYearBefore = pass.yearBefore;
    Groups groups(query.by);
    // Rows mostly come in date order: a row of the same day as the one
    // before goes to the same groups without a look-up.
    QStringView lastDate;
    bool lastNull = false, haveLast = false;
    int lastNow = -1, lastBefore = -1;
    pass.run([&](std::size_t row, int label, bool now, bool before) {
        const bool null = pass.fee.isNull(row);
        const Money fee = null ? 0 : pass.fee.amount[row];
        int nowSlot = -1, beforeSlot = -1;
        if (pass.byLabel) {
            nowSlot = now ? groups.ofLabel(label, pass.parts) : -1;
        } else {
            const bool dateNull = pass.date.isNull(row);
            const QStringView text = pass.date.text(row);
            if (!haveLast || dateNull != lastNull || text != lastDate) {
                lastNow = groups.ofDate(dateNull, text, false);
                lastBefore = pass.yearBefore ? groups.ofDate(dateNull, text, true) : -1;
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
    for (TakingsGroup &g : groups.groups) {
        if (g.figures.count > 0)
            table.groups.push_back(std::move(g));
    }
    std::sort(table.groups.begin(), table.groups.end(), keyBefore);
    return table;
}

std::vector<qint64> Takings::rowsOf(const TakingsQuery &query, const std::optional<QString> &groupKey) {
    refresh(query);
    const Pass pass(query, index_, labels_);
    std::vector<qint64> out;
    const std::vector<qint64> &ids = index_.ids();
    pass.run([&](std::size_t row, int label, bool now, bool) {
        if (!now)
            return;
        std::optional<QStringView> rowKey;
        if (pass.byLabel) {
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
