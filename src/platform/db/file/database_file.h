#pragma once

#include <QString>

#include <functional>
#include <memory>

struct sqlite3_backup;

namespace qm {

class Database;
class FileDatabase;

// Whole-file work on database files: consistent copies, compacted copies, and
// the flushes and renames that put a finished file in place so a crash leaves
// either the old file or the new one.

// Writes a copy of the database behind source into target, a new file as
// private as the database (its group too in a shared folder): the file's bytes as they stand (same key, same
// pages), taken while a read transaction on source keeps writers out, and
// flushed to disk. whileHeld runs inside that read transaction, so what it
// reads (row counts) describes exactly the copied state. Refuses an existing
// target, and a source inside a transaction. Throws DbError.
void backupInto(Database &source, const QString &target, const std::function<void()> &whileHeld = {});

// Copies the bytes of db's file into a new file target (as private as the
// database) and flushes it, reading through the engine's own descriptor, so no
// lock this process holds on the file is dropped. The caller holds a lock
// that keeps other writers out (a read transaction, or the write lock with
// nothing written yet). Refuses an existing target; leaves no partial file.
// Throws DbError.
void copyDatabaseBytes(Database &db, const QString &target);

// Puts the whole content of a finished database file (same key and page
// format) into db's file through the engine: page by page, under db's write
// lock and journal. Programs holding the file open go on using it and see the
// new content; a crash leaves the old content or the new. The write lock is
// taken on construction and held until commit() or destruction, so a caller
// can read the database, build and check the new content, and put it in
// place while no other program commits: other writers wait (the busy
// timeout), readers go on until the final commit. The source may be written
// through other connections after construction, but must exist as a database
// already (createEmptyDatabase()): its first page holds what the key is
// derived with.
// db must not be inside a transaction. Throws DbError (busy when the lock
// cannot be had in time).
class ContentReplacement {
  public:
    ContentReplacement(Database &db, const QString &source);
    // Without commit(): the lock is released and db's content stays.
    ~ContentReplacement();
    ContentReplacement(const ContentReplacement &) = delete;
    ContentReplacement &operator=(const ContentReplacement &) = delete;

    // Throws DbError, leaving db's content as it was.
    void commit();

  private:
    Database &db_;
    std::unique_ptr<FileDatabase> source_;
    sqlite3_backup *backup_ = nullptr;
};

// Calls tick every so often while statements run on db, so one long
// statement can still show progress. At most one per connection at a time.
class EngineTicks {
  public:
    EngineTicks(Database &db, std::function<void()> tick);
    ~EngineTicks();
    EngineTicks(const EngineTicks &) = delete;
    EngineTicks &operator=(const EngineTicks &) = delete;

  private:
    Database &db_;
    std::function<void()> tick_;
};

// Writes a compacted copy of the database behind source into target, a new
// file (or one from createEmptyDatabase()) with the same key: every table, index and key sequence rebuilt
// without free pages. The copy is flushed to disk. Refuses an existing target. tick is called now and then
// while the copy is written. Throws DbError.
void compactInto(Database &source, const QString &target, const std::function<void()> &tick = {});

// Bytes the database's pages hold, free pages left out: about the size of a
// compacted copy. Throws DbError.
qint64 usedBytes(Database &db);

// Whether the database file opens with the key as one of ours (no page
// beyond the first is read).
bool fileOpensWith(const QString &path, const QString &key);

// Copies a file byte for byte into a new file and flushes it. Throws DbError.
void copyFileFlushed(const QString &from, const QString &to);

// Makes a new database file without tables, readable by its owner only, whose
// pages are written with the key already (a copy opened by one connection
// and written by another). Refuses an existing file. Throws DbError.
void createEmptyDatabase(const QString &path, const QString &key);

// Flushes a file's bytes to disk. Throws DbError.
void flushFile(const QString &path);

// Puts from in place of to in one step (the old to is gone, or was never
// replaced) and flushes the folder so the new name survives a power cut.
// Throws DbError.
void replaceFile(const QString &from, const QString &to);

// Gives path a second name (a hard link, so nothing is copied), or a flushed
// copy where the file system has no links. Refuses an existing target. Throws
// DbError.
void keepAs(const QString &path, const QString &target);

// The file beside a database where this process writes a new database
// (what: "compacting", "restoring"): a name of its own per process, so two
// programs at work on one database never write or remove each other's copy.
QString workFilePath(const QString &databasePath, const QString &what);
// Removes the work files of processes that no longer run (a copy left by an
// interrupted run is never in use), and this process's own.
void removeStaleWorkFiles(const QString &databasePath, const QString &what);

// Removes a file the engine may have left with its rollback journal.
void removeDatabaseFile(const QString &path);

} // namespace qm
