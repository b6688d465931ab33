#pragma once

#include <QString>

namespace qm {

class Database;
class Prompter;

class DbError;

// The text shown when the database cannot be opened at start-up.
QString openFailureText();
// After that message, when there is no database file at all: how to make one.
QString missingDatabaseText(const QString &path);

// The warning shown before the login when data.mdb or its folder cannot be
// written: the desk can list and print, but every save would fail.
QString readOnlyDatabaseText();
// Told at the start when data.mdb is on a network drive (Windows).
QString networkDriveText();

// The text for a save that gave up because another program held the file
// longer than the busy timeout; the slip stays as it was.
QString busyDatabaseText();

// What to show for a failed write: busyDatabaseText() for a busy file,
// otherwise the engine's own words.
QString databaseErrorText(const DbError &error);

// Opens the data module's connection at start-up. On failure shows the open
// failure message and then the engine's own words, both captioned with the
// application's title, and returns false: the program then ends. A file that
// opens but cannot be written is warned about, and the start-up goes on. An
// older file is upgraded first; one newer than the program, or older and not
// writable, is refused with a message, and the program ends.
bool openDataModule(Database &db, Prompter &prompter);

} // namespace qm
