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
            // Every write since counted as a change; when they are exactly the
            // new rows of this table, nothing else can have moved.
            if (appendRows(db) == now.ownChanges - stamp_.ownChanges) {
                stamp_ = now;
                return;
            }
        }
        forget();
        readRows(db, sql_.keys, -1);
        putInStoredOrder();
        stamp_ = now;
        loaded_ = true;
    } catch (...) {
        forget();
        throw;
    }
}

qsizetype SearchKeys::appendRows(Database &db) {
    const std::size_t before = ids_.size();
    readRows(db, sql_.keysAfter, last_);
    return qsizetype(ids_.size() - before);
}

// The texts are read without a QVariant or a QString per value: at 200,000
// rows that detour doubled the time of this scan.
void SearchKeys::readRows(Database &db, const QString &sql, qint64 after) {
    Statement st = db.prepare(sql);
    st.bindAll(sql_.params);
    if (after >= 0)
        st.bind(QStringLiteral(":last"), after);
    const int columns = st.columnCount() - 1;
    texts_.resize(std::size_t(columns));
    for (int c = 0; c < columns && c < sql_.kinds.size(); ++c)
        texts_[std::size_t(c)].kind = sql_.kinds[c];
    while (st.next()) {
        const qint64 id = st.int64(0);
        ids_.push_back(id);
        last_ = std::max(last_, id);
        for (int c = 0; c < columns; ++c) {
            Texts &t = texts_[std::size_t(c)];
            const bool null = st.isNull(c + 1);
            if (t.kind == KeyKind::Amount) {
                t.length.push_back(null ? -1 : 0);
                t.amount.push_back(null ? 0 : st.int64(c + 1));
                continue;
            }
            t.start.push_back(qint32(t.arena.size()));
            if (null) {
                t.length.push_back(-1);
                continue;
            }
            const QStringView text = st.utf16(c + 1);
            const qsizetype at = t.arena.size();
            t.arena.append(text);
            if (t.kind == KeyKind::Folded)
                foldInPlace(t.arena.data() + at, text.size());
            t.length.push_back(qint32(text.size()));
        }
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
