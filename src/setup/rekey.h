#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace qm {

class ProgramFolder;

// What a change of key did.
struct RekeyResult {
    QString key;              // the database's new key, now in quenmori.ini
    QStringList backupsTaken; // backups in databackup/ re-encrypted with it
    QStringList backupsKept;  // backups that could not be: kept as they were, with their old key
};

// Bytes free for new files in the folder's file system; -1 when unknown.
qint64 freeBytesOnDisk(const QString &folder);
using FreeBytes = std::function<qint64(const QString &folder)>;

// Gives the database a new random key, and every backup in databackup/ with
// it, so they stay restorable with the key in quenmori.ini. The new key is
// first recorded as pending beside the old one; each backup is re-encrypted
// in a copy, checked with the new key and only then put in its place; then
// the database is re-encrypted and checked on a connection of its own with
// the new key (the engine's own report is not trusted); only then does the
// new key replace the old one. A crash at any point leaves in quenmori.ini a
// key for the database and every backup. A change cut off earlier is taken
// up again, with its pending key when the database has not taken it yet.
// Nothing changes when the database fails its quick check, when a backup
// cannot be read, or when databackup/ or a disk (freeBytes) has no room for
// the rewritten copies and the journal. A backup that still fails to take
// the key stops the change before the database takes it: the old key stays
// the key, the new one pending. Throws DbError (in Chinese, naming the file
// and what to do), leaving the database with the key quenmori.ini names.
RekeyResult rekeyDatabase(const ProgramFolder &folder, const FreeBytes &freeBytes = freeBytesOnDisk);

} // namespace qm
