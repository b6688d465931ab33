// Administration figures: the screen lock on screen after the click, unlocking
// (password check and window closed), and the settings and users dialogs on
// screen after their commands. Works on a fresh database of its own.
//
//   bench_admin [--users N] [--shots DIR]
#include "admin/ui/lock_window.h"
#include "app/installer.h"
#include "app/passwords.h"
#include "app/session.h"
#include "app/ui/login_dialog.h"
#include "desk/ui/desk_window.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/transaction.h"
#include "platform/program_folder.h"
#include "platform/ui/qt_services.h"
#include "program/program.h"
#include "store/user_rows.h"

#include "bench_support.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("bench-pw1");

// Processor time of this thread: unlike the wall clock, it does not grow when
// other programs share the processor.
double cpuMs() {
    // Seconds and nanoseconds are both brought to milliseconds, so 1 s and 500,000,000 ns give
    // 1500.0.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Shows each window, notes when it is on screen and painted, then works it.
class TimingDialogs : public qm::DialogRunner {
  public:
    // Stands in for the user: the window is shown, driven to its end here and its result returned,
    // so a command that opens a dialog finishes without anyone clicking. The clock is read here
    // but started in time(), just before the command is triggered. What the login dialog adds to
    // shown during start-up is dropped, as time() clears the list before each run.
    int exec(QDialog &dialog) override {
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
        // Handles paint events still waiting after the window is exposed, so the figure taken next
        // includes them.
        QCoreApplication::processEvents();
        shown.push_back(clock.nsecsElapsed() / 1e6);
        if (!shots.isEmpty())
            dialog.grab().save(shots + QLatin1Char('/') + dialog.objectName() + QStringLiteral(".png"));
        if (auto *login = qobject_cast<qm::LoginDialog *>(&dialog)) {
            login->passwordBox()->setText(kPassword);
            login->login();
        } else if (auto *lock = qobject_cast<qm::LockWindow *>(&dialog)) {
            qm::bench::control<QLineEdit>(*lock, "PassEdit")->setText(kPassword);
            QElapsedTimer unlocking;
            unlocking.start();
            const double cpu = cpuMs();
            lock->unlock();
            // Inside the timed stretch on purpose: events queued by the unlocking, such as those
            // of the closing window, count towards both the wall and the processor figure.
            QCoreApplication::processEvents();
            unlocked.push_back(unlocking.nsecsElapsed() / 1e6);
            unlockedCpu.push_back(cpuMs() - cpu);
        } else {
            // Dialogs other than the login and the lock need no input, so they are dismissed at
            // once and the next run can open them again.
            dialog.reject();
        }
        return dialog.result();
    }
    QElapsedTimer clock;
    // In milliseconds. shown holds one run at a time, while unlocked and unlockedCpu grow by one
    // entry per lock window and are never cleared, so they can be printed after the lock runs.
    std::vector<double> shown, unlocked, unlockedCpu;
    QString shots;
};

struct Figures {
    double median, worst;
};

// Takes a copy, so the caller's list keeps its run order. The list must not be empty. With 15 runs
// the median is v[7], the eighth smallest; an even count takes the upper of the two middle values.
Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// Runs the command a number of times; gives how long each window took to show.
std::vector<double> time(QAction *command, TimingDialogs &dialogs, int runs) {
    std::vector<double> took;
    for (int i = 0; i < runs; ++i) {
        dialogs.shown.clear();
        dialogs.clock.start();
        command->trigger();
        // Relies on trigger() coming back only after exec() has run. The first window of the
        // command is the one that counts, and at(0) throws if none was shown.
        took.push_back(dialogs.shown.at(0));
        // Clears events left by the closed window, so they are not charged to the next run.
        QCoreApplication::processEvents();
    }
    return took;
}

void print(const char *what, const std::vector<double> &took) {
    const Figures f = figures(took);
    std::printf("%-38s median %6.1f ms, worst %6.1f ms (%zu runs)\n", what, f.median, f.worst, took.size());
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmori"));
    const QStringList args = QCoreApplication::arguments();
    TimingDialogs dialogs;
    int users = 21;
    // Stops one short of the end because a flag needs a value after it; a flag given last is
    // ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--users"))
            users = args[i + 1].toInt();
        if (args[i] == QLatin1String("--shots"))
            dialogs.shots = args[i + 1];
    }

    // Declared before the database, so it is destroyed after it and the folder is removed once the
    // file is closed.
    QTemporaryDir dir;
    const qm::ProgramFolder folder(dir.path());
    qm::InstallOptions install;
    install.adminPassword = kPassword;
    qm::initDatabase(folder.databasePath(), QStringLiteral("bench"), install);
    qm::FileDatabase db(folder.databasePath(), QStringLiteral("bench"));
    db.open();
    {
        qm::Transaction t(db);
        // Computed once and shared by all the added users, since password hashing is slow by
        // design and would otherwise be repeated for each row.
        const QString stored = qm::storePassword(QStringLiteral("other"));
        // Starts at 2 because number 001 is the administrator, looked up further down. The default
        // of 21 therefore inserts 20 rows, 002 to 021.
        for (int i = 2; i <= users; ++i) {
            qm::UserRow u;
            // Pads with zeros to at least three digits: 7 becomes 007.
            u.number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            u.name = QStringLiteral("医生%1").arg(i);
            u.password = stored;
            u.permissions.set();
            qm::insertUser(db, u);
        }
        t.commit();
    }

    qm::QtServices real(folder);
    qm::Services services = real.services();
    // Must come before the session is built from these services, so that dialogs go to the timing
    // runner instead of the real one.
    services.dialogs = &dialogs;
    qm::Session session(db, services);
    qm::Program program(session);
    qm::DeskWindow &desk = program.desk();
    // The login happens in here: the login dialog reaches TimingDialogs::exec, which fills in the
    // administrator's password set at installation.
    if (!program.start())
        return 1;
    desk.showMaximized();
    (void)QTest::qWaitForWindowExposed(&desk);
    QTest::qWait(100);

    constexpr int kRuns = 15;
    std::printf("platform %s, %d users, %d processors\n", qPrintable(QGuiApplication::platformName()), users,
                QThread::idealThreadCount());
    // This has to run before the next two prints, because its lock windows are what fill unlocked
    // and unlockedCpu.
    print("lock window shown after the click", time(program.command("BtnLock"), dialogs, kRuns));
    print("unlock (check and window closed)", dialogs.unlocked);
    print("  processor time of the unlock", dialogs.unlockedCpu);
    {
        const qm::UserRow admin = *qm::findUserByNumber(db, QStringLiteral("001"));
        // Times the password check alone, so it can be set against the processor time of the whole
        // unlock above.
        std::vector<double> took;
        for (int i = 0; i < kRuns; ++i) {
            const double cpu = cpuMs();
            (void)qm::verifyPassword(admin.password, kPassword);
            took.push_back(cpuMs() - cpu);
        }
        print("  processor time of the argon2id check", took);
    }
    print("settings dialog shown", time(program.command("NJBSet"), dialogs, kRuns));
    print("users dialog shown", time(program.command("NManager"), dialogs, kRuns));
    {
        // Shown directly and not through the dialog runner, which would unlock it at once; the
        // keyboard grab has to be read while the window is still locked.
        qm::LockWindow probe(session);
        probe.show();
        (void)QTest::qWaitForWindowExposed(&probe);
        QCoreApplication::processEvents();
        std::printf("keyboard grab while locked: %s\n",
                    probe.keyboardGrabbed() ? "taken" : "refused by the platform");
        qm::bench::control<QLineEdit>(probe, "PassEdit")->setText(kPassword);
        probe.unlock();
    }
    return 0;
}
