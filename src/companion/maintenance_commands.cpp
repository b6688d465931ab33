// Scripted care of the database: backup, restore, check and compact, through
// the same code as the desk's commands.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/database_key.h"
#include "app/ini_file.h"
#include "maintenance/backup.h"
#include "maintenance/compaction.h"
#include "maintenance/database_check.h"
#include "maintenance/renumbering.h"
#include "maintenance/restore.h"
#include "maintenance/server_maintenance.h"
#include "platform/db/batch.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"
#include "printing/print_archive.h"
#include "store/audit_log.h"
#include "store/schema_upgrades.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace qm {

namespace {

// Backs up, restores, checks and compacts the program folder's database from the command line. A
// handler first asks onServer whether quenmori.ini names a server, then goes on with the server
// function or its own file branch. An option that belongs to the other kind of database ends in a
// usage error. The work runs inside guarded, so lower layers can report trouble by throwing, and
// the success message is printed after the work has returned. The functions at the end tie a
// command's name, usage forms and help text to its handler.
int fail(const QString &what) {
    return failWith(what);
}

// Runs a command's work, turning every failure into a message and exit 1.
template <typename Work> int guarded(Work &&work) {
    // Handlers are tried from top to bottom, so the general std::exception stands last and the two
    // specific types keep their own wording. The work may also return a failure code itself, which
    // passes through unchanged.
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

// Whether the folder's quenmori.ini puts the database on a server; a broken
// setting is said and ends the command.
std::optional<bool> onServer(const ProgramFolder &folder) {
    // There are three outcomes: true for a server, false for a file, and nothing when the setting
    // is broken and the message is already out. Callers must test for the empty case before they
    // read the value.
    const EngineSetting engine = IniFile::of(folder).engine();
    if (!engine.error.isEmpty()) {
        fail(engine.error);
        return std::nullopt;
    }
    return engine.server.has_value();
}

// Drops the program's role, which backup and compact have no use for. serverRestore calls
// serverOwnerTarget itself because it has to pass that role on.
std::optional<ServerTarget> ownerOf(const ProgramFolder &folder, const QString &ownerOption) {
    QString programRole;
    return serverOwnerTarget(folder, ownerOption, &programRole);
}

// The folder a backup goes to: the one given, else databackup/.
QString backupDirOf(const ProgramFolder &folder, const CommandCall &call) {
    // A relative folder is resolved against the working directory: "backups" given in /home/a
    // becomes /home/a/backups. runBackupCommand calls this again for the archive and so gets the
    // same folder the database went to.
    return call.arguments().isEmpty() ? folder.backupDir() : QDir(call.argument(0)).absolutePath();
}

int serverBackup(const ProgramFolder &folder, const CommandCall &call) {
    const QString dir = backupDirOf(folder, call);
    const std::optional<ServerTarget> owner = ownerOf(folder, call.value("owner"));
    // No message is needed here, since serverOwnerTarget has printed the reason before it returns
    // nothing.
    if (!owner)
        return 1;
    return guarded([&] {
        // The clock is read once, so the date in the file name and the time passed to the backup
        // agree even when midnight falls between the two uses.
        const QDateTime now = QDateTime::currentDateTime();
        const QString target = dir + QLatin1Char('/') + serverBackupFileName(now.date());
        const RowCounts counts =
            writeVerifiedServerBackup(*owner, target, now, serverBackupKey(folder, true));
        std::printf("%s 的备份已写好并检查无误：%s（%s）\n", qPrintable(owner->describe()),
                    qPrintable(target), qPrintable(describeCounts(counts)));
        return 0;
    });
}

int serverRestore(const ProgramFolder &folder, const CommandCall &call) {
    // The command line allows --key-file without knowing where the database is. It belongs to the
    // file form of restore, so on a server it is refused before a password is asked for.
    if (call.isSet("key-file"))
        return call.usageError();
    QString programRole;
    // The program's role is kept here and handed to restoreServerBackup together with the owner's
    // target. It is empty when the owner and the program share one role.
    const std::optional<ServerTarget> owner = serverOwnerTarget(folder, call.value("owner"), &programRole);
    if (!owner)
        return 1;
    const QString chosen = QFileInfo(call.argument(0)).absoluteFilePath();
    return guarded([&] {
        const ServerRestoreResult result = restoreServerBackup(*owner, chosen, QDateTime::currentDateTime(),
                                                               serverBackupKey(folder, false), programRole);
        std::printf("已把 %s 恢复到 %s（%s）\n", qPrintable(chosen), qPrintable(owner->describe()),
                    qPrintable(describeCounts(result.counts)));
        // An empty name means that no database was replaced, so there is no kept copy to tell the
        // user about.
        if (result.replacedDatabase.isEmpty())
            std::printf("此前没有这个名字的数据库，没有替换或保留任何数据库\n");
        else
            std::printf("被替换的数据库保留在服务器上，名为 %s\n", qPrintable(result.replacedDatabase));
        return 0;
    });
}

// Connects with the settings the program itself uses, so a check needs neither --owner nor the
// owner's password.
int serverCheck(const ProgramFolder &folder) {
    return guarded([&] {
        const std::unique_ptr<Database> db = connectConfiguredDatabase(folder);
        const QString where = db->serverTarget()->describe();
        const DatabaseCheck check = checkServerDatabase(*db);
        if (!check.ok())
            return fail(where + QStringLiteral("：") + check.problem);
        // The audit chain is examined only when the schema version equals this program's. An older
        // database skips the step and gets the upgrade hint below, which still counts as success.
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

int serverCompact(const ProgramFolder &folder, const CommandCall &call) {
    const bool renumber = call.isSet("renumber");
    const std::optional<ServerTarget> owner = ownerOf(folder, call.value("owner"));
    if (!owner)
        return 1;
    return guarded([&] {
        // Renumbering comes before compaction so that the vacuum and the fresh statistics cover
        // the rows as renumbering leaves them. The block also ends this connection object first;
        // compactServerDatabase is given the target, not the object.
        if (renumber) {
            ServerDatabase db(*owner);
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
    // A negative result is the failure signal, with the reason in error. Zero is a success and
    // means there was nothing new to copy. After a failure the command exits with 1, though the
    // database backup already written stays in place.
    const int copied = PrintArchive(folder.printArchiveDir()).copyInto(target, &error);
    if (copied < 0)
        return fail(QStringLiteral("打印存档未能复制：%1").arg(error));
    std::printf("%s\n", qPrintable(QStringLiteral("打印存档已复制到 %1（新复制 %2 份）")
                                       .arg(QDir::toNativeSeparators(target))
                                       .arg(copied)));
    return 0;
}

int backUpDatabase(const ProgramFolder &folder, const CommandCall &call) {
    const std::optional<bool> server = onServer(folder);
    if (!server)
        return 1;
    // The server branch leaves before the --owner test below, because there the option is valid.
    if (*server)
        return serverBackup(folder, call);
    // The schema's owner makes a server's backup; a file has none.
    if (call.isSet("owner"))
        return call.usageError();
    const QString dir = backupDirOf(folder, call);
    return guarded([&] {
        // This is the live database, not a copy. Backing up a file of an older version therefore
        // upgrades that file as well.
        FileDatabase db(folder.databasePath(), databaseKey(folder));
        db.open();
        // The backup is checked against the tables of the current version.
        upgradeSchema(db);
        // The name is made from the date alone, so two backups on one day arrive at the same path.
        const QString target = dir + QLatin1Char('/') + backupFileName(QDate::currentDate());
        const RowCounts counts = writeVerifiedBackup(db, target);
        std::printf("备份已写好并检查无误：%s（%s）\n", qPrintable(target),
                    qPrintable(describeCounts(counts)));
        return 0;
    });
}

int runBackupCommand(const CommandCall &call) {
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const int rc = backUpDatabase(folder, call);
    // The archive follows only a successful database backup; otherwise the first exit code is
    // returned as it is.
    if (rc != 0 || !call.isSet("with-archive"))
        return rc;
    return copyArchiveAlong(folder, backupDirOf(folder, call));
}

int runRestoreCommand(const CommandCall &call) {
    // An empty optional is tested first, so *server is read only when there is a value. A broken
    // setting gives 1, a server goes to serverRestore, and a file falls through to the code below.
    if (const std::optional<bool> server = onServer(ProgramFolder::fromEnvironment()); !server || *server)
        return server ? serverRestore(ProgramFolder::fromEnvironment(), call) : 1;
    if (call.isSet("owner"))
        return call.usageError();
    const bool withKey = call.isSet("key-file");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString chosen = QFileInfo(call.argument(0)).absoluteFilePath();
    // The folder's own key first (an empty file key), then the key a cut-off
    // change of key left pending, then those of the key file.
    QStringList fileKeys = QStringList{QString()} + otherBackupKeys(folder);
    // The keys of the key file go to the end of the list, so the folder's own keys are tried
    // before them. A key file that yields none stops the command before the restore is begun.
    if (withKey) {
        const QString keyFile = call.value("key-file");
        const QStringList offered = keysFromKeyFile(keyFile);
        if (offered.isEmpty())
            return fail(QStringLiteral("密钥文件中没有找到密码：") + keyFile);
        fileKeys << offered;
    }
    return guarded([&] {
        // The object carries the folder's own key. That key is passed to prepareRestore beside the
        // one being tried on the backup, so the two may differ.
        FileDatabase db(folder.databasePath(), databaseKey(folder));
        // Declared outside the loop because the counts of the successful attempt are needed by
        // installRestore afterwards.
        RowCounts counts;
        // With the folder's own key, one pending key and two from the key file there are four
        // entries. If the third fits, the refusals at 0 and 1 move on and the loop breaks at i =
        // 2. The list holds at least the empty entry, so one attempt is made in every case.
        for (qsizetype i = 0; i < fileKeys.size(); ++i) {
            try {
                counts = prepareRestore(chosen, folder, db.key(), fileKeys[i]);
                break;
            } catch (const RestoreRefused &e) {
                // A refusal for another reason than the key would not be cured by the next key, so
                // it is passed on at once.
                if (!e.keyRefused)
                    throw;
                if (i + 1 < fileKeys.size())
                    continue;
                // The last key has been refused. Without --key-file the user is told that the
                // option exists; with it the message says that those keys failed too. An exception
                // thrown here leaves the loop and is caught by guarded.
                if (!withKey)
                    throw RestoreRefused(
                        e.reason + QStringLiteral("\n（用别的密码做的备份，可加 --key-file 密钥文件 恢复）"));
                throw RestoreRefused(
                    QStringLiteral("密钥文件中的密码也打不开这个文件，数据库未作任何改动。"));
            }
        }
        // Reached only through the break, since a refusal of the last key throws. The installation
        // therefore works from a backup that prepareRestore has accepted.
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

int runCheckCommand(const CommandCall &) {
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
            // A problem with the key setting goes first, as the likely cause, and the check's own
            // finding follows on the next line.
            return fail(folder.databasePath() + QStringLiteral("：") +
                        (keyProblem.isEmpty() ? check.problem : keyProblem + u'\n' + check.problem));
        }
        // As on a server, the audit chain is examined only at the current schema version.
        if (check.version == kSchemaVersion) {
            FileDatabase db(folder.databasePath(), databaseKey(folder));
            if (const QString chain = auditChainProblem(db); !chain.isEmpty())
                return fail(folder.databasePath() + QStringLiteral("：") + chain);
        }
        // An older file is reported as sound with exit code 0. This branch only announces the
        // upgrade and does not carry it out.
        if (check.version < kSchemaVersion)
            std::printf("%s：正常（第 %d 版，下次打开使用时升级到第 %d 版）\n",
                        qPrintable(folder.databasePath()), check.version, kSchemaVersion);
        else
            std::printf("%s：正常（%s）\n", qPrintable(folder.databasePath()),
                        qPrintable(describeCounts(check.counts)));
        return 0;
    });
}

int runCompactCommand(const CommandCall &call) {
    if (const std::optional<bool> server = onServer(ProgramFolder::fromEnvironment()); !server || *server)
        return server ? serverCompact(ProgramFolder::fromEnvironment(), call) : 1;
    if (call.isSet("owner"))
        return call.usageError();
    const bool renumber = call.isSet("renumber");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString path = folder.databasePath();
    return guarded([&] {
        {
            // The compacted copy is checked against the tables of the current version.
            FileDatabase db(path, databaseKey(folder));
            // The check has to come before upgradeSchema, which is the first step here that may
            // write to the file.
            checkBeforeWriting(db);
            upgradeSchema(db);
        }
        // Measured after the upgrade and after the database object above is gone, so the figure is
        // the size compaction starts from and not the size before the command.
        const qint64 before = QFileInfo(path).size();
        Compaction compaction(path, databaseKey(folder));
        // Has to be asked for before run(), so that the compacted file comes out with the new
        // numbers.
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

} // namespace

// The description is a function-local static: it is built at the first call, and later calls
// return the same object, so callers may keep the reference.
const AdminCommand &backupCommand() {
    static const AdminCommand command{
        "backup",
        {
            {{optionalArgument("DIR"), flag("with-archive")}},
            {{optionalArgument("DIR"), option("owner", "NAME"), flag("with-archive")}},
        },
        "  把 data.mdb 的一份经过检查的副本写为 DIR/datafileYYYY-M-D.bak（DIR 默认为\n"
        "  程序目录的 databackup/）。同一天的第二次备份替换第一次的；失败的备份不留\n"
        "  文件；DIR 的上一级文件夹不存在（U 盘没有插上）时拒绝。数据库在服务器上时，\n"
        "  由数据库结构的所有者（可以建立数据库）用 pg_dump 导出为\n"
        "  DIR/datafileYYYY-M-D.dump，载入一个临时数据库核对后再删除该临时数据库；\n"
        "  所有者的密码来自 QUENMORI_SERVER_OWNER_PASSWORD。--with-archive 随后把打印\n"
        "  存档的 PDF（打印存档/）复制到 DIR/打印存档，只复制新增的。\n",
        runBackupCommand};
    return command;
}

// The two forms stand for a file and a server. Which one applies depends on quenmori.ini, so
// runRestoreCommand and not the usage table turns down the wrong option.
const AdminCommand &restoreCommand() {
    static const AdminCommand command{
        "restore",
        {
            {{argument("FILE"), option("key-file", "KEYFILE")}},
            {{argument("FILE.dump"), option("owner", "NAME")}},
        },
        "  检查 FILE，然后用它替换 data.mdb；被替换的数据库保留在 databackup/ 中。\n"
        "  开着这个文件的程序在此期间稍等，之后看到恢复后的内容。KEYFILE 中是做 FILE\n"
        "  时所用的密钥（单独写在第一行），或者是当时记有它的 quenmori.ini（换密钥之前\n"
        "  的备份，或别的电脑上的备份）；恢复后的数据库使用本目录的密钥。数据库在服务器\n"
        "  上时，把导出文件载入一个新数据库并检查；然后在没有其他连接时让新数据库使用\n"
        "  诊所的数据库名称，被替换的保留为 NAME_replaced_TIME。\n",
        runRestoreCommand};
    return command;
}

// The single empty form means the command takes no arguments.
const AdminCommand &checkCommand() {
    static const AdminCommand command{
        "check",
        {
            {{}},
        },
        "  检查 data.mdb 的完整性并统计各表的行数；在服务器上时，检查每个表都在，\n"
        "  并统计其行数。\n",
        runCheckCommand};
    return command;
}

// Both forms accept --renumber; --owner is meant for a server, and runCompactCommand refuses it
// for a file.
const AdminCommand &compactCommand() {
    static const AdminCommand command{
        "compact",
        {
            {{flag("renumber")}},
            {{flag("renumber"), option("owner", "NAME")}},
        },
        "  压缩 data.mdb；加 --renumber 时先把序号重排为 1...n。开着这个文件的程序在此\n"
        "  期间稍等。在服务器上时，由数据库结构的所有者执行 VACUUM ANALYZE（在重新编号\n"
        "  之后）。\n",
        runCompactCommand};
    return command;
}

} // namespace qm
