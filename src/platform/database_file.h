#pragma once

#include <QString>

#include <functional>

namespace qm {

class Database;

// Whole-file work on database files: consistent copies, compacted copies, and
// the flushes and renames that put a finished file in place so a crash leaves
// either the old file or the new one.

// Writes a consistent copy of the database behind source into target, a new
// file with the same key and page format: the file's bytes, copied while a
// read transaction on source keeps writers out (the engine's online backup in
// WAL mode). whileHeld runs inside that read transaction, so what it reads
// (row counts) describes exactly the copied state. The copy is flushed to
// disk. Refuses an existing target, and a source inside a transaction.
// Throws DbError.
void backupInto(Database &source, const QString &target, const std::function<void()> &whileHeld = {});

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
// file with the same key: every table, index and key sequence rebuilt without
// free pages. The copy is flushed to disk. Refuses an existing target. tick
// is called now and then while the copy is written. Throws DbError.
void compactInto(Database &source, const QString &target, const std::function<void()> &tick = {});

// Bytes the database's pages hold, free pages left out: about the size of a
// compacted copy. Throws DbError.
qint64 usedBytes(Database &db);

// Copies a file byte for byte into a new file and flushes it. Throws DbError.
void copyFileFlushed(const QString &from, const QString &to);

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

// Removes a file the engine may have left with its rollback journal.
void removeDatabaseFile(const QString &path);

} // namespace qm
