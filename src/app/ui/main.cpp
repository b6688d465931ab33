// Quenmori: the prescription desk of a small clinic.
#include "app/app_paths.h"
#include "app/data_module.h"
#include "app/session.h"
#include "desk/ui/desk_window.h"
#include "platform/core_dumps.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "platform/ui/qt_services.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv) {
    // Memory holds the database key and patients' rows: a crash must not
    // leave them in a core file.
    qm::forbidCoreDumps();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmori"));
    // The program speaks Simplified Chinese whatever the desktop's language, so
    // Qt's own buttons and dialogs (是/否, the print preview) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    const qm::ProgramFolder folder = qm::ProgramFolder::fromEnvironment();
    qm::QtServices real(folder);
    qm::Database db(folder.databasePath(), qm::databaseKey(folder));
    if (!qm::openDataModule(db, real.prompter))
        return 1;

    qm::Session session(db, real.services());
    qm::DeskWindow desk(session);
    if (!desk.startSession())
        return 0;
    desk.showMaximized();
    return app.exec();
}
