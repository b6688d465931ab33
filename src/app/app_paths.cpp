/*
 * Looks up one INI entry through a QSettings object built for each call, with a built-in default.
 */
#include "app/app_paths.h"

#include "platform/program_folder.h"

#include <QSettings>

namespace qm {

QString databaseKey(const ProgramFolder &folder) {
    QSettings settings(folder.settingsPath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("database/password"), QStringLiteral("qmt_ezc")).toString();
}

} // namespace qm
