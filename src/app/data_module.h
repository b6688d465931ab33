#pragma once

#include <QString>

namespace qm {

class Database;
class Prompter;

// The text shown when the database cannot be opened at start-up.
QString openFailureText();

// Opens the data module's connection at start-up. On failure shows the open
// failure message and then the engine's own words, both captioned with the
// application's title, and returns false: the program then ends.
bool openDataModule(Database &db, Prompter &prompter);

} // namespace qm
