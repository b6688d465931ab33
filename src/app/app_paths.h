#pragma once

#include <QString>

namespace qm {

// The program folder: where data.mdb, the settings file, databackup and Report
// live. It is the folder of the executable, unless QUENMORI_HOME names another
// (tests and scripted installs use that).
QString programDir();
QString databasePath();
QString settingsPath();
QString defaultTemplatePath();

// The database password setting, read from the settings file beside the
// executable; "qmt_ezc" when the file or the entry is missing.
QString databaseKey();

} // namespace qm
