#include "store/search_keys.h"

#include "platform/database.h"

#include <algorithm>
#include <memory>
#include <numeric>

namespace qm {

namespace {

// Caseless matching folds each UTF-16 unit on its own, so a folded text keeps
// its length and the positions of the rows' texts in the arena stay valid.
void foldInPlace(QChar *text, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            if (u >= 'A' && u <= 'Z')
                text[i] = QChar(u + ('a' - 'A'));
        } else if (!QChar::isSurrogate(u)) {
            text[i] = QChar(QChar::toCaseFolded(char32_t(u)));
        }
    }
}

QString folded(QString text) {
    foldInPlace(text.data(), text.size());
    return text;
}

} // namespace

SearchKeys::SearchKeys(SourceListSql sql) : sql_(std::move(sql)) {}

void SearchKeys::forget() {
    loaded_ = false;
    last_ = 0;
    ids_.clear();
    ids_.shrink_to_fit();
    texts_.clear();
}

void SearchKeys::refresh(Database &db) {
    try {
        // A reopened connection (restore, compaction) starts its counters
        // afresh and may even get the same engine handle back, so only the
        // generation tells that the file behind it may be another one.
        const Database::ChangeStamp now = db.changeStamp();
        if (loaded_ && now.generation == stamp_.generation && now.dataVersion == stamp_.dataVersion &&
            now.schemaVersion == stamp_.schemaVersion) {
            if (now.ownChanges == stamp_.ownChanges)
                return;
            // Writes of this connection only: to other tables they change
            // nothing here, to this one they are applied row by row.
            if (applyChanges(db, now))
                return;
        }
        forget();
        readRows(db, sql_.keys, -1);
        putInStoredOrder();
        stamp_ = now;
        logged_ = db.loggedChanges();
        tableSeen_ = db.tableChangeCount(sql_.table);
        loaded_ = true;
    } catch (...) {
        forget();
        throw;
    }
}

bool SearchKeys::applyChanges(Database &db, const Database::ChangeStamp &now) {
    constexpr std::size_t kMostChanges = 2000; // beyond, one read of every row is quicker
    if (db.loggedChanges() - logged_ != now.ownChanges - stamp_.ownChanges)
        return false;
    std::vector<Database::RowChange> changes;
    if (!db.tableChanges(sql_.table, tableSeen_, changes) || changes.size() > kMostChanges)
        return false;
    bool appended = false;
    std::vector<qint64> touched;
    for (const Database::RowChange &c : changes) {
        if (c.op == Database::RowOp::Insert && c.rowid > last_)
            appended = true;
        else
            touched.push_back(c.rowid);
    }
    if (!touched.empty() && sql_.keysOf.isEmpty())
        return false;
    const qint64 lastBefore = last_;
    if (appended)
        readRows(db, sql_.keysAfter, lastBefore);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    if (!touched.empty()) {
        Statement st = db.prepare(sql_.keysOf);
        for (qint64 id : touched) {
            st.reset();
            st.bind(QStringLiteral(":id"), id);
            const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
            const std::size_t at = std::size_t(it - ids_.begin());
            const bool known = it != ids_.end() && *it == id;
            if (st.next())
                storeRow(st, at, !known);
            else if (known)
                removeRow(at);
        }
        compact();
    }
    stamp_ = now;
    logged_ = db.loggedChanges();
    tableSeen_ = db.tableChangeCount(sql_.table);
    return true;
}

// The texts are read without a QVariant or a QString per value: at 200,000
// rows that detour doubled the time of this scan.
void SearchKeys::readRows(Database &db, const QString &sql, qint64 after) {
    Statement st = db.prepare(sql);
    st.bindAll(sql_.params);
    if (after >= 0)
        st.bind(QStringLiteral(":last"), after);
    const int columns = st.columnCount() - 1;
    if (texts_.size() != std::size_t(columns)) {
        texts_.resize(std::size_t(columns));
        for (int c = 0; c < columns && c < sql_.kinds.size(); ++c)
            texts_[std::size_t(c)].kind = sql_.kinds[c];
    }
    while (st.next())
        storeRow(st, ids_.size(), true);
}

void SearchKeys::storeRow(const Statement &st, std::size_t at, bool fresh) {
    const qint64 id = st.int64(0);
    if (fresh)
        ids_.insert(ids_.begin() + qsizetype(at), id);
    last_ = std::max(last_, id);
    for (std::size_t c = 0; c < texts_.size(); ++c) {
        Texts &t = texts_[c];
        const int column = int(c) + 1;
        const bool null = st.isNull(column);
        qint32 length = -1;
        qint64 amount = 0;
        qint32 start = qint32(t.arena.size());
        if (t.kind == KeyKind::Amount) {
            length = null ? -1 : 0;
            amount = null ? 0 : st.int64(column);
        } else if (!null) {
            // An updated row's new text goes to the end; the old one stays
            // unused until every row is read again.
            const QStringView text = st.utf16(column);
            t.arena.append(text);
            if (t.kind == KeyKind::Folded)
                foldInPlace(t.arena.data() + start, text.size());
            length = qint32(text.size());
        }
        if (fresh) {
            t.length.insert(t.length.begin() + qsizetype(at), length);
            if (t.kind == KeyKind::Amount)
                t.amount.insert(t.amount.begin() + qsizetype(at), amount);
            else
                t.start.insert(t.start.begin() + qsizetype(at), start);
        } else {
            t.length[at] = length;
            if (t.kind == KeyKind::Amount)
                t.amount[at] = amount;
            else
                t.start[at] = start;
        }
    }
}

// The search of match() runs over the texts end to end, in row order: after
// rows were changed in place the texts are laid out in that order again.
void SearchKeys::compact() {
    for (Texts &t : texts_) {
        if (t.kind == KeyKind::Amount)
            continue;
        QString arena;
        arena.reserve(t.arena.size());
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            const qint32 start = qint32(arena.size());
            if (t.length[i] > 0)
                arena.append(QStringView(t.arena).sliced(t.start[i], t.length[i]));
            t.start[i] = start;
        }
        t.arena = std::move(arena);
    }
}

void SearchKeys::removeRow(std::size_t at) {
    ids_.erase(ids_.begin() + qsizetype(at));
    for (Texts &t : texts_) {
        t.length.erase(t.length.begin() + qsizetype(at));
        if (t.kind == KeyKind::Amount)
            t.amount.erase(t.amount.begin() + qsizetype(at));
        else
            t.start.erase(t.start.begin() + qsizetype(at));
    }
}

// The statement may hand the rows over in another order (a covering index);
// the lists show them in stored order, that is by 序号. Keys are mostly dense,
// so each row is placed by its key in linear time; sparse keys are sorted.
void SearchKeys::putInStoredOrder() {
    if (std::is_sorted(ids_.begin(), ids_.end()))
        return;
    const std::size_t n = ids_.size();
    std::vector<std::size_t> order;
    order.reserve(n);
    const auto [low, high] = std::minmax_element(ids_.begin(), ids_.end());
    const quint64 span = quint64(*high - *low) + 1;
    if (span <= 4 * quint64(n)) {
        std::vector<qint32> slot(span, -1);
        for (std::size_t i = 0; i < n; ++i)
            slot[std::size_t(ids_[i] - *low)] = qint32(i);
        for (qint32 i : slot)
            if (i >= 0)
                order.push_back(std::size_t(i));
    } else {
        order.resize(n);
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(),
                  [this](std::size_t a, std::size_t b) { return ids_[a] < ids_[b]; });
    }
    std::vector<qint64> ids;
    ids.reserve(n);
    for (std::size_t i : order)
        ids.push_back(ids_[i]);
    ids_ = std::move(ids);
    for (Texts &t : texts_) {
        Texts sorted;
        sorted.kind = t.kind;
        sorted.length.reserve(n);
        if (t.kind == KeyKind::Amount) {
            sorted.amount.reserve(n);
            for (std::size_t i : order) {
                sorted.length.push_back(t.length[i]);
                sorted.amount.push_back(t.amount[i]);
            }
        } else {
            sorted.arena.reserve(t.arena.size());
            sorted.start.reserve(n);
            for (std::size_t i : order) {
                sorted.start.push_back(qint32(sorted.arena.size()));
                sorted.length.push_back(t.length[i]);
                if (t.length[i] > 0)
                    sorted.arena.append(QStringView(t.arena).sliced(t.start[i], t.length[i]));
            }
        }
        t = std::move(sorted);
    }
}

std::vector<qint64> SearchKeys::match(int column, const QString &text, MatchFrom from) const {
    std::vector<qint64> out;
    if (column < 0 || column >= int(texts_.size()))
        return out;
    const Texts &t = texts_[column];
    if (t.kind == KeyKind::Amount)
        return out;
    const QString needle = t.kind == KeyKind::Folded ? folded(text) : text;
    const qsizetype n = needle.size();
    const std::size_t rows = ids_.size();

    if (n == 0 || from == MatchFrom::Start) {
        const QStringView arena(t.arena);
        for (std::size_t i = 0; i < rows; ++i) {
            if (t.length[i] >= n && arena.sliced(t.start[i], n) == needle)
                out.push_back(ids_[i]);
        }
        return out;
    }

    // Search the texts end to end; a hit counts only when it lies inside one
    // row's text, not across the seam between two rows.
    const QStringView arena(t.arena);
    qsizetype pos = 0;
    while ((pos = arena.indexOf(needle, pos)) >= 0) {
        const auto it = std::upper_bound(t.start.begin(), t.start.end(), qint32(pos));
        const std::size_t i = std::size_t(it - t.start.begin()) - 1;
        const qsizetype end = qsizetype(t.start[i]) + t.length[i];
        if (pos + n <= end) {
            out.push_back(ids_[i]);
            pos = end;
        } else {
            ++pos;
        }
    }
    return out;
}

std::vector<qint64> SearchKeys::between(int column, const QString &first, const QString &last) const {
    std::vector<qint64> out;
    if (column < 0 || column >= int(texts_.size()) || texts_[column].kind == KeyKind::Amount)
        return out;
    const Texts &t = texts_[column];
    const QStringView arena(t.arena);
    // Compared as the engine compares texts: code unit by code unit (the same
    // order as its bytes for every text that is not beyond the first plane).
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (t.length[i] < 0)
            continue;
        const QStringView text = arena.sliced(t.start[i], t.length[i]);
        if (QStringView(first).compare(text) <= 0 && text.compare(QStringView(last)) <= 0)
            out.push_back(ids_[i]);
    }
    return out;
}

Money SearchKeys::sum(int column, const std::vector<qint64> &ids) const {
    if (column < 0 || column >= int(texts_.size()) || texts_[column].kind != KeyKind::Amount)
        return 0;
    const Texts &t = texts_[column];
    Money total = 0;
    // Both lists run in stored order: one pass over each.
    std::size_t at = 0;
    for (qint64 id : ids) {
        while (at < ids_.size() && ids_[at] < id)
            ++at;
        if (at == ids_.size())
            break;
        if (ids_[at] == id && t.length[at] >= 0)
            total += t.amount[at];
    }
    return total;
}

SearchKeys &prescriptionIndex() {
    static SearchKeys keys(prescriptionListSql());
    return keys;
}

} // namespace qm
