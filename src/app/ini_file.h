#pragma once

#include <QList>
#include <QString>

#include "platform/database.h"

#include <memory>
#include <optional>

namespace qm {

class ProgramFolder;
class Database;
struct ServerTarget;

// The key an installation without a configured one uses, so an old
// installation's file keeps opening.
QString defaultDatabaseKey();

// The database key settings of quenmori.ini: "password" in the section
// [database], and "pending-password" while a change of key is under way.
// Values are plain text: everything after "=" up to the end of the line,
// without surrounding blanks; commas, quotes and any other characters are part
// of the key. An empty value counts as not set. A value x'…' around 64 hex
// digits is a raw key (what init and rekey write); anything else, 64 bare hex
// digits too (the generated keys of older versions), is a password.
struct KeySetting {
    std::optional<QString> key;
    std::optional<QString> pending;
};
KeySetting readKeySetting(const ProgramFolder &folder);
// The same, from a settings file anywhere (a copy kept away from the computer).
KeySetting readKeySettingFile(const QString &path);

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

// Writes the key (and a pending one, or none) into quenmori.ini, keeping its
// other lines, atomically and readable by the owner only (an existing file
// keeps its mode). False with a reason on failure.
bool writeKeySetting(const ProgramFolder &folder, const QString &key, const std::optional<QString> &pending,
                     QString *error);

// The "busy-timeout" setting of [database]: how many seconds (1 to 3600) the
// program waits for another one holding the database before it gives up.
// Nothing when unset or not such a number.
std::optional<int> readBusyTimeoutSetting(const ProgramFolder &folder);
// Sets the wait of every connection opened from now on to the setting, or
// leaves the default of 30 seconds.
void applyBusyTimeoutSetting(const ProgramFolder &folder);

// Sets one entry of [database] (name as written, in lower case), keeping the
// file's other lines and its mode. False with a reason on failure.
bool writeDatabaseSetting(const ProgramFolder &folder, const QString &name, const QString &value,
                          QString *error);

// An entry of [database] as written (trimmed); nothing when unset or empty.
std::optional<QString> readDatabaseSetting(const ProgramFolder &folder, const QString &name);
// An entry of the server's settings: [server] where the file has that
// section, else [database] (as files written before have them).
// The key the server's backups are sealed with: [database]
// server-backup-key= (64 hex digits) of quenmori.ini, kept like the file's
// own key. With make, one is made and written there when there is none;
// else empty then. Throws DbError for an entry that is no key.
QByteArray serverBackupKey(const ProgramFolder &folder, bool make);
std::optional<QString> readServerSetting(const ProgramFolder &folder, const QString &name);
// Writes the [server] section afresh with the entries that have a value,
// leaving the rest of the file (the file's key among it) as it was.
bool writeServerSettings(const ProgramFolder &folder, const QList<std::pair<QString, QString>> &entries,
                         QString *error);

// The clinic's certificate authority in a program folder, as
// `quenmori-admin server certificate` names it: used when quenmori.ini
// names no other (sslrootcert=).
inline const QString kClinicAuthorityFile = QStringLiteral("server-ca.crt");

// Which engine holds the clinic's data: without "engine", the folder's own
// data.mdb; with "engine=postgresql" or a [server] section, a database
// server, reached with
// "host", "port", "dbname" (default quenmori), "user", "password" or
// "passfile", "sslmode" (default: verify-full, unless the server is this
// computer), and "sslrootcert", "sslcert", "sslkey" (relative to the
// folder). Another engine name is an error, in Chinese.

struct EngineSetting {
    std::optional<ServerTarget> server;
    QString error;
};
EngineSetting readEngineSetting(const ProgramFolder &folder);
// The clinic's database as the settings say, not yet opened. Throws DbError
// for an unknown engine.
std::unique_ptr<Database> connectConfiguredDatabase(const ProgramFolder &folder);

// A fresh random key for a new database: 256 random bits as a raw key
// (x'…', see isRawKey), so opening the file derives nothing.
QString randomDatabaseKey();

} // namespace qm
