#pragma once

// The one interface to the database, whichever engine holds it: a file of
// this computer (file/, SQLCipher) or a server (server/, PostgreSQL). Kept
// small: statements are in statement.h, transactions in transaction.h.

#include "platform/db/db_error.h"
#include "platform/db/params.h"
#include "platform/db/sql_dialect.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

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

class ChangeLog;
class Clock;
class Statement;
struct ServerTarget;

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

// A table of ours as the engine's own upkeep of it knows it: by its name,
// and whether its rows have the key 序号 (else they are known by a row number).
struct KeyedTable {
    QString name;
    bool hasKey = true;
};

// A connection to one database. Opening never creates it; any statement
// prepared while the connection is closed opens it first. A connection
// belongs to one thread at a time: a worker opens its own (another()).
class Database {
  public:
    virtual ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The file; for a server, where it is ("host:port/dbname").
    const QString &path() const { return path_; }
    // The file's key; empty for a server.
    const QString &key() const { return key_; }
    // A new connection, closed, to the same database: for a worker thread.
    virtual std::unique_ptr<Database> another() const = 0;

    // What the engine does and leaves to its callers.
    // The database is a file of this computer's: it can be missing, copied,
    // checked page by page, rekeyed, and lie on a network drive.
    virtual bool isLocalFile() const = 0;
    // Other computers write to it at the same time, and their writes reach
    // this connection (takeOthersWrites()).
    virtual bool othersWritesArrive() const = 0;
    // Whoever opens it may upgrade its schema and make its indexes; on a
    // server only the owner does (its own commands).
    virtual bool schemaUpgradedOnOpen() const = 0;
    // Where a server database lives; null for a file.
    virtual const ServerTarget *serverTarget() const { return nullptr; }
    virtual SqlDialect sqlDialect() const = 0;
    // A scan (prepareScan()) reads through a cursor, which lives only inside
    // a transaction.
    virtual bool scansNeedTransaction() const { return false; }
    // For a connection that reads every row once: pages kept for later would
    // only stay behind as memory the process holds after the read.
    virtual void cacheFewPages() {}

    // The schema version the database records (0 when it records none).
    virtual int userVersion() = 0;
    virtual void setUserVersion(int version) = 0;
    // Whether the database holds a table of that name, in any case.
    virtual bool hasTable(const QString &name) = 0;
    virtual bool isOpen() const = 0;
    // Whether the last open found the file or its folder not writable: every
    // write would fail, so start-up says so before anyone types a slip.
    bool isReadOnly() const { return readOnly_; }
    // True inside BEGIN … COMMIT on this connection.
    virtual bool inTransaction() = 0;

    const WriteActor &actor() const { return actor_; }
    void setActor(WriteActor actor) { actor_ = std::move(actor); }
    // The actor every connection made from now on starts with: a program
    // whose every write is made for one account (the companion) sets it once.
    static void setProcessActor(WriteActor actor);
    static const WriteActor &processActor();

    // Changes at every open of a connection and is never the same for two
    // connections of the process. A cache of rows keyed on it knows when the
    // database behind the connection may have been swapped (restore,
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
    virtual ChangeStamp changeStamp() = 0;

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
    qint64 loggedChanges() const;
    // How many changes of the table were logged; numbers the next one.
    qint64 tableChangeCount(const QString &table) const;
    // The table's changes numbered from `from` on; false when some of them are
    // no longer kept (only the latest tens of thousands are).
    bool tableChanges(const QString &table, qint64 from, std::vector<RowChange> &out) const;

    // What other connections wrote since the last call, as far as this one
    // has been told: the tables (lower case), or everything when it cannot
    // tell. Where others' writes arrive only (a file says nothing): their
    // rows are put in this connection's log, and caches apply them as they
    // apply its own (changeStamp() moves). A connection the server dropped is
    // made again here without waiting for it, and then reads what it missed.
    // Never throws: a failure shows at the next statement.
    struct OthersWrites {
        bool everything = false;
        QStringList tables;
        bool any() const { return everything || !tables.isEmpty(); }
    };
    virtual OthersWrites takeOthersWrites() { return {}; }
    // From now on others' writes are looked for on a connection of its own
    // in another thread, and takeOthersWrites() only takes what it found:
    // the caller's thread never waits on the network to follow the others.
    // `told` is called on that thread whenever there is something to take.
    // Where others' writes arrive only; stopped by the call below or with
    // this connection.
    virtual void followOthersInBackground(std::function<void()> told) { (void)told; }
    virtual void stopFollowingOthers() {}
    // The sessions on this database of programs other than this one (other
    // computers, the companion, the server's own tools); 0 for a file.
    virtual qint64 otherSessions() { return 0; }

    // Runs work with the connection closed (file copies of backup, restore
    // and compaction); the next statement opens the database again.
    template <typename Work> decltype(auto) withConnectionClosed(Work &&work) {
        close();
        return std::forward<Work>(work)();
    }

    // Opens the existing database and checks that it really is one of ours.
    // Throws DbError with the engine's text on failure.
    virtual void open() = 0;
    // Opens the database as it stands, even empty, without looking for our
    // tables: a copy that is still to be written.
    virtual void openUnchecked() = 0;
    virtual void close() = 0;

    virtual Statement prepare(const QString &sql) = 0;
    // A statement whose many rows are read once, in order (an index read
    // at start-up). Inside a transaction on the server its rows come in
    // batches through a cursor, so no one result holds them all; other
    // statements may run between its rows, but the rows must be read before
    // the transaction ends. Elsewhere it is prepare().
    virtual Statement prepareScan(const QString &sql);
    // Runs a statement that returns no rows; gives the number of rows changed.
    qint64 exec(const QString &sql, const Params &params = {});
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString &sql, const Params &params = {});
    virtual qint64 lastInsertId() const = 0;

    // What the engine keeps beside our tables so both engines behave alike:
    // on a server our caseless `like`, the file engine's quote(), key
    // counters that stay ahead of keys written by hand, and the log of
    // changes through which the computers follow each other's writes. A file
    // has all of it built in. Made with a new database's tables (tables:
    // every table of ours).
    virtual void createEngineSupport(const std::vector<KeyedTable> &tables) { (void)tables; }
    // For a table added to a database later.
    virtual void supportAddedTable(const KeyedTable &table) { (void)table; }
    // The log of changes, made or made again for tables, in a database made
    // before it.
    virtual void ensureChangeLog(const std::vector<KeyedTable> &tables) { (void)tables; }

    // The highest key 序号 the table ever gave, deleted rows included (a key
    // once used is never given again); 0 when it gave none.
    virtual qint64 keyCounter(const KeyedTable &table) = 0;
    // Moves the table's key counter (of 序号, or of its row number) forward
    // to highest when it stands below: rows copied in with their keys are
    // not handed their keys again.
    virtual void raiseKeyCounter(const KeyedTable &table, qint64 highest) = 0;

    // Renumbering gives the rows of a table the keys 序号 1…n in their key
    // order, inside the caller's transaction: lockForRenumbering() before the
    // first table keeps every other writer out of the tables until the commit;
    // renumberTableKeys() numbers one, calling advance(rows) as rows are done,
    // and gives n; after the commit keysRenumbered() sets the tables' key
    // counters to their n (a counter is not rolled back with the rows).
    virtual void lockForRenumbering(const QStringList &tables) { (void)tables; }
    virtual qint64 renumberTableKeys(const QString &table,
                                     const std::function<void(qint64 rows)> &advance) = 0;
    // Tells the connections that follow others' writes that the tables were
    // rewritten as a whole: they read them again (inside the work's
    // transaction).
    virtual void noteTablesRewritten(const QStringList &tables) { (void)tables; }
    virtual void keysRenumbered(const std::vector<std::pair<QString, qint64>> &numbered) { (void)numbered; }

    // Starts the read of ReadTransaction: one snapshot for every statement
    // until the COMMIT.
    virtual void beginRead() = 0;

    // Encrypts the whole file with a new key in one transaction; the old key
    // stays valid if this fails. Throws DbError (on a server, which has no
    // file key, always). The engine does not report every failure (a write
    // error, a full disk): only a new connection with the new key, and
    // quickCheck(), tell that the file took it.
    virtual void rekey(const QString &newKey) = 0;

    // Reads every page of the file and checks its structure (the engine's
    // quick check); a server checks its own pages, and answers. Throws
    // DbError with the engine's findings.
    virtual void quickCheck() = 0;

  protected:
    Database(QString path, QString key);
    // Where the engine logs the rows written (change_log.h).
    virtual const ChangeLog &changeLog() const = 0;

    QString path_;
    QString key_;
    quint64 generation_ = 0;
    bool readOnly_ = false;
    WriteActor actor_;
};

} // namespace qm
