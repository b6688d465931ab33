// server push and server pull: a clinic's data onto its database server, and
// the server's back into a file.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/database_key.h"
#include "app/ini_file.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/money.h"
#include "platform/native_file.h"
#include "platform/program_folder.h"
#include "setup/server_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

namespace qm {

namespace {

int fail(const QString &what) {
    return failWith(what);
}

// The server quenmori.ini names; an error when it names none.
std::optional<ServerTarget> configuredServer(const ProgramFolder &folder, QString *error) {
    EngineSetting engine = IniFile::of(folder).engine();
    if (!engine.error.isEmpty()) {
        *error = engine.error;
        return std::nullopt;
    }
    if (!engine.server) {
        *error = QStringLiteral(
            "quenmori.ini 没有设置数据库服务器（请先运行 quenmori-admin server connect 服务器地址）");
        return std::nullopt;
    }
    return engine.server;
}

void printProgress(qint64 done, qint64 total) {
    std::fprintf(stderr, "已复制 %lld / %lld 行\n", static_cast<long long>(done),
                 static_cast<long long>(total));
}

QString describeSummary(const CopySummary &summary) {
    QStringList parts;
    for (const auto &[table, rows] : summary.counts)
        parts << QStringLiteral("%1 %2").arg(table).arg(rows);
    return QStringLiteral("%1 rows: %2; fees %3 yuan")
        .arg(summary.rows)
        .arg(parts.join(QStringLiteral(", ")), moneyToPlainText(summary.fees));
}

// Opens the file with the first key that does: the folder's, or those a key file offers.
std::unique_ptr<Database> openFileWithKeys(const QString &path, const QStringList &keys) {
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("找不到数据库文件：") + path);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto db = std::make_unique<FileDatabase>(path, keys[i]);
        try {
            db->open();
            return db;
        } catch (const DbError &) {
            if (i + 1 == keys.size())
                throw;
        }
    }
    throw DbError(QStringLiteral("没有可用的数据库密钥：") + path);
}

// Writes the key alone on the first line of a new file only its owner may
// read, as a key file restore --key-file takes. Refuses an existing file.
QString writeNewKeyFile(const QString &path, const QString &key) {
    NativeFile file = NativeFile::createOwnerOnly(path);
    if (!file.isOpen())
        return file.error();
    const bool written = file.writeAll(key.toUtf8() + '\n') && file.flushToDisk();
    file.close();
    if (!written) {
        QFile::remove(path);
        return QStringLiteral("could not write it");
    }
    return {};
}

} // namespace

int runServerPush(const CommandCall &call) {
    QString file = call.arguments().isEmpty() ? QString() : QFileInfo(call.argument(0)).absoluteFilePath();
    QString owner = call.value("owner");
    const QString keyFile = call.value("key-file");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    QString error;
    std::optional<ServerTarget> target = configuredServer(folder, &error);
    if (!target)
        return fail(error);
    if (owner.isEmpty())
        owner = IniFile::of(folder).serverEntry(QStringLiteral("owner")).value_or(QString());
    if (owner.isEmpty())
        return fail(QStringLiteral("没有指定服务器上数据表的所有者：请用 --owner NAME，"
                                   "或在 quenmori.ini 的 [database] 中写 owner=NAME"));
    // The ini's user is the program's role, which gets the rights; the copy
    // itself is the owner's, whose password comes from the environment or
    // from the server's own ways (a password file, the system account).
    const QString programRole = target->user;
    ServerTarget ownerTarget = *target;
    ownerTarget.user = owner;
    ownerTarget.password = qEnvironmentVariable("QUENMORI_SERVER_OWNER_PASSWORD");
    if (file.isEmpty())
        file = folder.databasePath();
    QStringList keys;
    if (keyFile.isEmpty()) {
        keys << databaseKey(folder);
    } else {
        keys = keysFromKeyFile(keyFile);
        if (keys.isEmpty())
            return fail(keyFile + QStringLiteral(": no key found in the key file"));
    }
    try {
        std::unique_ptr<Database> source;
        try {
            source = openFileWithKeys(file, keys);
        } catch (const DbError &e) {
            // With a server configured, the ini's password is the server's:
            // a file made under another key needs its key file.
            if (keyFile.isEmpty())
                throw DbError(
                    e.message() +
                        QStringLiteral("\n（文件用别的密钥加密时，请用 --key-file KEYFILE 指定密钥文件）"),
                    e.kind());
            throw;
        }
        ServerDatabase server(ownerTarget);
        const CopySummary summary = pushToServer(*source, server, programRole, printProgress);
        std::printf("已把 %s 复制到 %s（%s）\n", qPrintable(file), qPrintable(server.path()),
                    qPrintable(describeSummary(summary)));
        if (summary.filledInitials > 0)
            std::printf("%s\n",
                        qPrintable(QStringLiteral("%1 行的拼音是空的，已在服务器上按姓名（名称）补上，"
                                                  "这些行在搜索时才找得到。")
                                       .arg(summary.filledInitials)));
        return 0;
    } catch (const DbError &e) {
        return failWith(e);
    } catch (const std::exception &e) {
        return failWith(e);
    }
}

int runServerPull(const CommandCall &call) {
    const QString out = QFileInfo(call.argument(0)).absoluteFilePath();
    const QString keyPath = out + QStringLiteral(".key");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    QString error;
    std::optional<ServerTarget> target = configuredServer(folder, &error);
    if (!target)
        return fail(error);
    for (const QString &path : {out, keyPath}) {
        if (QFileInfo::exists(path))
            return fail(QStringLiteral("文件已存在，不会覆盖：") + path);
    }
    if (!QDir().mkpath(QFileInfo(out).absolutePath()))
        return fail(QStringLiteral("无法创建文件夹：") + QFileInfo(out).absolutePath());
    // The ini's password is the server's, not a file key: the new file gets
    // a key of its own, written down before the file exists so it is never lost.
    const QString key = randomDatabaseKey();
    error = writeNewKeyFile(keyPath, key);
    if (!error.isEmpty())
        return fail(QStringLiteral("无法写入密钥文件：") + keyPath + QStringLiteral("：") + error);
    try {
        ServerDatabase server(*target);
        const CopySummary summary = pullFromServer(server, out, key, printProgress);
        std::printf("已把 %s 复制为 %s（%s）\n", qPrintable(server.path()), qPrintable(out),
                    qPrintable(describeSummary(summary)));
        std::printf("它的密钥在 %s 中：请与文件一起保管，只让自己能读\n", qPrintable(keyPath));
        return 0;
    } catch (const DbError &e) {
        QFile::remove(keyPath);
        return failWith(e);
    } catch (const std::exception &e) {
        QFile::remove(keyPath);
        return failWith(e);
    }
}

} // namespace qm
