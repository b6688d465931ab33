// Quenmori: the prescription desk of a small clinic.
#include "app_paths.h"
#include "data_module.h"
#include "database.h"
#include "desk_window.h"
#include "qt_services.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmori"));

    // Locals are destroyed in reverse order, so the desk goes first, while the database and
    // services it was given still exist; keep these declarations in this order.
    qm::QtServices real;
    qm::Database db(qm::databasePath(), qm::databaseKey());
    if (!qm::openDataModule(db, real.prompter))
        return 1;

    qm::DeskWindow desk(db, real.services());
    if (!desk.startSession())
        return 0;
    desk.showMaximized();
    return app.exec();
}
