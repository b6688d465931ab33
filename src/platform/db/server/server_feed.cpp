// What a server connection learns of other connections' writes.
//
// Triggers on our tables log every row written in qm_changes (its number, the
// writing transaction, the table, the key, the operation) and notify the
// channel qm_changes at commit. A connection listens; when told, it reads the
// log's rows of transactions from its mark on, where the mark is the oldest
// transaction still running when it last read: anything committed since then
// has a transaction at or after it, whatever order the commits came in.
// Rows read twice (their transaction was at or after the mark both times) are
// known by their number and taken once.

#include "platform/db/server/server_database.h"
#include "platform/db/server/server_link.h"
#include "platform/db/statement.h"
#include "platform/socket_ready.h"

#include <algorithm>

namespace qm {

namespace {

const QString kChannel = QStringLiteral("qm_changes");

quint64 transactionNumber(const QByteArray &text) {
    return text.toULongLong();
}

// A connection that listened before a follower took over still gets the
// server's word: it is let go without being read.
void discardNotifications(PGconn *conn) {
    PQconsumeInput(conn);
    while (PGnotify *note = PQnotifies(conn))
        PQfreemem(note);
}

} // namespace

void ServerDatabase::pullServerChanges() {
    ServerLink &link = *server_;
    if (!link.conn || PQstatus(link.conn) != CONNECTION_OK)
        return;
    if (link.follower) {
        // What the follower found is applied between transactions, as what
        // this connection reads itself would be.
        discardNotifications(link.conn);
        if (!link.transactionOpen && !link.transactionLost)
            takeFindings(link.follower->take());
        return;
    }
    FeedFindings found;
    readServerChanges(found);
    takeFindings(found);
}

void ServerDatabase::readServerChanges(FeedFindings &out) {
    ServerLink &link = *server_;
    ChangeFeed &feed = link.feed;
    if (!link.conn || PQstatus(link.conn) != CONNECTION_OK)
        return;
    if (!feed.asked) {
        feed.asked = true;
        feed.present = hasTable(kChannel);
    }
    if (!feed.present)
        return;
    // Notifications come in with any result; those still on the socket are
    // taken without a round trip.
    PQconsumeInput(link.conn);
    const int own = PQbackendPID(link.conn);
    while (PGnotify *note = PQnotifies(link.conn)) {
        if (note->be_pid != own)
            feed.notified = true;
        PQfreemem(note);
    }
    // A failed statement would end the caller's transaction with it: what
    // others wrote is read after its end.
    if (PQstatus(link.conn) != CONNECTION_OK || link.transactionOpen || link.transactionLost)
        return;
    if (feed.listening && !feed.notified && !feed.catchUp)
        return;
    if (!feed.listening) {
        exec(QStringLiteral("listen ") + kChannel);
        feed.listening = true;
    }
    const bool first = feed.mark.isEmpty();
    const QString state =
        QStringLiteral("(select pg_catalog.pg_snapshot_xmin(pg_catalog.pg_current_snapshot())::text as mark, "
                       "(select coalesce(max(seq), 0) from qm_changes) as newest, "
                       "(select coalesce(min(seq), 0) from qm_changes) as oldest) s");
    const QString sql =
        first
            ? QString(QStringLiteral(
                          "select null, null, null, null, null, s.mark, s.newest, s.oldest, null from ") +
                      state)
            : QStringLiteral(
                  "select c.seq, c.xid::text, c.tbl, c.key, c.op, s.mark, s.newest, s.oldest, c.pid from ") +
                  state +
                  QStringLiteral(" left join qm_changes c on c.xid >= cast(:mark as xid8) and "
                                 "c.pid <> pg_catalog.pg_backend_pid() order by c.seq");
    Statement st = prepare(sql);
    if (!first)
        st.bind(QStringLiteral(":mark"), QString::fromLatin1(feed.mark));
    QByteArray mark;
    qint64 newest = 0, oldest = 0;
    while (st.next()) {
        mark = st.value(5).toString().toLatin1();
        newest = st.value(6).toLongLong();
        oldest = st.value(7).toLongLong();
        if (st.isNull(0))
            continue;
        const qint64 number = st.value(0).toLongLong();
        if (feed.readOnes.contains(number))
            continue;
        feed.readOnes.emplace(number, transactionNumber(st.value(1).toString().toLatin1()));
        const QByteArray op = st.value(4).toString().toLatin1();
        out.entries.push_back({int(st.value(8).toLongLong()), op.isEmpty() ? 'T' : op.at(0),
                               st.value(3).toLongLong(), st.value(2).toString().toLower().toStdString()});
    }
    // The log keeps its latest rows only: when it no longer holds the row
    // after the newest this connection read, rows it never read may have
    // been let go, and what changed cannot be told row by row.
    if (!first && oldest > feed.newestSeen + 1)
        out.untold = true;
    feed.notified = false;
    feed.catchUp = false;
    feed.newestSeen = newest;
    feed.mark = mark;
    const quint64 from = transactionNumber(mark);
    for (auto it = feed.readOnes.begin(); it != feed.readOnes.end();)
        it = it->second < from ? feed.readOnes.erase(it) : std::next(it);
}

void ServerDatabase::takeFindings(const FeedFindings &found) {
    ServerLink &link = *server_;
    ChangeFeed &feed = link.feed;
    const auto ours = [&](int pid) {
        return std::find(link.ownPids.cbegin(), link.ownPids.cend(), pid) != link.ownPids.cend();
    };
    for (const FeedEntry &e : found.entries) {
        if (ours(e.pid))
            continue; // logged when this connection wrote it
        if (e.op == 'R') {
            // Restored or renumbered as a whole: nothing held stands.
            ++feed.untold;
            feed.everything = true;
            continue;
        }
        if (e.op == 'I')
            log_.add(e.table, RowOp::Insert, e.key);
        else if (e.op == 'U')
            log_.add(e.table, RowOp::Update, e.key);
        else if (e.op == 'D')
            log_.add(e.table, RowOp::Delete, e.key);
        else
            log_.restart(e.table);
        ++feed.logged;
        feed.tables.insert(QString::fromStdString(e.table));
    }
    if (found.untold) {
        ++feed.untold;
        feed.everything = true;
    }
}

void ServerDatabase::reconnectQuietly() {
    ServerLink &link = *server_;
    if (link.conn) {
        close();
        link.dropped = true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!link.coming) {
        if (now < link.nextAttempt)
            return;
        link.nextAttempt = now + std::chrono::seconds(2);
        link.coming = startConnectingToServer(link.target);
        link.comingWaits = PGRES_POLLING_WRITING;
        if (!link.coming)
            return;
    }
    // Each step of the connection goes on only once the socket is ready, so
    // a server that does not answer never holds the window up.
    for (;;) {
        const int socket = PQsocket(link.coming);
        if (socket < 0) {
            PQfinish(link.coming);
            link.coming = nullptr;
            return;
        }
        if (!socketReady(socket, link.comingWaits == PGRES_POLLING_READING))
            return;
        link.comingWaits = PQconnectPoll(link.coming);
        if (link.comingWaits == PGRES_POLLING_OK) {
            PGconn *conn = link.coming;
            link.coming = nullptr;
            adoptServerConnection(conn, false);
            return;
        }
        if (link.comingWaits == PGRES_POLLING_FAILED) {
            PQfinish(link.coming);
            link.coming = nullptr;
            return;
        }
    }
}

Database::OthersWrites ServerDatabase::takeOthersWrites() {
    OthersWrites out;
    ServerLink &link = *server_;
    try {
        if (link.transactionOpen || link.transactionLost)
            return out;
        const bool bad = link.conn && PQstatus(link.conn) == CONNECTION_BAD;
        if (bad || link.coming || (!link.conn && link.dropped))
            reconnectQuietly();
        if (link.conn) {
            const FollowUpBound bound;
            pullServerChanges();
        }
    } catch (const DbError &) {
        // said by the next statement that needs the server
    }
    ChangeFeed &feed = link.feed;
    out.everything = feed.everything;
    out.tables = QStringList(feed.tables.cbegin(), feed.tables.cend());
    out.tables.sort();
    feed.everything = false;
    feed.tables.clear();
    return out;
}

qint64 ServerDatabase::otherSessions() {
    // This program's own connections (a worker's read) share its name. A
    // session of another role shows only its name, database and user to
    // anyone but a superuser: its kind is then unknown, and it counts.
    return scalar(
               QStringLiteral("select count(*) from pg_catalog.pg_stat_activity a where a.datname = "
                              "pg_catalog.current_database() and a.pid <> pg_catalog.pg_backend_pid() and "
                              "a.usename is not null and coalesce(a.backend_type, 'client backend') = "
                              "'client backend' and coalesce(a.application_name, '') <> "
                              "(select coalesce(b.application_name, '') from pg_catalog.pg_stat_activity b "
                              "where b.pid = pg_catalog.pg_backend_pid())"))
        .toLongLong();
}

} // namespace qm
