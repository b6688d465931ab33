/*
 * Creates a program folder with its database, prints where that folder is, and changes the
 * database key, each as a table entry whose function runs once its arguments are accepted.
 * Creation refuses an existing database, then obtains and checks the administrator's password, and
 * only then installs the folder and completes it. Failures go to the error stream with exit status
 * 1, and success is printed only after the work has returned. The password and folder-completing
 * helpers have external linkage, while the command functions are private to this source.
 */
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/data_module.h"
#include "app/database_key.h"
#include "app/installer.h"
#include "maintenance/import_templates.h"
#include "platform/console.h"
#include "platform/db/database.h"
#include "platform/db/file/file_key.h"
#include "platform/program_folder.h"
#include "setup/rekey.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace qm {

// Prompts and hides typing only at a terminal; piped input is read silently. The prompt goes to
// the error stream, keeping standard output for results. End of input gives an empty string.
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
        // Hiding ends as soon as the line is read. The user's Enter was not shown either, so the
        // line break is written here.
        unseen.reset();
        std::fputs("\n", stderr);
    }
    // getline removes only the line feed, so input with Windows line ends, "abc\r\n", would
    // otherwise leave a carriage return in the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Gives the trimmed password, or an empty string when none was given or the two entries differ;
// the caller must refuse an empty one.
QString askAdminPassword() {
    // Scripted installs hand the password over in the environment, never on the
    // command line where other users could read it.
    const QString fromEnv = qEnvironmentVariable("QUENMORI_ADMIN_PASSWORD");
    // The test comes before trimming: a variable holding only spaces counts as given, ends up
    // empty and is refused without a prompt.
    if (!fromEnv.isEmpty())
        return fromEnv.trimmed();
    const QString first = QString::fromStdString(readSecret("管理员密码：")).trimmed();
    // Only typed input needs repeating, since the typist cannot see it. A script pipes a single
    // line.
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
    // Runs first, so the emptiness test below sees the folder as completed; templates already
    // there are not overwritten.
    completeProgramFolder(folder);
    // A copy of the program without its shared files still gives the import
    // window's templates: they are written afresh.
    if (QDir(folder.importTemplateDir()).isEmpty()) {
        const QString error = writeImportTemplates(folder.importTemplateDir());
        // The writer reports failure as text. Throwing it as a DbError lets the caller's one try
        // block cover this step as well.
        if (!error.isEmpty())
            throw DbError(error);
    }
}

namespace {

// Prints the path alone, with the platform's separators, so a script can capture it. The database
// is not opened.
int runWhereCommand(const CommandCall &) {
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(ProgramFolder::fromEnvironment().dir())));
    return 0;
}

int runInitCommand(const CommandCall &call) {
    InstallOptions options;
    options.demo = call.isSet("demo");
    // Assigned only when given, so that otherwise the default in InstallOptions stands.
    if (call.isSet("clinic"))
        options.clinicName = call.value("clinic");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    const QString path = folder.databasePath();
    // Checked before the password is asked for, so nobody types one for a folder that will be
    // refused.
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "quenmori-admin: %s 已存在，保持原样，没有改动\n", qPrintable(path));
        return 1;
    }
    options.adminPassword = askAdminPassword();
    // Two differing entries also arrive here as empty, so that case prints its own message and
    // then this one.
    if (options.adminPassword.isEmpty()) {
        std::fputs("quenmori-admin: 需要管理员密码（在终端输入，或用 QUENMORI_ADMIN_PASSWORD 给出）\n",
                   stderr);
        return 1;
    }
    // Counts the trimmed text in UTF-16 units: 32 pass, 33 are refused.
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
    std::printf("已创建 %s；请以“%s”（用户 001）登录\n", qPrintable(QDir::toNativeSeparators(path)),
                qPrintable(options.adminName));
    // Only a warning: the folder is already created, so the exit status stays 0.
    if (const QString loose = looseFilesWarning(folder); !loose.isEmpty())
        std::printf("%s\n", loose.toUtf8().constData());
    return 0;
}

int runRekeyCommand(const CommandCall &) {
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
    // Backups that kept their old key are named on the error stream, yet the status stays 0
    // because the database itself was changed. A script has to read that stream to notice them.
    for (const QString &name : result.backupsKept)
        std::fprintf(stderr,
                     "quenmori-admin: 备份 %s 用原来的密码打不开（由别的密码所做，或已损坏），保持原样；"
                     "它只能用当初的密码恢复（restore 备份 --key-file 密钥文件）\n",
                     qPrintable(QDir(folder.backupDir()).filePath(name)));
    std::puts("请把 quenmori.ini 的副本（其中有新密码）存放在别处，与备份分开保存。");
    return 0;
}

} // namespace

const AdminCommand &initCommand() {
    static const AdminCommand command{
        "init",
        {
            {{flag("demo"), option("clinic", "NAME")}},
        },
        "  建立程序目录：data.mdb（新的随机密钥记在 quenmori.ini 中）、打印模板\n"
        "  Report/xycf.rmf、导入模板和 databackup/。管理员（用户 001，名为 admin）的\n"
        "  密码在终端输入，或由 QUENMORI_ADMIN_PASSWORD 给出。--clinic 指定诊所名称；\n"
        "  --demo 加入示例药品、验方和常用语。已有的 data.mdb 决不会被替换。\n",
        runInitCommand};
    return command;
}

// One form without pieces, rather than no form: usage is printed a line per form, so an empty list
// would leave the command out of the overview.
const AdminCommand &whereCommand() {
    static const AdminCommand command{
        "where",
        {
            {{}},
        },
        "  显示程序目录：设有 QUENMORI_HOME 时为它，否则程序自己的目录中有 data.mdb\n"
        "  时为该目录，否则 share 记下的文件夹中有时为该文件夹，再否则为本账户的\n"
        "  数据文件夹（Linux 上是 ~/.local/share/Quenmori，Windows 上是\n"
        "  %LOCALAPPDATA%\\Quenmori）。\n",
        runWhereCommand};
    return command;
}

const AdminCommand &rekeyCommand() {
    static const AdminCommand command{
        "rekey",
        {
            {{}},
        },
        "  给 data.mdb 和 databackup/ 中的每个备份换一个新的随机密钥，并以原始密钥\n"
        "  （x'...'）写入 quenmori.ini，打开文件时不必再从口令推导密钥。先检查数据库和\n"
        "  每个要改写的备份（空间、权限、损坏），有一个不行就什么也不改。请先关闭每台\n"
        "  使用这个文件的电脑上的程序。\n",
        runRekeyCommand};
    return command;
}

} // namespace qm
