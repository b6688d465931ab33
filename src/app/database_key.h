#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace qm {

class Database;
class ProgramFolder;

// The key an installation without a configured one uses, so an old
// installation's file keeps opening.
QString defaultDatabaseKey();

// The key that opens data.mdb: the database password setting,
// defaultDatabaseKey() when the file or the entry is missing. When a change of
// key was cut off after the file took the pending key, that key opens it: it
// is recorded as the key (the change is finished) and given. Temporaries of
// quenmori.ini that a killed write left (they may hold a key) are removed.
QString databaseKey(const ProgramFolder &folder);

// What may be wrong with the key setting when data.mdb does not open with the
// key it gives: quenmori.ini missing, unreadable, without a key (empty or
// garbage), or a change of key under way. Empty when the setting looks sound
// (then the key itself does not fit). In Chinese, saying what to do.
QString keySettingProblem(const ProgramFolder &folder);

// A fresh random key for a new database: 256 random bits as a raw key
// (x'…', see isRawKey), so opening the file derives nothing.
QString randomDatabaseKey();

// The key the server's backups are sealed with: [database]
// server-backup-key= (64 hex digits) of quenmori.ini, kept like the file's
// own key. With make, one is made and written there when there is none;
// else empty then. Throws DbError for an entry that is no key.
QByteArray serverBackupKey(const ProgramFolder &folder, bool make);

// The clinic's database as the settings say, not yet opened. Throws DbError
// for an unknown engine.
std::unique_ptr<Database> connectConfiguredDatabase(const ProgramFolder &folder);

// The keys besides the database's own that a backup of this folder may be
// under: the pending key of a change of key that was cut off, which some
// backups took already. Empty when there is none.
QStringList otherBackupKeys(const ProgramFolder &folder);

// Whether the desk should tell an administrator, once, that `rekey` would
// speed up its start: the folder's own data.mdb opens with a password (the
// cipher key is derived from it at every start) and this was not said before.
bool rekeyWouldSpeedUpStart(const ProgramFolder &folder, const Database &db);
// Records that it was said. False when quenmori.ini cannot be written (it is
// then said again at the next start).
bool recordRekeySuggested(const ProgramFolder &folder);
QString rekeySuggestionText();

// The keys a key file offers for a backup made elsewhere or before a change
// of key: a quenmori.ini gives the key it names (and a pending one); any other
// file gives its first line, blanks around it removed. Empty when the file
// cannot be read or names no key.
QStringList keysFromKeyFile(const QString &path);

} // namespace qm
