// Quenmori: the prescription desk of a small clinic.
#include "app/app_paths.h"
#include "app/data_module.h"
#include "platform/database.h"
#include "desk/ui/desk_window.h"
#include "platform/ui/qt_services.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmori"));
    // The program speaks Simplified Chinese whatever the desktop's language, so
    // Qt's own buttons and dialogs (是/否, the print preview) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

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
