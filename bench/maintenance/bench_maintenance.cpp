// Times the steps of backup, restore and compaction on a copy of a large
// database, and the renumbering of the four tables, next to a plain file copy.
// Whole-process figures against cp come from timing the companion command.
//
//   bench_maintenance <data.mdb> [key]
#include "maintenance/backup.h"
#include "maintenance/compaction.h"
#include "maintenance/database_check.h"
#include "maintenance/renumbering.h"
#include "maintenance/restore.h"
#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

#include <sqlite3.h>

using namespace qm;

namespace {

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Wall and processor seconds: on a shared machine the second is the steadier.
struct Took {
    double wall, cpu;
};

template <typename Work> Took seconds(Work &&work) {
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    work();
    return {timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu};
}

// The yardstick of a restore: the engine's own copy of a file's pages into
// the open database, which is what the sqlcipher shell's .restore does.
void engineRestore(Database &db, const QString &from) {
    FileDatabase source(from, db.key());
    source.open();
    sqlite3_backup *backup = sqlite3_backup_init(fileDatabase(db).handle(), "main", source.handle(), "main");
    if (!backup)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(fileDatabase(db).handle())));
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errstr(step != SQLITE_DONE ? step : finish)));
}

void line(const char *what, Took t) {
    std::printf("%-48s %8.2f s wall %8.2f s cpu\n", what, t.wall, t.cpu);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_maintenance <data.mdb> [key]\n");
        return 2;
    }
    const QString key = args.size() > 2 ? args.at(2) : QStringLiteral("qmt_ezc");
    QTemporaryDir dir(QFileInfo(args.at(1)).absolutePath() + QStringLiteral("/bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    try {
        line("file copy, flushed (the yardstick)", seconds([&] { copyFileFlushed(args.at(1), path); }));
        std::printf("%lld bytes\n", static_cast<long long>(QFileInfo(path).size()));
        FileDatabase db(path, key);
        db.open();
        const QString backup = dir.filePath(QStringLiteral("backup.bak"));
        line("online backup into a new file", seconds([&] { backupInto(db, backup); }));
        line("integrity check of the backup", seconds([&] { checkDatabaseFile(backup, key); }));
        QFile::remove(backup);
        line("backup with its check (as the commands run it)",
             seconds([&] { writeVerifiedBackup(db, backup); }));
        line("engine restore into the database (the shell's .restore)",
             seconds([&] { engineRestore(db, backup); }));
        const ProgramFolder folder(dir.path());
        const QDateTime at(QDate(2024, 3, 15), QTime(9, 30));
        line("restore with its checks (as the commands run it)",
             seconds([&] { restoreDatabase(db, backup, folder, at); }));
        line("renumbering of cfb, ypb, yfb and Tbset", seconds([&] { renumberKeys(db); }));
        Compaction compaction(path, key);
        line("compacted copy written, checked and put in place", seconds([&] { compaction.run(); }));
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
