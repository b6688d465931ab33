#pragma once

// The server side of Database and Statement; only the server engine includes it.

#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server/server_sql.h"
#include "platform/db/statement.h"

#include <QHash>
#include <QSet>

#include <chrono>

#include <functional>

#include <libpq-fe.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {

// What a connection knows of other connections' writes: the server logs each
// row written to our tables in qm_changes, with the transaction that wrote it,
// and notifies the listening connections at every commit.
struct ChangeFeed {
    bool asked = false;   // whether the database has the log was asked
    bool present = false; // it has (a database made before has not until `server upgrade`)
    bool listening = false;
    bool notified = false; // another connection committed writes not yet read
    bool catchUp = false;  // made again after a loss: read what was written meanwhile
    // Changes of transactions from this one on are read; those before were
    // all committed (or rolled back) when it was taken. Text of an xid8.
    QByteArray mark;
    qint64 newestSeen = 0;              // the log's highest number at the last read
    std::map<qint64, quint64> readOnes; // number -> transaction of changes read at or after the mark
    qint64 logged = 0;                  // others' changes put in the connection's log
    qint64 untold = 0;                  // times what others wrote could not be told row by row
    QSet<QString> tables;               // changed by others since takeOthersWrites()
    bool everything = false;
    quint32 databaseOid = 0; // the database the feed belongs to
};

// Rows of the log read for a connection: by the connection itself, or by a
// follower on a connection of its own (see ServerFollower).
struct FeedEntry {
    int pid = 0; // the server process of the connection that wrote it
    char op = 0; // I, U, D; T: the table was rewritten; R: the database was replaced
    qint64 key = 0;
    std::string table; // lower case
};
struct FeedFindings {
    std::vector<FeedEntry> entries;
    bool untold = false; // what others wrote could not be told row by row
    bool any() const { return untold || !entries.empty(); }
};

class ServerFollower;

struct ServerLink {
    ServerTarget target;
    PGconn *conn = nullptr;
    qint64 changes = 0; // rows written by this connection
    qint64 lastInsert = 0;
    bool transactionOpen = false;       // BEGIN ran, no COMMIT or ROLLBACK yet
    bool transactionLost = false;       // the connection went with a transaction open, not yet ended
    bool wroteInTransaction = false;    // the open transaction has run a write
    QHash<QString, QString> keyColumns; // table -> the column its rows are known by ("" for none)
    quint64 cursors = 0;                // numbers the cursors of scans
    ChangeFeed feed;
    bool dropped = false;     // the server dropped the connection; none made since
    PGconn *coming = nullptr; // a connection being made again without blocking
    PostgresPollingStatusType comingWaits = PGRES_POLLING_WRITING;
    std::chrono::steady_clock::time_point nextAttempt;
    // The server processes of this connection's latest connections: their
    // writes, as a follower reads them from the log, are its own.
    std::vector<int> ownPids;
    std::unique_ptr<ServerFollower> follower;
    ~ServerLink();
    void disconnect();
};

// Reads the log of others' writes on a connection of its own, in a thread of
// its own: it waits for the server's word, reads what changed and keeps it
// for the window's connection, which takes it without a round trip. A cut
// network then holds this thread, never the window.
class ServerFollower {
  public:
    // told: called on the follower's thread whenever something was found.
    ServerFollower(std::unique_ptr<ServerDatabase> reader, std::function<void()> told);
    ~ServerFollower();
    ServerFollower(const ServerFollower &) = delete;
    ServerFollower &operator=(const ServerFollower &) = delete;
    // What was found since the last call.
    FeedFindings take();

  private:
    void run();

    std::unique_ptr<ServerDatabase> reader_;
    std::function<void()> told_;
    std::mutex mutex_;
    FeedFindings found_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

struct ServerQuery {
    ServerSql sql;
    QString keyColumn; // returned by a write, to log the rows it touched
    std::vector<QByteArray> values;
    std::vector<bool> bound;
    std::vector<bool> binary;
    PGresult *result = nullptr;
    int row = -1;
    int rows = 0;
    bool ran = false;
    bool scan = false;                  // read through a cursor when inside a transaction
    QByteArray cursor;                  // the open cursor's name while rows remain on the server
    mutable std::vector<QString> texts; // the current row's texts, for utf16()
    mutable std::vector<bool> textsHeld;
    ~ServerQuery();
    void clearResult();
};

// The engine's failure in our terms: the server's own words for whoever
// supports it, and the kind of failure, so callers tell a busy or refused
// write as they do on a file (a lost connection says so in Chinese first).
DbError serverError(PGconn *conn, const PGresult *result);

// What a statement on a connection the server dropped says.
DbError lostConnectionError();

// How a connection to the target is set up, as the client library's keywords
// and as the environment of the server's own client programs.
struct ServerConnectionSetting {
    const char *keyword;
    const char *environment;
    QString value;
};
std::vector<ServerConnectionSetting> serverConnectionSettings(const ServerTarget &target);

// Connects or throws a DbError naming the server and the reason.
PGconn *connectToServer(const ServerTarget &target);

// Starts connecting without waiting (PQconnectPoll goes on); null when the
// client library cannot even begin.
PGconn *startConnectingToServer(const ServerTarget &target);
// This process's name to the server: the program, the computer and the
// process, so a count of other sessions leaves out its own connections.
QString serverApplicationName();

// While one lives, statements on this thread wait at most kFollowUpSilenceMs
// without a word from the server, whatever serverSilenceLimitMs() says: the
// look at others' writes is the window's, and is given up on soon.
inline constexpr int kFollowUpSilenceMs = 5000;
class FollowUpBound {
  public:
    FollowUpBound();
    ~FollowUpBound();
    FollowUpBound(const FollowUpBound &) = delete;
    FollowUpBound &operator=(const FollowUpBound &) = delete;
    static int current(); // 0 when none lives

  private:
    int before_;
};

// PQexec and PQexecParams (text results, types from the statement) that wait
// no longer than serverSilenceLimitMs() without a word from the server.
PGresult *execBounded(PGconn *conn, const char *text);
PGresult *execParamsBounded(PGconn *conn, const char *text, int n, const char *const *values,
                            const int *lengths, const int *formats);

void bindServerValue(ServerQuery &query, const QString &name, const QVariant &value);
// Runs the statement with its values; for a write, logs the rows it touched.
void runServerQuery(Database &db, ServerLink &link, ServerQuery &query,
                    const std::function<void(const std::string &, Database::RowOp, qint64)> &log);
// Statement::runEach on the server: the runs sent in one pipeline.
void runServerEach(ServerLink &link, ServerQuery &query, const QString &name, std::span<const qint64> values,
                   const std::function<void(bool found)> &row);
// Moves to the next row, fetching the next batch of a scan when the current
// one is used up; false past the last row.
bool nextServerRow(ServerLink &link, ServerQuery &query);
QVariant serverValue(const ServerQuery &query, int column);
QStringView serverText(const ServerQuery &query, int column);

// A statement on the server: its text in the server's dialect, its values,
// and its result while its rows are read.
class ServerStatement final : public StatementForm {
  public:
    ServerStatement(ServerDatabase *db, std::unique_ptr<ServerQuery> query)
        : db_(db), query_(std::move(query)) {}
    void bind(const QString &name, const QVariant &value) override;
    bool next() override;
    qint64 exec() override;
    void reset() override;
    void runEach(const QString &name, std::span<const qint64> values,
                 const std::function<void(bool found)> &row) override;
    int columnCount() override;
    QString columnName(int column) override;
    QVariant value(int column) const override { return serverValue(*query_, column); }
    bool isNull(int column) const override;
    qint64 int64(int column) const override;
    QStringView utf16(int column) const override { return serverText(*query_, column); }
    QByteArrayView utf8(int column) const override;
    ServerQuery &query() { return *query_; }

  private:
    void runServer();

    ServerDatabase *db_;
    std::unique_ptr<ServerQuery> query_;
};

} // namespace qm
