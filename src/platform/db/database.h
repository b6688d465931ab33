#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace qm {

// A failure reported by the database engine, carrying the engine's own words
// and, when the engine gave one, its result code.
class DbError : public std::runtime_error {
  public:
    explicit DbError(const QString &message, int code = 0);
    QString message() const { return message_; }
    int code() const { return code_; }
    // Another connection holds the file longer than the busy timeout.
    bool isBusy() const;
    // For a message box: what happened and what to do, in Chinese, with the
    // engine's own words on a second line for whoever supports the clinic.
    // Texts of our own (already Chinese) stand as they are.
    QString explained() const;

  private:
    QString message_;
    int code_ = 0;
};

// How long a statement waits for another program holding the file before it
// gives up with a busy error: the default, and the wait of the connections
// opened from now on (the program sets it from quenmori.ini at start-up).
inline constexpr int kDefaultBusyTimeoutMs = 30000;
void setBusyTimeoutMs(int ms);
int busyTimeoutMs();
// How long a statement on a server may go without a byte of its answer
// before its connection is taken for lost (a network cut without a word, a
// server gone): the desk's window never waits longer. 0, the default, waits
// as long as the work takes (the companion's long jobs).
void setServerSilenceLimitMs(int ms);
int serverSilenceLimitMs();
// The same in whole seconds, rounded up, for messages.
inline int busyTimeoutSeconds() {
    return (busyTimeoutMs() + 999) / 1000;
}

// Named values for a statement's ":name" placeholders.
using Params = std::vector<std::pair<QString, QVariant>>;

class Statement;
struct ServerLink;
struct ServerQuery;
struct FeedFindings;

// Where a server database lives and who connects to it: the connection
// settings of quenmori.ini. The password travels to the server only; it is
// never in a message, a log or a command line.
struct ServerTarget {
    QString host; // a name, an address, or the folder of a Unix socket; empty: this computer's socket
    QString port;
    QString dbname;
    QString user;
    QString password;
    QString passfile;
    QString sslmode; // empty: "verify-full" for another computer, "prefer" for this one
    // The clinic's certificate authority, whose certificate the server must
    // show (empty: the client library's own default), and this computer's
    // own certificate and key where the server asks for one.
    QString sslrootcert;
    QString sslcert;
    QString sslkey;
    // "host:port/dbname", for messages.
    QString describe() const;
    // Whether the server is this computer (its socket or its loopback name).
    bool local() const;
    // The sslmode the connection asks for.
    QString effectiveSslMode() const;
    // For another computer "require": the password is proven to the server
    // only over the very connection whose certificate was checked, so an
    // impostor in between learns nothing it can use.
    QString effectiveChannelBinding() const;
};

// What the clinic is told when a connection to target fails for the client
// library's reason (its own words follow on a line of their own).
QString connectionFailureText(const ServerTarget &target, const QString &reason);

// Which engine a connection speaks to; only the platform and store layers ask.
enum class Dialect { File, Server };

// The page format every database file of ours is written in.
inline constexpr int kCipherPageSize = 4096;
// Rounds of the key derivation that turns a password into the cipher key, at
// every open of a connection.
inline constexpr int kCipherKdfIter = 64000;

// A key is either a password or a raw key. A raw key is written x'…' around
// 64 hex digits (the cipher key itself) or 96 (the key and the file's salt):
// the engine takes it as it stands, so a connection opens without the key
// derivation. Keys we generate are raw; any other text, 64 bare hex digits
// included, is a password. The engine draws the same line, so a file opens
// the same way here and in the sqlcipher shell.
bool isRawKey(const QString &key);
// The raw key of 32 bytes.
QString rawKeyOf(const unsigned char (&bytes)[32]);

// The one connection to the encrypted database file. Opening never creates the
// file; any statement prepared while the connection is closed opens it first.
class Clock;

// Who the writes made through a connection are made for, as the log of
// changes records them: the logged-in user (for the companion, the system
// account and its own name), the machine number and the computer's name.
// The clock, when given, dates the entries; else the computer's own.
struct WriteActor {
    QString number;
    QString name;
    QString machine;
    QString host;
    const Clock *clock = nullptr;
};

// A connection belongs to one thread at a time: a worker opens its own.
class Database {
  public:
    Database(QString path, QString key);
    // A connection to a database server. Opening connects; nothing is created.
    explicit Database(ServerTarget target);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The file; for a server, where it is (describe()).
    const QString &path() const { return path_; }
    Dialect dialect() const { return server_ ? Dialect::Server : Dialect::File; }
    bool onServer() const { return dialect() == Dialect::Server; }
    const ServerTarget *serverTarget() const;
    // A new connection, closed, to the same database: for a worker thread.
    std::unique_ptr<Database> another() const;
    // The schema version the database records (0 when it records none).
    int userVersion();
    void setUserVersion(int version);
    // Whether the database holds a table of that name, in any case.
    bool hasTable(const QString &name);
    const QString &key() const { return key_; }
    bool isOpen() const;
    // Whether the last open found the file or its folder not writable: every
    // write would fail, so start-up says so before anyone types a slip.
    bool isReadOnly() const { return readOnly_; }
    // True inside BEGIN … COMMIT on this connection.
    bool inTransaction();

    const WriteActor &actor() const { return actor_; }
    void setActor(WriteActor actor) { actor_ = std::move(actor); }
    // The actor every connection made from now on starts with: a program
    // whose every write is made for one account (the companion) sets it once.
    static void setProcessActor(WriteActor actor);
    static const WriteActor &processActor();

    // Changes at every open of a connection and is never the same for two
    // connections of the process. A cache of rows keyed on it
    // knows when the file behind the connection may have been swapped (restore,
    // compaction), which the engine's own counters cannot tell.
    quint64 generation() const { return generation_; }

    // What tells a cache of rows that the database may have changed: the
    // generation, this connection's writes, other connections' commits and
    // schema changes. Opens the connection when closed. Throws DbError.
    struct ChangeStamp {
        quint64 generation = 0;
        qint64 ownChanges = 0;
        qint64 dataVersion = 0;
        qint64 schemaVersion = 0;
        bool operator==(const ChangeStamp &) const = default;
    };
    ChangeStamp changeStamp();

    // The rows this connection wrote since it opened, per table, as the engine
    // reported them, so a cache can apply just those. The engine does not
    // report every change (a "delete from" of a whole table, a statement that
    // failed half-way): a cache compares loggedChanges() with ownChanges and
    // reads everything again when the two moved apart.
    enum class RowOp { Insert, Update, Delete };
    struct RowChange {
        RowOp op;
        qint64 rowid;
    };
    qint64 loggedChanges() const { return logged_; }
    // How many changes of the table were logged; numbers the next one.
    qint64 tableChangeCount(const QString &table) const;
    // The table's changes numbered from `from` on; false when some of them are
    // no longer kept (only the latest tens of thousands are).
    bool tableChanges(const QString &table, qint64 from, std::vector<RowChange> &out) const;

    // What other connections wrote since the last call, as far as this one
    // has been told: the tables (lower case), or everything when it cannot
    // tell. On a server only (a file says nothing): the server logs every
    // write and tells the connections that listen, and their caches apply
    // those rows as they apply their own (changeStamp() moves). A connection
    // the server dropped is made again here without waiting for it, and then
    // reads what it missed. Never throws: a failure shows at the next statement.
    struct OthersWrites {
        bool everything = false;
        QStringList tables;
        bool any() const { return everything || !tables.isEmpty(); }
    };
    OthersWrites takeOthersWrites();
    // From now on the server's log of others' writes is read on a connection
    // of its own in another thread, and takeOthersWrites() only takes what
    // it found: the caller's thread never waits on the network to follow
    // the others. `told` is called on that thread whenever there is
    // something to take. On a server only; stopped by the call below or
    // with this connection.
    void followOthersInBackground(std::function<void()> told);
    void stopFollowingOthers();
    // The sessions on this database of programs other than this one (other
    // computers, the companion, the server's own tools); 0 for a file.
    qint64 otherSessions();

    // Runs work with the connection closed (file copies of backup, restore
    // and compaction); the next statement opens the file again.
    template <typename Work> decltype(auto) withConnectionClosed(Work &&work) {
        close();
        return std::forward<Work>(work)();
    }

    // Opens the existing file with the key and checks that it really is one of
    // our databases. Throws DbError with the engine's text on failure.
    void open();
    // Opens the file as it stands, even empty, without looking for our
    // tables: a copy that is still to be written.
    void openUnchecked();
    void close();

    Statement prepare(const QString &sql);
    // A statement whose many rows are read once, in order (an index read
    // at start-up). Inside a transaction on the server its rows come in
    // batches through a cursor, so no one result holds them all; other
    // statements may run between its rows, but the rows must be read before
    // the transaction ends. Elsewhere it is prepare().
    Statement prepareScan(const QString &sql);
    // Runs a statement that returns no rows; gives the number of rows changed.
    qint64 exec(const QString &sql, const Params &params = {});
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString &sql, const Params &params = {});
    qint64 lastInsertId() const;

    // Encrypts the whole file with a new key in one transaction; the old key
    // stays valid if this fails. Throws DbError. The engine does not report
    // every failure (a write error, a full disk): only a new connection with
    // the new key, and quickCheck(), tell that the file took it.
    void rekey(const QString &newKey);

    // Reads every page of the file and checks its structure (the engine's
    // quick check). Throws DbError with the engine's findings.
    void quickCheck();

    // Creates a new encrypted database file, readable and writable by its owner
    // only (its journals take the same mode). Refuses to touch an existing file.
    static std::unique_ptr<Database> create(const QString &path, const QString &key);

    // The engine's handle, for the platform layer's own file operations
    // (online backup); nothing outside src/platform calls the engine. A file
    // connection's only.
    sqlite3 *handle();
    // The server connection, connecting first; a server connection's only.
    pg_conn *serverHandle();

  private:
    friend class Statement;
    friend class ServerFollower;
    void openWith(int flags);
    void openServer(bool checked);
    void logChange(const std::string &lowerTable, RowOp op, qint64 rowid);
    // Every change of the table from now on is apart from the earlier ones:
    // a cache of it reads every row again.
    void resetTableLog(const std::string &lowerTable);
    void adoptServerConnection(pg_conn *conn, bool checked);
    void pullServerChanges();
    void readServerChanges(FeedFindings &out);
    void takeFindings(const FeedFindings &found);
    // The follower's one look: made again when lost, waits a moment for the
    // server's word, reads what it told of. False while not connected.
    bool followOnce(FeedFindings &out);
    void reconnectQuietly();
    void configure();
    static void rowChanged(void *self, int op, const char *database, const char *table, long long rowid);

    struct TableLog {
        qint64 count = 0;
        qint64 firstKept = 0;
        std::vector<RowChange> kept;
    };
    static constexpr std::size_t kKeptChanges = 65536;
    std::unordered_map<std::string, TableLog> log_; // by table name as the engine spells it, lower case
    qint64 logged_ = 0;

    QString path_;
    QString key_;
    sqlite3 *db_ = nullptr;
    std::unique_ptr<ServerLink> server_;
    quint64 generation_ = 0;
    bool readOnly_ = false;
    WriteActor actor_;
};

// A prepared statement with values bound by ":name".
class Statement {
  public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    Statement &bind(const QString &name, const QVariant &value);
    Statement &bindAll(const Params &params);

    // Steps to the next row; false when the rows are exhausted.
    bool next();
    // Runs to completion; gives the number of rows changed.
    qint64 exec();
    // Rewinds so the statement can run again with new values.
    void reset();
    // Runs the statement once for each of `values`, bound to the placeholder
    // `name`, and hands each run's first row to `row` (false: the run found
    // none), in order, the row readable with value() meanwhile; its other
    // values stay bound as they are. For a page of rows read by key: on the
    // server the runs travel together, one round trip for all. Throws
    // DbError; then no later run is handed over.
    void runEach(const QString &name, std::span<const qint64> values,
                 const std::function<void(bool found)> &row);

    int columnCount() const;
    QString columnName(int column) const;
    int columnIndex(const QString &name) const;
    QVariant value(int column) const;
    // Quick reads for scans of many rows, without a QVariant per value.
    bool isNull(int column) const;
    qint64 int64(int column) const;
    // The column's text as UTF-16, valid until the next step; empty for null.
    QStringView utf16(int column) const;
    // The column's text as stored (UTF-8), valid until the next step; a null
    // data pointer for null.
    QByteArrayView utf8(int column) const;
    QVariant value(const QString &name) const;
    // Text of a column, empty for null.
    QString text(const QString &name) const { return value(name).toString(); }

  private:
    friend class Database;
    Statement(Database *db, sqlite3_stmt *stmt);
    Statement(Database *db, std::unique_ptr<ServerQuery> query);
    [[noreturn]] void fail() const;
    void runServer();

    Database *db_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
    std::unique_ptr<ServerQuery> query_;
    mutable QHash<QString, int> columns_;
};

// Runs a batch as one unit: rolled back unless commit() is reached.
class Transaction {
  public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();

  private:
    Database &db_;
    bool done_ = false;
};

// One consistent read of the file while it lasts. Reading many rows one
// statement at a time inside it, the file is locked, checked and its cached
// pages validated once instead of once a statement (at a row a statement,
// several times quicker). Inside a transaction already, it does nothing. Keep
// it short: while it lasts, another program cannot commit.
class ReadTransaction {
  public:
    explicit ReadTransaction(Database &db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

  private:
    Database &db_;
    bool began_ = false;
};

} // namespace qm
