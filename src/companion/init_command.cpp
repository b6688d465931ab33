#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/data_module.h"
#include "app/database_key.h"
#include "app/installer.h"
#include "app/key_setting.h"
#include "maintenance/import_templates.h"
#include "platform/console.h"
#include "platform/database.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace qm {

std::string readSecret(const char *prompt) {
    const bool tty = inputIsTerminal();
    std::optional<EchoOff> unseen;
    if (tty) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        unseen.emplace();
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        unseen.reset();
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

QString askAdminPassword() {
    // Scripted installs hand the password over in the environment, never on the
    // command line where other users could read it.
    const QString fromEnv = qEnvironmentVariable("QUENMORI_ADMIN_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv.trimmed();
    const QString first = QString::fromStdString(readSecret("管理员密码：")).trimmed();
    if (inputIsTerminal()) {
        const QString again = QString::fromStdString(readSecret("再输入一次密码：")).trimmed();
        if (again != first) {
            std::fputs("quenmori-admin: 两次输入的密码不同\n", stderr);
            return {};
        }
    }
    return first;
}

void finishProgramFolder(const ProgramFolder &folder) {
    completeProgramFolder(folder);
    // A copy of the program without its shared files still gives the import
    // window's templates: they are written afresh.
    if (QDir(folder.importTemplateDir()).isEmpty()) {
        const QString error = writeImportTemplates(folder.importTemplateDir());
        if (!error.isEmpty())
            throw DbError(error);
    }
}

int runWhereCommand(int argc, char **) {
    if (argc > 1)
        return usageError("where");
    std::printf("%s\n", qPrintable(ProgramFolder::fromEnvironment().dir()));
    return 0;
}

int runInitCommand(int argc, char **argv) {
    InstallOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--demo")) {
            options.demo = true;
        } else if (!std::strcmp(argv[i], "--clinic") && i + 1 < argc) {
            options.clinicName = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usageError("init");
        }
    }
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString path = folder.databasePath();
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "quenmori-admin: %s 已存在，保持原样，没有改动\n", qPrintable(path));
        return 1;
    }
    options.adminPassword = askAdminPassword();
    if (options.adminPassword.isEmpty()) {
        std::fputs("quenmori-admin: 需要管理员密码（在终端输入，或用 QUENMORI_ADMIN_PASSWORD 给出）\n",
                   stderr);
        return 1;
    }
    if (options.adminPassword.size() > 32) {
        std::fputs("quenmori-admin: 密码最多 32 个字符\n", stderr);
        return 1;
    }
    try {
        installProgramFolder(folder, options);
        finishProgramFolder(folder);
    } catch (const DbError &e) {
        return failWith(e);
    } catch (const std::exception &e) {
        // The password hash can fail too (out of memory for argon2id).
        return failWith(e);
    }
    std::printf("已创建 %s；请以“%s”（用户 001）登录\n", qPrintable(path), qPrintable(options.adminName));
    if (const QString loose = looseFilesWarning(folder); !loose.isEmpty())
        std::printf("%s\n", loose.toUtf8().constData());
    return 0;
}

int runRekeyCommand(int argc, char **) {
    if (argc > 1)
        return usageError("rekey");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    RekeyResult result;
    try {
        result = rekeyDatabase(folder);
    } catch (const DbError &e) {
        return failWith(e);
    } catch (const std::exception &e) {
        return failWith(e);
    }
    std::printf("%s 已换用新密码，新密码记在 %s 中\n", qPrintable(folder.databasePath()),
                qPrintable(folder.settingsPath()));
    // A change begun by an older version finishes with the password it chose.
    if (!isRawKey(result.key))
        std::puts("这个密码是早先开始的一次更换所选的口令：再运行一次 rekey 可换用随机密钥。");
    if (!result.backupsTaken.isEmpty())
        std::printf("同时换用新密码的备份：%s\n", qPrintable(result.backupsTaken.join(QStringLiteral("、"))));
    for (const QString &name : result.backupsKept)
        std::fprintf(stderr,
                     "quenmori-admin: 备份 %s 用原来的密码打不开（由别的密码所做，或已损坏），保持原样；"
                     "它只能用当初的密码恢复（restore 备份 --key-file 密钥文件）\n",
                     qPrintable(QDir(folder.backupDir()).filePath(name)));
    std::puts("请把 quenmori.ini 的副本（其中有新密码）存放在别处，与备份分开保存。");
    return 0;
}

} // namespace qm
