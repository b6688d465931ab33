// Following others' writes on a connection of the follower's own, so that a
// silent network holds the follower's thread and never the window's.

#include "platform/db/server/server_database.h"
#include "platform/db/server/server_link.h"
#include "platform/socket_ready.h"

namespace qm {

namespace {

// How long the follower waits for the server's word before it looks whether
// it is told to stop; and between attempts while the server is away.
constexpr int kListenSliceMs = 250;

} // namespace

ServerFollower::ServerFollower(std::unique_ptr<ServerDatabase> reader, std::function<void()> told)
    : reader_(std::move(reader)), told_(std::move(told)) {
    thread_ = std::thread([this] { run(); });
}

ServerFollower::~ServerFollower() {
    stopping_ = true;
    thread_.join();
}

FeedFindings ServerFollower::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(found_, FeedFindings());
}

void ServerFollower::run() {
    // Its statements are given up on as soon as the window's look would be.
    const FollowUpBound bound;
    while (!stopping_) {
        FeedFindings found;
        bool connected = false;
        try {
            connected = reader_->followOnce(found);
        } catch (const DbError &) {
            // the connection is lost or the read failed: made again and read
            // from the same mark at the next look
        }
        if (found.any()) {
            {
                const std::lock_guard lock(mutex_);
                found_.untold = found_.untold || found.untold;
                found_.entries.insert(found_.entries.end(), std::make_move_iterator(found.entries.begin()),
                                      std::make_move_iterator(found.entries.end()));
            }
            told_();
        }
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(kListenSliceMs));
    }
}

bool ServerDatabase::followOnce(FeedFindings &out) {
    ServerLink &link = *server_;
    if (!link.conn || PQstatus(link.conn) == CONNECTION_BAD || link.coming) {
        reconnectQuietly();
        if (!link.conn)
            return false;
    }
    ChangeFeed &feed = link.feed;
    if (feed.asked && !feed.present) {
        // A database made before the log: nothing is ever told.
        std::this_thread::sleep_for(std::chrono::milliseconds(kListenSliceMs));
        return true;
    }
    // A database other than the one read before (restored under its name
    // meanwhile): nothing the window's caches hold stands.
    if (std::exchange(feed.everything, false))
        out.untold = true;
    if (feed.asked && feed.listening && !feed.catchUp) {
        const int ready = waitForReading(PQsocket(link.conn), kListenSliceMs);
        if (ready <= 0)
            return true;
    }
    readServerChanges(out);
    return true;
}

void ServerDatabase::followOthersInBackground(std::function<void()> told) {
    if (server_->follower)
        return;
    // The follower reads on from where this connection's caches stand: its
    // mark, taken now if it has none, and the rows already read from it.
    // Without it, what was committed before the follower's first read would
    // never be told.
    try {
        const FollowUpBound bound;
        if (server_->conn && !server_->transactionOpen)
            pullServerChanges();
    } catch (const DbError &) {
        // the follower then starts from its own first read
    }
    auto reader = std::make_unique<ServerDatabase>(server_->target);
    const ChangeFeed &mine = server_->feed;
    ChangeFeed &theirs = reader->server_->feed;
    theirs.asked = mine.asked;
    theirs.present = mine.present;
    theirs.mark = mine.mark;
    theirs.newestSeen = mine.newestSeen;
    theirs.readOnes = mine.readOnes;
    theirs.databaseOid = mine.databaseOid;
    server_->follower = std::make_unique<ServerFollower>(std::move(reader), std::move(told));
}

void ServerDatabase::stopFollowingOthers() {
    server_->follower.reset();
}

} // namespace qm
