// Scripted care of the database: backup, restore, check and compact, through
// the same code as the desk's commands.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/database_key.h"
#include "app/key_setting.h"
#include "maintenance/backup.h"
#include "maintenance/compaction.h"
#include "maintenance/database_check.h"
#include "maintenance/renumbering.h"
#include "maintenance/restore.h"
#include "maintenance/server_maintenance.h"
#include "platform/batch.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "printing/print_archive.h"
#include "store/audit_log.h"
#include "store/schema_upgrades.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <vector>

namespace qm {

namespace {

int fail(const QString &what) {
    return failWith(what);
}

// Runs a command's work, turning every failure into a message and exit 1.
template <typename Work> int guarded(Work &&work) {
    try {
        return work();
    } catch (const RestoreRefused &e) {
        return fail(QStringLiteral("无法恢复：") + e.reason);
    } catch (const DbError &e) {
        return failWith(e);
    } catch (const std::exception &e) {
        return failWith(e);
    }
}

// A server folder's command line: its words apart from "--owner NAME".
struct ServerArgs {
    QStringList words;
    QString owner;
    bool ownerGiven = false;
    bool ok = true;
};

ServerArgs splitOwner(int argc, char **argv) {
    ServerArgs args;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--owner")) {
            if (i + 1 >= argc || args.ownerGiven)
                args.ok = false;
            else
                args.owner = QString::fromLocal8Bit(argv[++i]);
            args.ownerGiven = true;
        } else {
            args.words << QString::fromLocal8Bit(argv[i]);
        }
    }
    return args;
}

// Whether the folder's quenmori.ini puts the database on a server; a broken
// setting is said and ends the command.
std::optional<bool> onServer(const ProgramFolder &folder) {
    const EngineSetting engine = readEngineSetting(folder);
    if (!engine.error.isEmpty()) {
        fail(engine.error);
        return std::nullopt;
    }
    return engine.server.has_value();
}

std::optional<ServerTarget> ownerOf(const ProgramFolder &folder, const QString &ownerOption) {
    QString programRole;
    return serverOwnerTarget(folder, ownerOption, &programRole);
}

int serverBackup(const ProgramFolder &folder, const ServerArgs &args) {
    if (!args.ok || args.words.size() > 1 || (!args.words.isEmpty() && args.words.first().startsWith(u'-')))
        return usageError("backup");
    const QString dir = args.words.isEmpty() ? folder.backupDir() : QDir(args.words.first()).absolutePath();
    const std::optional<ServerTarget> owner = ownerOf(folder, args.owner);
    if (!owner)
        return 1;
    return guarded([&] {
        const QDateTime now = QDateTime::currentDateTime();
        const QString target = dir + QLatin1Char('/') + serverBackupFileName(now.date());
        const RowCounts counts =
            writeVerifiedServerBackup(*owner, target, now, serverBackupKey(folder, true));
        std::printf("%s 的备份已写好并检查无误：%s（%s）\n", qPrintable(owner->describe()),
                    qPrintable(target), qPrintable(describeCounts(counts)));
        return 0;
    });
}

int serverRestore(const ProgramFolder &folder, const ServerArgs &args) {
    if (!args.ok || args.words.size() != 1 || args.words.first().startsWith(u'-'))
        return usageError("restore");
    QString programRole;
    const std::optional<ServerTarget> owner = serverOwnerTarget(folder, args.owner, &programRole);
    if (!owner)
        return 1;
    const QString chosen = QFileInfo(args.words.first()).absoluteFilePath();
    return guarded([&] {
        const ServerRestoreResult result = restoreServerBackup(*owner, chosen, QDateTime::currentDateTime(),
                                                               serverBackupKey(folder, false), programRole);
        std::printf("已把 %s 恢复到 %s（%s）\n", qPrintable(chosen), qPrintable(owner->describe()),
                    qPrintable(describeCounts(result.counts)));
        if (result.replacedDatabase.isEmpty())
            std::printf("此前没有这个名字的数据库，没有替换或保留任何数据库\n");
        else
            std::printf("被替换的数据库保留在服务器上，名为 %s\n", qPrintable(result.replacedDatabase));
        return 0;
    });
}

int serverCheck(const ProgramFolder &folder) {
    return guarded([&] {
        const std::unique_ptr<Database> db = connectConfiguredDatabase(folder);
        const QString where = db->serverTarget()->describe();
        const DatabaseCheck check = checkServerDatabase(*db);
        if (!check.ok())
            return fail(where + QStringLiteral("：") + check.problem);
        if (check.version == kSchemaVersion)
            if (const QString chain = auditChainProblem(*db); !chain.isEmpty())
                return fail(where + QStringLiteral("：") + chain);
        if (check.version < kSchemaVersion)
            std::printf("%s：正常（第 %d 版；运行 quenmori-admin server upgrade 可升级到第 %d 版）\n",
                        qPrintable(where), check.version, kSchemaVersion);
        else
            std::printf("%s：正常（%s）\n", qPrintable(where), qPrintable(describeCounts(check.counts)));
        return 0;
    });
}

int serverCompact(const ProgramFolder &folder, const ServerArgs &args) {
    const bool renumber = args.words == QStringList{QStringLiteral("--renumber")};
    if (!args.ok || (!args.words.isEmpty() && !renumber))
        return usageError("compact");
    const std::optional<ServerTarget> owner = ownerOf(folder, args.owner);
    if (!owner)
        return 1;
    return guarded([&] {
        if (renumber) {
            Database db(*owner);
            db.open();
            renumberKeys(db);
        }
        const RowCounts counts = compactServerDatabase(*owner);
        std::printf("%s%s已整理并更新统计（%s）\n", qPrintable(owner->describe()),
                    renumber ? " 已重新编号，" : " ", qPrintable(describeCounts(counts)));
        return 0;
    });
}

} // namespace

namespace {

// --with-archive: the PDF copies of printed slips go along, into
// DIR/打印存档, after the database's backup has been written.
int copyArchiveAlong(const ProgramFolder &folder, const QString &dir) {
    QString error;
    const QString target = dir + QStringLiteral("/打印存档");
    const int copied = PrintArchive(folder.printArchiveDir()).copyInto(target, &error);
    if (copied < 0)
        return fail(QStringLiteral("打印存档未能复制：%1").arg(error));
    std::printf("%s\n", qPrintable(QStringLiteral("打印存档已复制到 %1（新复制 %2 份）")
                                       .arg(QDir::toNativeSeparators(target))
                                       .arg(copied)));
    return 0;
}

int backUpDatabase(const ProgramFolder &folder, int argc, char **argv) {
    const std::optional<bool> server = onServer(folder);
    if (!server)
        return 1;
    if (*server)
        return serverBackup(folder, splitOwner(argc, argv));
    if (argc > 2 || (argc == 2 && argv[1][0] == '-'))
        return usageError("backup");
    const QString dir = argc == 2 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : folder.backupDir();
    return guarded([&] {
        Database db(folder.databasePath(), databaseKey(folder));
        db.open();
        // The backup is checked against the tables of the current version.
        upgradeSchema(db);
        const QString target = dir + QLatin1Char('/') + backupFileName(QDate::currentDate());
        const RowCounts counts = writeVerifiedBackup(db, target);
        std::printf("备份已写好并检查无误：%s（%s）\n", qPrintable(target),
                    qPrintable(describeCounts(counts)));
        return 0;
    });
}

} // namespace

int runBackupCommand(int argc, char **argv) {
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    std::vector<char *> args(argv, argv + argc);
    const auto withArchive = std::find_if(args.begin(), args.end(),
                                          [](const char *a) { return !std::strcmp(a, "--with-archive"); });
    const bool archive = withArchive != args.end();
    if (archive)
        args.erase(withArchive);
    const int rc = backUpDatabase(folder, int(args.size()), args.data());
    if (rc != 0 || !archive)
        return rc;
    const ServerArgs words = splitOwner(int(args.size()), args.data());
    const QString dir = words.words.isEmpty() ? folder.backupDir() : QDir(words.words.first()).absolutePath();
    return copyArchiveAlong(folder, dir);
}

int runRestoreCommand(int argc, char **argv) {
    if (const std::optional<bool> server = onServer(ProgramFolder::fromEnvironment()); !server || *server)
        return server ? serverRestore(ProgramFolder::fromEnvironment(), splitOwner(argc, argv)) : 1;
    const bool withKey = argc == 4 && !std::strcmp(argv[2], "--key-file");
    if (argc != 2 && !withKey)
        return usageError("restore");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString chosen = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // The folder's own key first (an empty file key), then the key a cut-off
    // change of key left pending, then those of the key file.
    QStringList fileKeys = QStringList{QString()} + otherBackupKeys(folder);
    if (withKey) {
        const QString keyFile = QString::fromLocal8Bit(argv[3]);
        const QStringList offered = keysFromKeyFile(keyFile);
        if (offered.isEmpty())
            return fail(QStringLiteral("密钥文件中没有找到密码：") + keyFile);
        fileKeys << offered;
    }
    return guarded([&] {
        Database db(folder.databasePath(), databaseKey(folder));
        RowCounts counts;
        for (qsizetype i = 0; i < fileKeys.size(); ++i) {
            try {
                counts = prepareRestore(chosen, folder, db.key(), fileKeys[i]);
                break;
            } catch (const RestoreRefused &e) {
                if (!e.keyRefused)
                    throw;
                if (i + 1 < fileKeys.size())
                    continue;
                if (!withKey)
                    throw RestoreRefused(
                        e.reason + QStringLiteral("\n（用别的密码做的备份，可加 --key-file 密钥文件 恢复）"));
                throw RestoreRefused(
                    QStringLiteral("密钥文件中的密码也打不开这个文件，数据库未作任何改动。"));
            }
        }
        const RestoreResult result = installRestore(db, folder, QDateTime::currentDateTime(), counts, chosen);
        std::printf("已把 %s 恢复为 %s（%s）\n", qPrintable(chosen), qPrintable(folder.databasePath()),
                    qPrintable(describeCounts(result.counts)));
        if (result.replacedCopy.isEmpty())
            std::printf("此前那里没有数据库，没有替换或保留任何文件\n");
        else
            std::printf("被替换的数据库保留为 %s\n", qPrintable(result.replacedCopy));
        return 0;
    });
}

int runCheckCommand(int argc, char **) {
    if (argc != 1)
        return usageError("check");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const std::optional<bool> server = onServer(folder);
    if (!server)
        return 1;
    if (*server)
        return serverCheck(folder);
    return guarded([&] {
        const DatabaseCheck check = checkDatabaseFile(folder.databasePath(), databaseKey(folder));
        if (!check.ok()) {
            // Not opening with the key may mean a lost or broken key setting.
            const QString keyProblem = check.keyRefused ? keySettingProblem(folder) : QString();
            return fail(folder.databasePath() + QStringLiteral("：") +
                        (keyProblem.isEmpty() ? check.problem : keyProblem + u'\n' + check.problem));
        }
        if (check.version == kSchemaVersion) {
            Database db(folder.databasePath(), databaseKey(folder));
            if (const QString chain = auditChainProblem(db); !chain.isEmpty())
                return fail(folder.databasePath() + QStringLiteral("：") + chain);
        }
        if (check.version < kSchemaVersion)
            std::printf("%s：正常（第 %d 版，下次打开使用时升级到第 %d 版）\n",
                        qPrintable(folder.databasePath()), check.version, kSchemaVersion);
        else
            std::printf("%s：正常（%s）\n", qPrintable(folder.databasePath()),
                        qPrintable(describeCounts(check.counts)));
        return 0;
    });
}

int runCompactCommand(int argc, char **argv) {
    if (const std::optional<bool> server = onServer(ProgramFolder::fromEnvironment()); !server || *server)
        return server ? serverCompact(ProgramFolder::fromEnvironment(), splitOwner(argc, argv)) : 1;
    const bool renumber = argc == 2 && !std::strcmp(argv[1], "--renumber");
    if (argc > 2 || (argc == 2 && !renumber))
        return usageError("compact");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString path = folder.databasePath();
    return guarded([&] {
        {
            // The compacted copy is checked against the tables of the current version.
            Database db(path, databaseKey(folder));
            checkBeforeWriting(db);
            upgradeSchema(db);
        }
        const qint64 before = QFileInfo(path).size();
        Compaction compaction(path, databaseKey(folder));
        if (renumber)
            compaction.renumber();
        compaction.run();
        std::printf("%s%s已压缩：压缩前 %lld 字节，压缩后 %lld 字节（%s）\n", qPrintable(path),
                    renumber ? " 已重新编号并" : " ", static_cast<long long>(before),
                    static_cast<long long>(QFileInfo(path).size()),
                    qPrintable(describeCounts(compaction.counts())));
        return 0;
    });
}

} // namespace qm
