// Quenmori: the prescription desk of a small clinic.
#include "app/app_paths.h"
#include "app/data_module.h"
#include "app/session.h"
#include "desk/ui/desk_window.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "platform/ui/chinese_locale.h"
#include "platform/ui/qt_services.h"

#include <QApplication>

// Objects are built in order of need: the folder gives the database path and key, and the session
// uses both the database and the services. They are destroyed in reverse, so the window goes
// before the session it refers to.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmori"));
    qm::speakChinese();

    const qm::ProgramFolder folder = qm::ProgramFolder::fromEnvironment();
    qm::QtServices real(folder);
    qm::Database db(folder.databasePath(), qm::databaseKey(folder));
    if (!qm::openDataModule(db, real.prompter))
        return 1;

    qm::Session session(db, real.services());
    qm::DeskWindow desk(session);
    // No session means a normal exit with code 0; a failed database opening above gives 1.
    if (!desk.startSession())
        return 0;
    desk.showMaximized();
    return app.exec();
}
