// Quenmori: the prescription desk of a small clinic.
#include "app/data_module.h"
#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/session.h"
#include "desk/ui/desk_window.h"
#include "platform/console.h"
#include "platform/core_dumps.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "platform/program_module.h"
#include "platform/program_title.h"
#include "platform/ui/chinese_locale.h"
#include "platform/ui/qt_services.h"
#include "platform/version.h"
#include "program/first_start_step.h"
#include "program/program.h"
#include "report/ui/print_preview_door.h"
#include "takings/ui/takings_door.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

// QUENMORI_SMOKE_TEST=login: the installed program's check in CI, and what
// start-up is timed by. The login dialog is shown, and once the windowing
// system has it on screen it is named on standard output and left as a user
// leaving it would, so the program ends without anyone at the keyboard.
class LeaveAtLogin : public qm::DialogRunner {
  public:
    explicit LeaveAtLogin(qm::DialogRunner &next) : next_(next) {}
    int exec(QDialog &dialog) override {
        // A folder without a database stops at its first-start window.
        if (dialog.objectName() == QLatin1String("FirstStartWindow")) {
            std::printf("first start window shown: %s\n", qPrintable(dialog.windowTitle()));
            return QDialog::Rejected;
        }
        if (dialog.objectName() != QLatin1String("TFrm_login"))
            return next_.exec(dialog);
        dialog.show();
        // Looked at every millisecond, as bench_plain_dialog does, so both
        // are timed to the same moment without spinning on the processor.
        QDeadlineTimer patience(5000);
        QCoreApplication::processEvents();
        while (!(dialog.windowHandle() && dialog.windowHandle()->isExposed()) && !patience.hasExpired()) {
            QThread::msleep(1);
            QCoreApplication::processEvents();
        }
        std::printf("login dialog shown: %s\n", qPrintable(dialog.windowTitle()));
        return QDialog::Rejected;
    }

  private:
    qm::DialogRunner &next_;
};

} // namespace

int main(int argc, char **argv) {
    qm::useUtf8ConsoleOutput();
    // Answered before Qt starts, so it works without a screen.
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("quenmori %s\n", QUENMORI_VERSION);
        return 0;
    }
    // QUENMORI_SMOKE_TEST=modules: the installed program finds the modules
    // it loads later and can use them; each is named on standard output.
    if (qEnvironmentVariable("QUENMORI_SMOKE_TEST") == QLatin1String("modules")) {
        bool all = true;
        for (const auto &[file, entry] : {std::pair{qm::kTakingsModuleFile, qm::kTakingsModuleEntry},
                                          {qm::kPrintPreviewModuleFile, qm::kPrintPreviewModuleEntry}}) {
            QString problem;
            const bool loaded = qm::programModuleFunction(qm::programModulePath(file), entry, &problem);
            std::printf("%s: %s\n", file, loaded ? "loaded" : qPrintable(problem));
            all = all && loaded;
        }
        return all ? 0 : 1;
    }
    // Memory holds the database key and patients' rows: a crash must not
    // leave them in a core file.
    qm::forbidCoreDumps();
    QApplication app(argc, argv);
    QApplication::setApplicationName(qm::programTitle());
    QApplication::setApplicationVersion(QStringLiteral(QUENMORI_VERSION));
    qm::speakChinese();

    const qm::ProgramFolder folder = qm::ProgramFolder::fromEnvironment();
    qm::QtServices real(folder);
    qm::Services services = real.services();
    LeaveAtLogin smokeTest(*services.dialogs);
    if (qEnvironmentVariable("QUENMORI_SMOKE_TEST") == QLatin1String("login"))
        services.dialogs = &smokeTest;
    if (!qm::settleFirstStart(folder, services))
        return 0;
    qm::applyBusyTimeoutSetting(qm::IniFile::of(folder));
    // The desk's work is a moment's on the server: a longer silence is a
    // cut network, said so, rather than a window that does not answer.
    qm::setServerSilenceLimitMs(15000);
    std::unique_ptr<qm::Database> connection;
    try {
        connection = qm::connectConfiguredDatabase(folder);
    } catch (const qm::DbError &e) {
        real.prompter.show(nullptr, {qm::programTitle(), qm::Icon::Critical, e.explained(), qm::Ok});
        return 1;
    }
    qm::Database &db = *connection;
    if (!qm::openDataModule(db, real.prompter, &folder))
        return 1;

    qm::Session session(db, services);
    qm::Program program(session);
    if (!program.start())
        return 0;
    program.desk().showMaximized();
    return app.exec();
}
