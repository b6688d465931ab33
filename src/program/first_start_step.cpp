#include "program/first_start_step.h"

#include "app/ini_file.h"
#include "migration/ui/first_start_window.h"
#include "platform/program_folder.h"
#include "platform/services.h"

#include <QFileInfo>

namespace qm {

bool settleFirstStart(const ProgramFolder &folder, const Services &services) {
    if (QFileInfo::exists(folder.databasePath()))
        return true;
    // A server's database is made with `quenmori-admin server init`; an
    // unreadable engine setting is reported when the connection is made.
    const EngineSetting engine = IniFile::of(folder).engine();
    if (engine.server || !engine.error.isEmpty())
        return true;
    FirstStartWindow window(folder, *services.prompter, *services.files);
    return services.dialogs->exec(window) == QDialog::Accepted;
}

} // namespace qm
