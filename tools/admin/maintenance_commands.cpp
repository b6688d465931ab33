// Scripted care of the database: backup, restore, check and compact, through
// the same code as the desk's commands.
#include "admin_commands.h"

#include "app/database_key.h"
#include "app/key_setting.h"
#include "maintenance/backup.h"
#include "maintenance/compaction.h"
#include "maintenance/database_check.h"
#include "maintenance/restore.h"
#include "platform/batch.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "store/schema_upgrades.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace qm {

namespace {

// Returns the exit status so that a command's work and the handlers below can both end with
// "return fail(...)".
int fail(const QString &what) {
    std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(what));
    return 1;
}

// Runs a command's work, turning every failure into a message and exit 1.
template <typename Work> int guarded(Work &&work) {
    // Handlers are tried in order, so the two specific ones stand before std::exception; they read
    // message() and reason, which what() need not carry.
    try {
        return work();
    } catch (const DbError &e) {
        return fail(e.message());
    } catch (const RestoreRefused &e) {
        return fail(QStringLiteral("the file cannot be restored: ") + e.reason);
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

int runBackupCommand(int argc, char **argv) {
    // A single argument starting with '-' is taken for a mistyped option, so a folder named "-old"
    // has to be given as "./-old".
    if (argc > 2 || (argc == 2 && argv[1][0] == '-'))
        return usageError("backup");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    // A relative folder is resolved against the working directory, so the path printed at the end
    // is complete.
    const QString dir = argc == 2 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : folder.backupDir();
    return guarded([&] {
        // The key is fetched inside the guard, so an exception from that step also becomes a
        // message and exit 1.
        Database db(folder.databasePath(), databaseKey(folder));
        db.open();
        // The backup is checked against the tables of the current version.
        upgradeSchema(db);
        // Only the date goes into the name, not the time of day.
        const QString target = dir + QLatin1Char('/') + backupFileName(QDate::currentDate());
        const RowCounts counts = writeVerifiedBackup(db, target);
        std::printf("backup written and checked: %s (%s)\n", qPrintable(target),
                    qPrintable(describeCounts(counts)));
        return 0;
    });
}

int runRestoreCommand(int argc, char **argv) {
    // The option is accepted only after the file: "restore --key-file K FILE" also has argc 4, but
    // argv[2] is then K and the usage error follows.
    const bool withKey = argc == 4 && !std::strcmp(argv[2], "--key-file");
    if (argc != 2 && !withKey)
        return usageError("restore");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString chosen = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // The folder's own key first (an empty file key), then those of the key file.
    QStringList fileKeys{QString()};
    if (withKey) {
        const QString keyFile = QString::fromLocal8Bit(argv[3]);
        // A key file that offers no key ends the command here, before any restore is tried.
        const QStringList offered = keysFromKeyFile(keyFile);
        if (offered.isEmpty())
            return fail(keyFile + QStringLiteral(": no key found in the key file"));
        fileKeys << offered;
    }
    return guarded([&] {
        // Not opened in this function: prepareRestore takes only its key, and installRestore gets
        // the object itself.
        Database db(folder.databasePath(), databaseKey(folder));
        RowCounts counts;
        // Tries one key after another until prepareRestore accepts one. With two keys in the key
        // file the list holds three entries: refusals at i = 0 and 1 move on, and one at i = 2 is
        // final because 2 + 1 is not below 3.
        for (qsizetype i = 0; i < fileKeys.size(); ++i) {
            try {
                counts = prepareRestore(chosen, folder, db.key(), fileKeys[i]);
                break;
            } catch (const RestoreRefused &e) {
                // A refusal that is not about the key would not be cured by another key, so it
                // goes to the guard at once, unchanged.
                if (!e.keyRefused)
                    throw;
                if (i + 1 < fileKeys.size())
                    continue;
                // Without a key file only the folder's own key was tried, so the reason is kept
                // and the hint about --key-file added.
                if (!withKey)
                    throw RestoreRefused(e.reason + QStringLiteral("\n(a backup made under another key restores "
                                                                   "with --key-file KEYFILE)"));
                throw RestoreRefused(QStringLiteral("the key file's key does not open it; nothing was changed"));
            }
        }
        // Reached only after a prepareRestore call has returned, since the last refusal throws;
        // counts therefore comes from the attempt that succeeded.
        const RestoreResult result = installRestore(db, folder, QDateTime::currentDateTime(), counts);
        std::printf("restored %s into %s (%s)\n", qPrintable(chosen), qPrintable(folder.databasePath()),
                    qPrintable(describeCounts(result.counts)));
        // An empty replacedCopy means that there was no earlier database to keep.
        if (result.replacedCopy.isEmpty())
            std::printf("there was no database there before; nothing was replaced or kept\n");
        else
            std::printf("the replaced database is kept as %s\n", qPrintable(result.replacedCopy));
        return 0;
    });
}

int runCheckCommand(int argc, char **) {
    if (argc != 1)
        return usageError("check");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    return guarded([&] {
        // Unlike backup and compact, this does not call upgradeSchema, so a file of an older
        // version is reported as it stands.
        const DatabaseCheck check = checkDatabaseFile(folder.databasePath(), databaseKey(folder));
        if (!check.ok())
            return fail(folder.databasePath() + QStringLiteral(": ") + check.problem);
        // An older version still counts as ok and exits 0, but the line gives the version in place
        // of the row counts.
        if (check.version < kSchemaVersion)
            std::printf("%s: ok (version %d, upgraded to %d when next opened for work)\n",
                        qPrintable(folder.databasePath()), check.version, kSchemaVersion);
        else
            std::printf("%s: ok (%s)\n", qPrintable(folder.databasePath()),
                        qPrintable(describeCounts(check.counts)));
        return 0;
    });
}

int runCompactCommand(int argc, char **argv) {
    // Any single argument other than --renumber ends in the usage error below, so a misspelt
    // option never starts a plain compaction.
    const bool renumber = argc == 2 && !std::strcmp(argv[1], "--renumber");
    if (argc > 2 || (argc == 2 && !renumber))
        return usageError("compact");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString path = folder.databasePath();
    return guarded([&] {
        {
            // The compacted copy is checked against the tables of the current version.
            Database db(path, databaseKey(folder));
            // db lives only in this inner block, so it is destroyed before the size is read and
            // Compaction is given the same path.
            db.open();
            upgradeSchema(db);
        }
        // Taken after the upgrade and before run(), because the "after" figure is read from the
        // same path once run() has returned.
        const qint64 before = QFileInfo(path).size();
        Compaction compaction(path, databaseKey(folder));
        if (renumber)
            compaction.renumber();
        // The renumbering has to be requested before this call, and counts() is read only after
        // it.
        compaction.run();
        std::printf("%s%s compacted: %lld bytes before, %lld bytes after (%s)\n", qPrintable(path),
                    renumber ? " renumbered and" : "", static_cast<long long>(before),
                    static_cast<long long>(QFileInfo(path).size()),
                    qPrintable(describeCounts(compaction.counts())));
        return 0;
    });
}

} // namespace qm
