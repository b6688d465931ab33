// quenmori-admin migrate OLD.mdb: brings the old program's Jet 4 data.mdb into
// a new database in the program folder.
#include "admin_commands.h"

#include "app/installer.h"
#include "app/key_setting.h"
#include "migration/legacy_migration.h"
#include "platform/console.h"
#include "platform/database.h"
#include "platform/money.h"
#include "platform/program_folder.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace qm {

namespace {

// Serves both a finished migration and a mismatch. A table with 120 old rows and 119 new ones gets
// the "differs" mark; the fee sums are compared as values, not as the text printed.
void printFigures(const MigrationFigures &figures) {
    std::printf("%-10s %12s %12s\n", "table", "old rows", "new rows");
    for (const TableCount &t : figures.tables) {
        std::printf("%-10s %12lld %12lld%s\n", qPrintable(t.table), static_cast<long long>(t.oldRows),
                    static_cast<long long>(t.newRows), t.oldRows == t.newRows ? "" : "   <- differs");
    }
    std::printf("%-10s %12s %12s%s\n", "cfb 收费", qPrintable(moneyToPlainText(figures.oldFeeSum)),
                qPrintable(moneyToPlainText(figures.newFeeSum)),
                figures.oldFeeSum == figures.newFeeSum ? "" : "   <- differs");
    // Standard output is usually buffered when sent to a file; flushing keeps the table ahead of
    // the error lines that follow a mismatch when both go to one log.
    std::fflush(stdout);
}

MigrationListener terminalListener() {
    const bool tty = errorOutputIsTerminal();
    MigrationListener listener;
    // tty is captured by value because the listener outlives this function.
    listener.progress = [tty](const QString &table, qint64 done, qint64 total) {
        // An empty table reports 0 of 0, which counts as last and so still gets its line. For 500
        // rows in a log, 0 / 500 is skipped while 200 / 500 and 500 / 500 are written.
        const bool last = done >= total;
        // On a terminal the line is redrawn in place; in a log each report is a line.
        if (tty || (done > 0 && !last) || last) {
            // On a terminal the carriage return goes back over the previous figures, and only the
            // last report ends the line.
            std::fprintf(stderr, "%s%-10s %lld / %lld rows%s", tty ? "\r" : "", qPrintable(table),
                         static_cast<long long>(done), static_cast<long long>(total),
                         tty && !last ? "" : "\n");
            std::fflush(stderr);
        }
    };
    listener.note = [](const QString &note) { std::fprintf(stderr, "note: %s\n", qPrintable(note)); };
    return listener;
}

} // namespace

int runMigrateCommand(int argc, char **argv) {
    if (argc != 2)
        return usageError("migrate");
    const QString oldPath = QString::fromLocal8Bit(argv[1]);
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString newPath = folder.databasePath();
    // Tested before prepareNewDatabaseKey is called, so no new key is prepared when a database is
    // already there.
    if (QFileInfo::exists(newPath)) {
        std::fprintf(stderr, "quenmori-admin: %s already exists; it is left as it is\n", qPrintable(newPath));
        return 1;
    }
    std::fprintf(stderr, "reading %s\n", qPrintable(oldPath));
    try {
        // The new file gets the program folder's own fresh key, as a new install does.
        const MigrationFigures figures =
            migrateLegacyDatabase(oldPath, newPath, prepareNewDatabaseKey(folder), terminalListener());
        // Runs only when the migration has returned its figures; an exception from it skips this
        // step.
        finishProgramFolder(folder);
        printFigures(figures);
        std::printf("created %s; every user logs in with the password of the old program\n",
                    qPrintable(newPath));
        return 0;
    } catch (const MigrationMismatch &e) {
        // Caught ahead of MigrationError, since only this type carries figures; printing them
        // shows which table or sum differs.
        printFigures(e.figures());
        std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(e.message()));
    } catch (const MigrationError &e) {
        std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(e.message()));
    } catch (const DbError &e) {
        std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(e.message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quenmori-admin: %s\n", e.what());
    }
    // Every handler above falls through to this line, so each failure gives its own message first
    // and then the same closing words and status 1.
    std::fprintf(stderr, "quenmori-admin: nothing was migrated; no %s was created\n", qPrintable(newPath));
    return 1;
}

} // namespace qm
