#pragma once

#include "platform/db/change_log.h"
#include "platform/db/database.h"
#include "platform/db/server_target.h"

#include <memory>

struct pg_conn;

namespace qm {

struct FeedFindings;
struct ServerLink;
class ServerFollower;
class ServerStatement;

// The database on a server (PostgreSQL, through libpq). Opening connects;
// nothing is created. Other computers' writes reach it through the server's
// log of changes (server_feed.cpp).
class ServerDatabase final : public Database {
  public:
    explicit ServerDatabase(ServerTarget target);
    ~ServerDatabase() override;

    std::unique_ptr<Database> another() const override;
    bool isLocalFile() const override { return false; }
    bool othersWritesArrive() const override { return true; }
    bool schemaUpgradedOnOpen() const override { return false; }
    SqlDialect sqlDialect() const override { return SqlDialect::Server; }
    bool scansNeedTransaction() const override { return true; }
    const ServerTarget *serverTarget() const override;
    int userVersion() override;
    void setUserVersion(int version) override;
    bool hasTable(const QString &name) override;
    bool isOpen() const override;
    bool inTransaction() override;
    ChangeStamp changeStamp() override;
    OthersWrites takeOthersWrites() override;
    void followOthersInBackground(std::function<void()> told) override;
    void stopFollowingOthers() override;
    qint64 otherSessions() override;
    void open() override;
    void openUnchecked() override;
    void close() override;
    Statement prepare(const QString &sql) override;
    Statement prepareScan(const QString &sql) override;
    qint64 lastInsertId() const override;
    void beginRead() override;
    void rekey(const QString &newKey) override;
    void quickCheck() override;
    qint64 keyCounter(const KeyedTable &table) override;
    void raiseKeyCounter(const KeyedTable &table, qint64 highest) override;
    void lockForRenumbering(const QStringList &tables) override;
    qint64 renumberTableKeys(const QString &table, const std::function<void(qint64 rows)> &advance) override;
    void noteTablesRewritten(const QStringList &tables) override;
    void keysRenumbered(const std::vector<std::pair<QString, qint64>> &numbered) override;
    void createEngineSupport(const std::vector<KeyedTable> &tables) override;
    void supportAddedTable(const KeyedTable &table) override;
    void ensureChangeLog(const std::vector<KeyedTable> &tables) override;

    // The server connection, connecting first, for the server's own
    // operations (copies in, dumps).
    pg_conn *serverHandle();

  protected:
    const ChangeLog &changeLog() const override { return log_; }

  private:
    friend class ServerStatement;
    friend class ServerFollower;
    void openServer(bool checked);
    void adoptServerConnection(pg_conn *conn, bool checked);
    void pullServerChanges();
    void readServerChanges(FeedFindings &out);
    void takeFindings(const FeedFindings &found);
    // The follower's one look: made again when lost, waits a moment for the
    // server's word, reads what it told of. False while not connected.
    bool followOnce(FeedFindings &out);
    void reconnectQuietly();

    std::unique_ptr<ServerLink> server_;
    ChangeLog log_;
};

// The server form of db: db is a server's connection (serverTarget() set).
// Throws DbError for a file's.
ServerDatabase &serverDatabase(Database &db);

} // namespace qm
