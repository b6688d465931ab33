#pragma once

#include "platform/db/change_log.h"
#include "platform/db/database.h"
#include "platform/db/file/file_key.h"

struct sqlite3;

namespace qm {

// The database as an encrypted file of this computer (SQLCipher).
class FileDatabase final : public Database {
  public:
    FileDatabase(QString path, QString key);
    ~FileDatabase() override;

    // Creates a new encrypted database file, readable and writable by its owner
    // only (its journals take the same mode). Refuses to touch an existing file.
    static std::unique_ptr<FileDatabase> create(const QString &path, const QString &key);

    std::unique_ptr<Database> another() const override;
    bool isLocalFile() const override { return true; }
    bool othersWritesArrive() const override { return false; }
    bool schemaUpgradedOnOpen() const override { return true; }
    SqlDialect sqlDialect() const override { return SqlDialect::Embedded; }
    void cacheFewPages() override;
    int userVersion() override;
    void setUserVersion(int version) override;
    bool hasTable(const QString &name) override;
    bool isOpen() const override { return db_ != nullptr; }
    bool inTransaction() override;
    ChangeStamp changeStamp() override;
    void open() override;
    void openUnchecked() override;
    void close() override;
    Statement prepare(const QString &sql) override;
    qint64 lastInsertId() const override;
    void beginRead() override;
    void rekey(const QString &newKey) override;
    void quickCheck() override;
    qint64 keyCounter(const KeyedTable &table) override;
    void raiseKeyCounter(const KeyedTable &table, qint64 highest) override;
    qint64 renumberTableKeys(const QString &table, const std::function<void(qint64 rows)> &advance) override;

    // The engine's handle, for the file's own operations (online backup,
    // progress ticks), opening the file first.
    sqlite3 *handle();

  protected:
    const ChangeLog &changeLog() const override { return log_; }

  private:
    void openWith(int flags);
    void configure();
    static void rowChanged(void *self, int op, const char *database, const char *table, long long rowid);

    sqlite3 *db_ = nullptr;
    ChangeLog log_;
};

// The file form of db: db is a file's connection (isLocalFile()). Throws
// DbError for a server's.
FileDatabase &fileDatabase(Database &db);

// The kind of failure an engine result code names.
DbErrorKind kindOfEngineCode(int code);

} // namespace qm
