#pragma once

#include "maintenance/database_check.h"

#include <QDate>
#include <QString>

namespace qm {

class Database;
class ProgramFolder;

// "datafile" + the day as yyyy-M-d + ".bak": one name per calendar day, and
// never a character a file name cannot hold, whatever the user's date format.
QString backupFileName(const QDate &day);
QString backupFilePath(const ProgramFolder &folder, const QDate &day);

// Writes a backup of db to target and checks it before it counts as done: the
// copy must open with the key, pass the integrity check and hold as many rows
// in every table as the database held when it was copied. Only then does it
// take the target's name (so an earlier backup there survives a failed one).
// Creates the target's folder when missing (see makeBackupFolder). Gives the rows copied; throws
// DbError with the reason when anything fails, leaving no partial file.
RowCounts writeVerifiedBackup(Database &db, const QString &target);

// Makes the folder a backup goes into when it is missing, but only inside a
// folder that exists: a stick or network drive that is not there must not
// become a folder on the local disk. Throws DbError naming the folder.
void makeBackupFolder(const QString &dir);

} // namespace qm
