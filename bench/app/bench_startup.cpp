// Start-up figures: time from process start to the login dialog on screen
// (wall and processor time), the desk's peak memory after a login, and the
// processor time of one connection open with a password and with a raw key.
// Runs the same steps as the program; bench_plain_dialog is its peer.
//
//   QUENMORI_HOME=<folder with data.mdb> QUENMORI_ADMIN_PASSWORD=<pw> bench_startup [--shots DIR]
#include "app/data_module.h"
#include "app/database_key.h"
#include "app/session.h"
#include "app/ui/login_dialog.h"
#include "desk/ui/desk_window.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/file/file_key.h"
#include "platform/program_folder.h"
#include "platform/ui/qt_services.h"
#include "program/program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Processor time of the whole process so far (every thread), in ms.
double processorMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Processor time of one open of a file with the key, reading its first page,
// as the best of a few (the machine may be busy).
double openMs(const QString &path, const QString &key) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const double before = processorMs();
        qm::FileDatabase db(path, key);
        db.open();
        best = std::min(best, processorMs() - before);
    }
    return best;
}

// The same small database under a password and under a raw key, in a
// temporary folder, opened in turn.
void printOpenFigures(const QString &ownKey) {
    QTemporaryDir dir;
    const QString password = QStringLiteral("a clinic's own password");
    const QString raw = qm::randomDatabaseKey();
    for (const auto &[name, key] :
         {std::pair{QStringLiteral("password"), password}, {QStringLiteral("raw"), raw}}) {
        const QString path = dir.filePath(name + QStringLiteral(".mdb"));
        {
            auto db = qm::FileDatabase::create(path, key);
            db->exec(QStringLiteral("create table manager(x)"));
        }
        std::printf("one connection open, %s key: %.1f ms processor time\n", qPrintable(name),
                    openMs(path, key));
    }
    std::printf("this folder's key is %s\n", qm::isRawKey(ownKey) ? "a raw key" : "a password");
}

// Seconds since this process started, from /proc (covers loading Qt itself).
double secondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    return up - startTicks / double(sysconf(_SC_CLK_TCK));
}

class TimingDialogs : public qm::DialogRunner {
  public:
    int exec(QDialog &dialog) override {
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
        shownAfter = secondsSinceProcessStart();
        processorAtShown = processorMs();
        sinceMain = clock.elapsed();
        if (!shots.isEmpty())
            dialog.grab().save(shots + QLatin1Char('/') + dialog.objectName() + QStringLiteral(".png"));
        if (auto *login = qobject_cast<qm::LoginDialog *>(&dialog)) {
            login->passwordBox()->setText(qEnvironmentVariable("QUENMORI_ADMIN_PASSWORD"));
            login->login();
        }
        return dialog.result();
    }
    QElapsedTimer clock;
    double shownAfter = 0;
    double processorAtShown = 0;
    qint64 sinceMain = 0;
    QString shots; // folder for pictures of the windows, when asked for
};

} // namespace

int main(int argc, char **argv) {
    TimingDialogs dialogs;
    dialogs.clock.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmori"));
    const qm::ProgramFolder folder = qm::ProgramFolder::fromEnvironment();
    qm::QtServices real(folder);
    qm::Services services = real.services();
    services.dialogs = &dialogs;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--shots"))
        dialogs.shots = args[2];

    qm::FileDatabase db(folder.databasePath(), qm::databaseKey(folder));
    const double beforeOpen = processorMs();
    if (!qm::openDataModule(db, real.prompter))
        return 1;
    const double afterOpen = processorMs();
    qm::Session session(db, services);
    qm::Program program(session);
    const double beforeDialog = processorMs();
    if (!program.start()) {
        std::fprintf(stderr, "login failed: set QUENMORI_ADMIN_PASSWORD\n");
        return 1;
    }
    // The desk is built after the login, not before the dialog.
    const double afterStart = processorMs();
    qm::DeskWindow &desk = program.desk();
    desk.showMaximized();
    (void)QTest::qWaitForWindowExposed(&desk);
    QTest::qWait(200);
    if (!dialogs.shots.isEmpty()) {
        desk.grab().save(dialogs.shots + QStringLiteral("/desk.png"));
        desk.newSlip();
        QTest::qWait(100);
        desk.grab().save(dialogs.shots + QStringLiteral("/desk-new-slip.png"));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "login dialog shown: %.0f ms after process start (%lld ms after main), %.0f ms processor time\n",
        dialogs.shownAfter * 1000.0, static_cast<long long>(dialogs.sinceMain), dialogs.processorAtShown);
    std::printf("  of which: %.0f ms before the database, %.0f ms opening it, "
                "%.0f ms to the dialog on screen\n",
                beforeOpen, afterOpen - beforeOpen, dialogs.processorAtShown - beforeDialog);
    std::printf(
        "after the dialog: %.0f ms processor time checking the password, building and opening the desk\n",
        afterStart - dialogs.processorAtShown);
    std::printf("desk after login: peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    printOpenFigures(db.key());
    return 0;
}
