#pragma once
// quenmori.ini, the program folder's settings file: read once into one value
// that answers every setting, and written one section's entries at a time.
#include "platform/db/database.h"
#include "platform/db/server_target.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace qm {

class ProgramFolder;

// The database key settings: "password" in the section [database], and
// "pending-password" while a change of key is under way. Values are plain
// text: everything after "=" up to the end of the line, without surrounding
// blanks; commas, quotes and any other characters are part of the key. An
// empty value counts as not set. A value x'…' around 64 hex digits is a raw
// key (what init and rekey write); anything else, 64 bare hex digits too (the
// generated keys of older versions), is a password.
struct KeySetting {
    std::optional<QString> key;
    std::optional<QString> pending;
};

// Which engine holds the clinic's data: without "engine", the folder's own
// data.mdb; with "engine=postgresql" or a [server] section, a database
// server, reached with "host", "port", "dbname" (default quenmori), "user",
// "password" or "passfile", "sslmode" (default: verify-full, unless the
// server is this computer), and "sslrootcert", "sslcert", "sslkey" (relative
// to the folder). Another engine name is an error, in Chinese.
struct EngineSetting {
    std::optional<ServerTarget> server;
    QString error;
};

// The clinic's certificate authority in a program folder, as
// `quenmori-admin server certificate` names it: used when quenmori.ini
// names no other (sslrootcert=).
inline const QString kClinicAuthorityFile = QStringLiteral("server-ca.crt");

class IniFile {
  public:
    // The folder's quenmori.ini as it stands now; a missing or unreadable
    // file holds no settings.
    static IniFile of(const ProgramFolder &folder);
    // The same from a settings file anywhere (a copy kept away from the
    // computer); files it names are looked for beside it.
    static IniFile read(const QString &path);

    // An entry of [database] (its name in lower case) as written, trimmed;
    // nothing when unset or empty. The first of repeated entries counts.
    std::optional<QString> databaseEntry(const QString &name) const;
    // An entry of the server's settings: [server] where the file has that
    // section, else [database] (as files written before have them).
    std::optional<QString> serverEntry(const QString &name) const;

    KeySetting keySetting() const;
    // "busy-timeout" of [database]: how many seconds (1 to 3600) the program
    // waits for another one holding the database before it gives up.
    // Nothing when unset or not such a number.
    std::optional<int> busyTimeoutSeconds() const;
    EngineSetting engine() const;

  private:
    std::optional<QString> entry(const QString &section, const QString &name) const;
    bool hasServerSection() const;

    QString dir_; // where the files it names are
    QHash<QString, QHash<QString, QString>> sections_;
    QSet<QString> sectionsWithEntries_;
};

// Writes the key (and a pending one, or none) into quenmori.ini, keeping its
// other lines, atomically and readable by the owner only (an existing file
// keeps its mode). False with a reason on failure.
bool writeKeySetting(const ProgramFolder &folder, const QString &key, const std::optional<QString> &pending,
                     QString *error);
// Sets one entry of [database] (name as written, in lower case), keeping the
// file's other lines and its mode. False with a reason on failure.
bool writeDatabaseSetting(const ProgramFolder &folder, const QString &name, const QString &value,
                          QString *error);
// Writes the [server] section afresh with the entries that have a value,
// leaving the rest of the file (the file's key among it) as it was.
bool writeServerSettings(const ProgramFolder &folder, const QList<std::pair<QString, QString>> &entries,
                         QString *error);

// Sets the wait of every connection opened from now on to the busy-timeout
// setting, or leaves the default of 30 seconds.
void applyBusyTimeoutSetting(const IniFile &ini);

} // namespace qm
