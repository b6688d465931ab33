#include "store/prescription_index.h"

#include "platform/case_fold.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

namespace qm {

namespace {

// A folded text keeps its length, so the positions of the rows' texts in the
// arena stay valid.
void foldInPlace(char16_t *text, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        text[i] = foldedUnit(text[i]);
}

QString folded(QString text) {
    foldInPlace(reinterpret_cast<char16_t *>(text.data()), text.size());
    return text;
}

} // namespace

// ---- reading rows ----

void PrescriptionIndex::Rows::read(Database &db, const SourceListSql &sql, const QString &statement,
                                   qint64 after, Watch *watch) {
    Statement st = after < 0 ? db.prepareScan(statement) : db.prepare(statement);
    st.bindAll(sql.params);
    if (after >= 0)
        st.bind(QStringLiteral(":last"), after);
    const int columns = st.columnCount() - 1;
    if (texts.size() != std::size_t(columns)) {
        texts.resize(std::size_t(columns));
        for (int c = 0; c < columns && c < sql.kinds.size(); ++c)
            texts[std::size_t(c)].kind = sql.kinds[c];
    }
    if (expectedRows) {
        reserve(expectedRows);
        expectedRows = 0;
    }
    std::size_t n = 0;
    while (st.next()) {
        if (watch && (++n & 0xfff) == 0) {
            watch->rowsRead.store(qint64(n), std::memory_order_relaxed);
            if (watch->cancel.load(std::memory_order_relaxed))
                return;
        }
        store(st, ids.size(), true);
    }
}

void PrescriptionIndex::Rows::reserve(std::size_t rows) {
    // Reserved, not touched: address space only, until the rows fill it. The
    // room to spare takes the rows saved later: without it the first save
    // after a read copies every column (at a million rows, a sixth of a second).
    rows += rows / 16 + 1024;
    ids.reserve(rows);
    for (Texts &t : texts)
        t.eachRowVector([rows](auto &v) { v.reserve(rows); });
}

void PrescriptionIndex::Rows::readAll(Database &db, const SourceListSql &sql, Watch *watch) {
    // On the server the rows come through a cursor, which lives in a
    // transaction; the range and the rows then come from one snapshot too.
    std::optional<ReadTransaction> snapshot;
    if (db.scansNeedTransaction())
        snapshot.emplace(db);
    qint64 low = 0, high = -1;
    if (!sql.table.isEmpty()) {
        Statement range = db.prepare(QStringLiteral("select min(序号), max(序号) from ") + sql.table);
        if (range.next() && !range.isNull(0)) {
            low = range.int64(0);
            high = range.int64(1);
        }
    }
    constexpr qint64 kMostReserved = qint64(1) << 24;
    expectedRows = std::size_t(std::clamp<qint64>(high - low + 1, 0, kMostReserved));
    read(db, sql, sql.keys, -1, watch);
    putInStoredOrder();
}

void PrescriptionIndex::Rows::store(const Statement &st, std::size_t at, bool fresh) {
    const qint64 id = st.int64(0);
    if (fresh) {
        if (at == ids.size())
            ids.push_back(id);
        else
            ids.insert(ids.begin() + qsizetype(at), id);
    }
    last = std::max(last, id);
    const bool atEnd = fresh && at + 1 == ids.size();
    if (fresh && !atEnd)
        disordered = true; // a row between others: its texts went to the end
    for (std::size_t c = 0; c < texts.size(); ++c) {
        Texts &t = texts[c];
        const int column = int(c) + 1;
        const bool null = st.isNull(column);
        qint32 length = -1;
        qint64 amount = 0;
        qint32 start = fresh ? t.arena.size() : (t.kind == KeyKind::Amount ? 0 : t.start[at]);
        if (t.kind == KeyKind::Amount) {
            length = null ? -1 : 0;
            amount = null ? 0 : st.int64(column);
        } else if (t.kind == KeyKind::Label) {
            start = null ? -1 : t.labelNumber(st.utf8(column));
        } else if (!null) {
            const QByteArrayView utf8 = st.utf8(column);
            if (!fresh) {
                // An updated row keeps its place when its text is unchanged or
                // fits where the old one stood (the usual case: a note saved,
                // a name corrected); a longer one goes to the end.
                const qint32 old = t.start[at];
                const qint32 room = (at + 1 < ids.size() ? t.start[at + 1] : t.arena.size()) - old;
                QString text = QString::fromUtf8(utf8);
                if (t.kind == KeyKind::Folded)
                    text = folded(std::move(text));
                const qint32 units = qint32(text.size());
                if (!disordered && room >= units) {
                    std::memcpy(t.arena.data() + old, text.utf16(), std::size_t(units) * sizeof(char16_t));
                    start = old;
                } else {
                    start = t.arena.size();
                    t.arena.append(text);
                    disordered = true;
                }
                length = units;
            } else {
                length = t.arena.appendUtf8(utf8);
                if (t.kind == KeyKind::Folded)
                    foldInPlace(t.arena.data() + start, length);
            }
        }
        const bool keepsLength = t.kind != KeyKind::Label;
        if (fresh && atEnd) {
            if (keepsLength)
                t.length.push_back(length);
            if (t.kind == KeyKind::Amount)
                t.amount.push_back(amount);
            else
                t.start.push_back(start);
        } else if (fresh) {
            if (keepsLength)
                t.length.insert(t.length.begin() + qsizetype(at), length);
            if (t.kind == KeyKind::Amount)
                t.amount.insert(t.amount.begin() + qsizetype(at), amount);
            else
                t.start.insert(t.start.begin() + qsizetype(at), start);
        } else {
            if (keepsLength)
                t.length[at] = length;
            if (t.kind == KeyKind::Amount)
                t.amount[at] = amount;
            else
                t.start[at] = start;
        }
    }
}

// The search of match() runs over the texts end to end, in row order: after
// rows were placed out of order the texts are laid out in that order again.
void PrescriptionIndex::Rows::compact() {
    if (!disordered)
        return;
    for (Texts &t : texts) {
        if (t.kind == KeyKind::Amount || t.kind == KeyKind::Label)
            continue;
        TextArena arena;
        arena.reserve(t.arena.size());
        const QStringView old = t.arena.view();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const qint32 start = arena.size();
            if (t.length[i] > 0)
                arena.append(old.sliced(t.start[i], t.length[i]));
            t.start[i] = start;
        }
        t.arena = std::move(arena);
    }
    disordered = false;
}

void PrescriptionIndex::Rows::dropFrom(std::size_t at) {
    for (Texts &t : texts) {
        // In row order, the dropped rows' texts are the arena's end.
        if (!disordered && t.kind != KeyKind::Amount && t.kind != KeyKind::Label && at < t.start.size())
            t.arena.truncate(t.start[at]);
        t.eachRowVector([at](auto &v) { v.resize(at); });
    }
    ids.resize(at);
}

void PrescriptionIndex::Rows::remove(std::size_t at) {
    ids.erase(ids.begin() + qsizetype(at));
    for (Texts &t : texts)
        t.eachRowVector([at](auto &v) { v.erase(v.begin() + qsizetype(at)); });
}

// A statement without an order of its own may hand the rows over in another
// order (a covering index); the lists show them in stored order, that is by
// 序号. Keys are mostly dense, so each row is placed by its key in linear
// time; sparse keys are sorted.
void PrescriptionIndex::Rows::putInStoredOrder() {
    if (std::is_sorted(ids.begin(), ids.end()))
        return;
    const std::size_t n = ids.size();
    std::vector<std::size_t> order;
    order.reserve(n);
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    const quint64 span = quint64(*high - *low) + 1;
    if (span <= 4 * quint64(n)) {
        std::vector<qint32> slot(span, -1);
        for (std::size_t i = 0; i < n; ++i)
            slot[std::size_t(ids[i] - *low)] = qint32(i);
        for (qint32 i : slot)
            if (i >= 0)
                order.push_back(std::size_t(i));
    } else {
        order.resize(n);
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(),
                  [this](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
    }
    std::vector<qint64> sortedIds;
    sortedIds.reserve(n);
    for (std::size_t i : order)
        sortedIds.push_back(ids[i]);
    ids = std::move(sortedIds);
    for (Texts &t : texts) {
        Texts sorted;
        sorted.kind = t.kind;
        if (t.kind != KeyKind::Label)
            sorted.length.reserve(n);
        if (t.kind == KeyKind::Amount) {
            sorted.amount.reserve(n);
            for (std::size_t i : order) {
                sorted.length.push_back(t.length[i]);
                sorted.amount.push_back(t.amount[i]);
            }
        } else if (t.kind == KeyKind::Label) {
            sorted.start.reserve(n);
            for (std::size_t i : order)
                sorted.start.push_back(t.start[i]);
            sorted.labels = std::move(t.labels);
            sorted.labelsUtf8 = std::move(t.labelsUtf8);
            sorted.labelNumbers = std::move(t.labelNumbers);
        } else {
            sorted.arena.reserve(t.arena.size());
            sorted.start.reserve(n);
            const QStringView old = t.arena.view();
            for (std::size_t i : order) {
                sorted.start.push_back(sorted.arena.size());
                sorted.length.push_back(t.length[i]);
                if (t.length[i] > 0)
                    sorted.arena.append(old.sliced(t.start[i], t.length[i]));
            }
        }
        t = std::move(sorted);
    }
    disordered = false;
}

// ---- keeping up to date ----

struct PrescriptionIndex::Background {
    std::thread thread;
    Rows::Watch watch;
    std::atomic<bool> done{false};
    // The connection's state before the read began: whatever happened after
    // is applied (or read again) by refresh(), as after any other read.
    Database::ChangeStamp stamp;
    qint64 logged = 0;
    qint64 tableSeen = 0;
    Rows rows;
    bool complete = false;
};

PrescriptionIndex::PrescriptionIndex(SourceListSql sql) : sql_(std::move(sql)) {}

PrescriptionIndex::~PrescriptionIndex() {
    stopBackground();
}

void PrescriptionIndex::stopBackground() {
    if (!background_)
        return;
    background_->watch.cancel = true;
    background_->thread.join();
    background_.reset();
}

bool PrescriptionIndex::isLoading() const {
    return background_ && !background_->done.load();
}

qint64 PrescriptionIndex::rowsReadInBackground() const {
    return background_ ? background_->watch.rowsRead.load(std::memory_order_relaxed) : 0;
}

bool PrescriptionIndex::readsEverything(const Database::ChangeStamp &now) const {
    return !loaded_ || now.generation != stamp_.generation || now.dataVersion != stamp_.dataVersion ||
           now.schemaVersion != stamp_.schemaVersion;
}

void PrescriptionIndex::forget() {
    stopBackground();
    loaded_ = false;
    rows_ = Rows();
    ++version_;
    ++heldRowsVersion_;
    ++order_;
}

void PrescriptionIndex::refreshInBackground(Database &db) {
    if (!loaded_)
        readAgainInBackground(db);
}

void PrescriptionIndex::readAgainInBackground(Database &db) {
    if (background_)
        return;
    Database::ChangeStamp now;
    try {
        now = db.changeStamp();
    } catch (const DbError &) {
        return; // refresh() meets the same failure and says what it is
    }
    if (!readsEverything(now))
        return;
    auto work = std::make_unique<Background>();
    work->stamp = now;
    work->logged = db.loggedChanges();
    work->tableSeen = db.tableChangeCount(sql_.table);
    Background *w = work.get();
    work->thread = std::thread([w, sql = sql_, own = db.another()] {
        try {
            // The read goes once over every row: pages kept for later would
            // only stay behind as memory the process holds after the read.
            own->cacheFewPages();
            w->rows.readAll(*own, sql, &w->watch);
            w->complete = !w->watch.cancel.load();
        } catch (...) {
            // refresh() reads the rows itself and reports what fails then
        }
        w->done = true;
    });
    background_ = std::move(work);
}

void PrescriptionIndex::adoptBackground(Database &db) {
    if (!background_)
        return;
    background_->thread.join();
    std::unique_ptr<Background> work = std::move(background_);
    if (!work->complete || work->stamp.generation != db.generation())
        return;
    rows_ = std::move(work->rows);
    ++order_;
    stamp_ = work->stamp;
    logged_ = work->logged;
    tableSeen_ = work->tableSeen;
    loaded_ = true;
    ++version_;
    ++heldRowsVersion_;
}

void PrescriptionIndex::refresh(Database &db) {
    // A connection that cannot say what changed (the server is away) leaves
    // the rows as they are: once it is back, it says what changed meanwhile.
    adoptBackground(db);
    const Database::ChangeStamp now = db.changeStamp();
    try {
        // A reopened connection (restore, compaction) starts its counters
        // afresh and may even get the same engine handle back, so only the
        // generation tells that the file behind it may be another one.
        if (!readsEverything(now)) {
            if (now.ownChanges == stamp_.ownChanges)
                return;
            // Writes of this connection only: to other tables they change
            // nothing here, to this one they are applied row by row.
            if (applyChanges(db, now))
                return;
        }
        forget();
        rows_.readAll(db, sql_);
        stamp_ = now;
        logged_ = db.loggedChanges();
        tableSeen_ = db.tableChangeCount(sql_.table);
        loaded_ = true;
        ++version_;
        ++heldRowsVersion_;
    } catch (...) {
        forget();
        throw;
    }
}

bool PrescriptionIndex::applyChanges(Database &db, const Database::ChangeStamp &now) {
    constexpr std::size_t kMostChanges = 2000; // beyond, one read of every row is quicker
    if (db.loggedChanges() - logged_ != now.ownChanges - stamp_.ownChanges)
        return false;
    std::vector<Database::RowChange> changes;
    if (!db.tableChanges(sql_.table, tableSeen_, changes))
        return false;
    bool appended = false;
    std::vector<qint64> touched;
    for (const Database::RowChange &c : changes) {
        if (c.op == Database::RowOp::Insert && c.rowid > rows_.last)
            appended = true;
        else
            touched.push_back(c.rowid);
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    if (!touched.empty() && sql_.keysOf.isEmpty())
        return false;
    if (touched.size() > kMostChanges) {
        // Many rows written among the last ones (another computer's import,
        // committed after later saves): every row from the first of them on
        // is read again by one statement, unless that is most of the table.
        constexpr std::size_t kMostReadAgain = 100000;
        const std::size_t kept = std::size_t(
            std::lower_bound(rows_.ids.begin(), rows_.ids.end(), touched.front()) - rows_.ids.begin());
        if (rows_.ids.size() - kept > kMostReadAgain)
            return false;
        rows_.dropFrom(kept);
        rows_.read(db, sql_, sql_.keysAfter, touched.front() - 1);
        rows_.putInStoredOrder();
        ++order_;
    } else {
        // Rows after the last are read by one statement however many; the
        // others one by one.
        const qint64 lastBefore = rows_.last;
        if (appended)
            rows_.read(db, sql_, sql_.keysAfter, lastBefore);
        if (!touched.empty()) {
            Statement st = db.prepare(sql_.keysOf);
            bool reordered = false;
            for (qint64 id : touched) {
                st.reset();
                st.bind(QStringLiteral(":id"), id);
                const auto it = std::lower_bound(rows_.ids.begin(), rows_.ids.end(), id);
                const std::size_t at = std::size_t(it - rows_.ids.begin());
                const bool known = it != rows_.ids.end() && *it == id;
                if (st.next()) {
                    if (!known && at < rows_.ids.size())
                        reordered = true;
                    rows_.store(st, at, !known);
                } else if (known) {
                    rows_.remove(at);
                    reordered = true;
                }
            }
            if (reordered)
                ++order_;
            rows_.compact();
        }
    }
    stamp_ = now;
    logged_ = db.loggedChanges();
    tableSeen_ = db.tableChangeCount(sql_.table);
    if (appended || !touched.empty())
        ++version_;
    if (!touched.empty())
        ++heldRowsVersion_;
    return true;
}

// ---- searching ----

std::vector<qint64> PrescriptionIndex::match(int column, const QString &text, MatchFrom from) const {
    std::vector<qint64> out;
    if (column < 0 || column >= int(rows_.texts.size()))
        return out;
    const Texts &t = rows_.texts[column];
    if (t.kind == KeyKind::Amount || t.kind == KeyKind::Label)
        return out;
    const std::vector<qint64> &ids = rows_.ids;
    const QString needle = t.kind == KeyKind::Folded ? folded(text) : text;
    const qsizetype n = needle.size();
    const std::size_t rows = ids.size();
    const QStringView arena = t.arena.view();

    if (n == 0 || from == MatchFrom::Start) {
        const char16_t *text = arena.utf16();
        const auto *want = reinterpret_cast<const char16_t *>(needle.utf16());
        const std::size_t bytes = std::size_t(n) * sizeof(char16_t);
        for (std::size_t i = 0; i < rows; ++i) {
            const qint32 length = t.length[i];
            if (length < n)
                continue; // shorter, or null
            const char16_t *row = text + t.start[i];
            if (n == 0 || (row[0] == want[0] && std::memcmp(row, want, bytes) == 0))
                out.push_back(ids[i]);
        }
        return out;
    }

    // Search the texts end to end; a hit counts only when it lies inside one
    // row's text, not across the seam between two rows nor in the unused
    // room an updated row left.
    // Hits come in row order, so the row of the next one is found by
    // galloping forward from the last: a few steps where hits are dense,
    // a short binary search where they are far apart.
    // With every row deleted, the arena may still hold their texts as unused
    // room: no hit there belongs to a row.
    if (rows == 0)
        return out;
    const qint32 *starts = t.start.data();
    std::size_t i = 0;
    qsizetype pos = 0;
    while ((pos = arena.indexOf(needle, pos)) >= 0) {
        std::size_t step = 1;
        while (i + step < rows && starts[i + step] <= pos)
            step *= 2;
        const std::size_t after = std::size_t(
            std::upper_bound(starts + i + step / 2, starts + std::min(i + step, rows), qint32(pos)) - starts);
        if (after == 0) {
            pos = starts[0]; // in the room a deleted first row left
            continue;
        }
        i = after - 1;
        const qsizetype end = qsizetype(t.start[i]) + std::max(t.length[i], 0);
        if (pos + n <= end) {
            out.push_back(ids[i]);
            pos = end;
        } else {
            ++pos;
        }
    }
    return out;
}

std::vector<qint64> PrescriptionIndex::between(int column, const QString &first, const QString &last) const {
    std::vector<qint64> out;
    if (column < 0 || column >= int(rows_.texts.size()) || rows_.texts[column].kind == KeyKind::Amount ||
        rows_.texts[column].kind == KeyKind::Label)
        return out;
    const Texts &t = rows_.texts[column];
    const QStringView arena = t.arena.view();
    // Compared as the engine compares texts: code unit by code unit (the same
    // order as its bytes for every text that is not beyond the first plane).
    for (std::size_t i = 0; i < rows_.ids.size(); ++i) {
        if (t.length[i] < 0)
            continue;
        const QStringView text = arena.sliced(t.start[i], t.length[i]);
        if (QStringView(first).compare(text) <= 0 && text.compare(QStringView(last)) <= 0)
            out.push_back(rows_.ids[i]);
    }
    return out;
}

Money PrescriptionIndex::sum(int column, const std::vector<qint64> &ids) const {
    if (column < 0 || column >= int(rows_.texts.size()) || rows_.texts[column].kind != KeyKind::Amount)
        return 0;
    const Texts &t = rows_.texts[column];
    Money total = 0;
    // Both lists run in stored order: each row is found by galloping on
    // from the one before.
    const std::vector<qint64> &all = rows_.ids;
    const std::size_t rows = all.size();
    std::size_t at = 0;
    for (qint64 id : ids) {
        std::size_t step = 1;
        while (at + step < rows && all[at + step] <= id)
            step *= 2;
        const auto first = all.begin() + qsizetype(at + step / 2);
        const auto last = all.begin() + qsizetype(std::min(at + step, rows));
        at = std::size_t(std::lower_bound(first, last, id) - all.begin());
        if (at == rows)
            break;
        if (all[at] == id && t.length[at] >= 0)
            total += t.amount[at];
    }
    return total;
}

PrescriptionIndex::ColumnView PrescriptionIndex::column(int column) const {
    ColumnView v;
    if (column < 0 || column >= int(rows_.texts.size()))
        return v;
    const Texts &t = rows_.texts[std::size_t(column)];
    v.kind = t.kind;
    v.arena = t.arena.view();
    v.start = t.start.data();
    v.length = t.length.data();
    v.amount = t.amount.data();
    v.labels = &t.labels;
    return v;
}

// A new text gets the next number; texts are never dropped, since there are
// few of them and a number may still be held by other rows.
//
// Every row of a read asks for its number: while the texts are few (a
// clinic's doctors and computers) a look along them is quicker than making a
// string to hash, and a text seen before makes none.
qint32 PrescriptionIndex::Texts::labelNumber(QByteArrayView utf8) {
    constexpr std::size_t kFew = 16;
    if (labelsUtf8.size() <= kFew) {
        for (std::size_t i = 0; i < labelsUtf8.size(); ++i) {
            const QByteArray &seen = labelsUtf8[i];
            if (seen.size() == utf8.size() &&
                (utf8.isEmpty() || std::memcmp(seen.constData(), utf8.data(), std::size_t(utf8.size())) == 0))
                return qint32(i);
        }
    } else if (const auto it = labelNumbers.constFind(utf8.toByteArray()); it != labelNumbers.cend()) {
        return *it;
    }
    const qint32 number = qint32(labels.size());
    QByteArray bytes = utf8.toByteArray();
    labelNumbers.insert(bytes, number);
    labels.push_back(QString::fromUtf8(bytes));
    labelsUtf8.push_back(std::move(bytes));
    return number;
}

} // namespace qm
