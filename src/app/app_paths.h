#pragma once

#include <QString>

namespace qm {

class ProgramFolder;

// The database password setting, read from the settings file of the program
// folder; "qmt_ezc" when the file or the entry is missing.
QString databaseKey(const ProgramFolder &folder);

} // namespace qm
