// quenmori-admin migrate OLD.mdb: brings the old program's Jet 4 data.mdb into
// a new database in the program folder.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/installer.h"
#include "migration/legacy_migration.h"
#include "platform/console.h"
#include "platform/db/database.h"
#include "platform/money.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace qm {

namespace {

// Migrates an old Access database into a new one in the program folder and shows the evidence.
// runMigrateCommand refuses an existing target, prepares a key, runs the migration with a listener
// that reports to the error output, and then prints row counts and fee sums side by side. The same
// table is printed when the migration fails on a mismatch, so the user sees which figures differ.
// Other failures give the fixed first line from notMigrated with the reason under it.
void printFigures(const MigrationFigures &figures) {
    std::printf("%-10s %12s %12s\n", "表", "原行数", "新行数");
    for (const TableCount &t : figures.tables) {
        // The mark appears only on a difference: 120 old rows against 119 new ones get the arrow,
        // while 120 against 120 end the line plainly.
        std::printf("%-10s %12lld %12lld%s\n", qPrintable(t.table), static_cast<long long>(t.oldRows),
                    static_cast<long long>(t.newRows), t.oldRows == t.newRows ? "" : "   <- 不一致");
    }
    std::printf("%-10s %12s %12s%s\n", "cfb 收费", qPrintable(moneyToPlainText(figures.oldFeeSum)),
                qPrintable(moneyToPlainText(figures.newFeeSum)),
                figures.oldFeeSum == figures.newFeeSum ? "" : "   <- 不一致");
    // Standard output is buffered when it goes to a file or pipe. Flushing puts the table out
    // before the message that follows it.
    std::fflush(stdout);
}

// The first line of a failed migration; the reason follows.
QString notMigrated(const QString &newPath) {
    return QStringLiteral("没有迁移任何数据，也没有建立 %1。\n").arg(QDir::toNativeSeparators(newPath));
}

MigrationListener terminalListener() {
    // Looked up once and captured by value, because the lambda is still called after this function
    // has returned.
    const bool tty = errorOutputIsTerminal();
    MigrationListener listener;
    listener.progress = [tty](const QString &table, qint64 done, qint64 total) {
        // An empty table reports 0 of 0, which counts as the last report, so it gets its line too.
        // In a log, a first report of 0 out of 500 is left out and 500 of 500 is printed.
        const bool last = done >= total;
        // On a terminal the line is redrawn in place; in a log each report is a line.
        if (tty || (done > 0 && !last) || last) {
            std::fprintf(stderr, "%s%-10s %lld / %lld 行%s", tty ? "\r" : "", qPrintable(table),
                         static_cast<long long>(done), static_cast<long long>(total),
                         tty && !last ? "" : "\n");
            std::fflush(stderr);
        }
    };
    listener.note = [](const QString &note) { std::fprintf(stderr, "注意：%s\n", qPrintable(note)); };
    return listener;
}

int runMigrateCommand(const CommandCall &call) {
    const QString oldPath = call.argument(0);
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString newPath = folder.databasePath();
    // Tested before the key is prepared, because that step can change quenmori.ini and a refused
    // command must leave things as they were.
    if (QFileInfo::exists(newPath)) {
        std::fprintf(stderr, "quenmori-admin: %s 已存在，保持原样，没有改动\n", qPrintable(newPath));
        return 1;
    }
    std::fprintf(stderr, "正在读取 %s\n", qPrintable(oldPath));
    try {
        // The new file gets the program folder's own fresh raw key, as a new
        // install does, even where quenmori.ini named a password.
        bool passwordReplaced = false;
        const QString key = prepareMigratedDatabaseKey(folder, &passwordReplaced);
        const MigrationFigures figures = migrateLegacyDatabase(oldPath, newPath, key, terminalListener());
        // The folder is finished only after the migration has returned without throwing.
        finishProgramFolder(folder);
        printFigures(figures);
        if (passwordReplaced)
            std::printf("quenmori.ini 中的数据库密码已换成随机密钥（处方台启动更快）；"
                        "请把新的 quenmori.ini 重新另存一份\n");
        std::printf("已建立 %s；每位用户用旧程序中的密码登录\n",
                    qPrintable(QDir::toNativeSeparators(newPath)));
        return 0;
    } catch (const MigrationMismatch &e) {
        // The mismatch carries figures and is caught ahead of the more general migration error, so
        // that the table can be printed before the reason.
        printFigures(e.figures());
        return failWith(notMigrated(newPath) + e.message());
    } catch (const MigrationError &e) {
        return failWith(notMigrated(newPath) + e.message());
    } catch (const DbError &e) {
        return failWith(notMigrated(newPath) + e.explained());
    } catch (const std::exception &e) {
        return failWith(notMigrated(newPath) + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

const AdminCommand &migrateCommand() {
    static const AdminCommand command{
        "migrate",
        {
            {{argument("OLD.mdb")}},
        },
        "  在程序目录中建立 data.mdb，其中有旧程序的 Access（Jet 4）数据库 OLD.mdb 的\n"
        "  全部记录；OLD.mdb 只读不改。已有的 data.mdb 决不会被替换。每位用户用原来的\n"
        "  密码登录。\n",
        runMigrateCommand};
    return command;
}

} // namespace qm
