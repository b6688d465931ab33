#pragma once

#include <QString>

namespace qm {

class Database;
class Prompter;
class ProgramFolder;

class DbError;

// The text shown when the database cannot be opened at start-up.
QString openFailureText();
// When there is no database file at all: the folder looked in and how it was
// chosen, how to reach a clinic's folder elsewhere, and how to make one.
QString missingDatabaseText(const QString &path, const QString &folderSource = {});

// When others on the computer can read data.mdb or quenmori.ini — as on a
// stick formatted exFAT or FAT, which keeps no file modes — the warning that
// says so and what to do; empty when the two are private. Given at init and
// at every start.
QString looseFilesWarning(const ProgramFolder &folder);

// The warning shown before the login when data.mdb or its folder cannot be
// written: the desk can list and print, but every save would fail.
QString readOnlyDatabaseText();
// Told at the start when data.mdb is on a network drive (Windows).
QString networkDriveText();

// What the desk says at start of a file that fails its quick check, with
// the engine's findings on the next line.
QString damagedDatabaseText(const QString &findings);

// The text for a save that gave up because another program held the file
// longer than the busy timeout; the slip stays as it was.
QString busyDatabaseText();

// What to show for a failed write: busyDatabaseText() for a busy file,
// otherwise the engine's own words.
QString databaseErrorText(const DbError &error);

// Opens the data module's connection at start-up. On failure shows the open
// failure message and then the engine's own words, both captioned with the
// application's title, and returns false: the program then ends. With no
// file at all, one message says which folder was looked in (folder, when
// given, says how it was chosen) and what to do; the "same folder as the
// program" message would mislead where the program lives in /usr/bin. A file that
// opens but cannot be written is warned about, and the start-up goes on. An
// older file is upgraded first; one newer than the program, or older and not
// writable, is refused with a message, and the program ends.
// With folder, a file that does not open with the key names what is wrong
// with its key setting (keySettingProblem()), when something is.
bool openDataModule(Database &db, Prompter &prompter, const ProgramFolder *folder = nullptr);

} // namespace qm
