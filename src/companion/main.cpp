// quenmori-admin: the command-line companion for installers and scripts.
#include "companion/admin_commands.h"

#include "app/ini_file.h"
#include "platform/console.h"
#include "platform/core_dumps.h"
#include "platform/db/database.h"
#include "platform/folder_owner.h"
#include "platform/program_folder.h"
#include "platform/version.h"

#include <QStringList>
#include <QSysInfo>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The caller picks the stream: standard output when help was asked for, the error stream after a
// mistake. Each form gets its own line, so import appears twice.
void overview(std::FILE *out) {
    std::fputs("用法：quenmori-admin <command> [options]\n"
               "      quenmori-admin help [command] | --help | --version\n"
               "命令：\n",
               out);
    for (const qm::AdminCommand *command : qm::adminCommands())
        for (const qm::CommandForm &form : command->forms)
            std::fprintf(out, "  %s\n", qm::usageLine(*command, form).toUtf8().constData());
    std::fputs("“quenmori-admin 命令 --help”说明一个命令的用途。\n", out);
}

// Matches the whole name, case included; null sends main on to its unknown-command message.
const qm::AdminCommand *find(const char *name) {
    for (const qm::AdminCommand *command : qm::adminCommands()) {
        if (!std::strcmp(name, command->name))
            return command;
    }
    return nullptr;
}

bool asksForHelp(int argc, char **argv) {
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help"))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    // Memory holds the database key: a crash must not leave it in a core file.
    qm::forbidCoreDumps();
    qm::useUtf8ConsoleOutput();
    if (argc < 2) {
        overview(stderr);
        return 2;
    }
    const std::string first = argv[1];
    if (first == "--version") {
        std::printf("quenmori-admin %s\n", QUENMORI_VERSION);
        return 0;
    }
    // A bare help ends here, so wherever first is "help" further down, argv[2] exists.
    if (first == "--help" || first == "-h" || (first == "help" && argc == 2)) {
        overview(stdout);
        return 0;
    }
    // An unknown name after help falls through to the error at the end, as an unknown command
    // does.
    if (first == "help") {
        if (const qm::AdminCommand *command = find(argv[2])) {
            qm::printCommandHelp(*command);
            return 0;
        }
    } else if (const qm::AdminCommand *command = find(argv[1])) {
        // Answered before the folder is looked up or the user switched, so help works even where
        // the command itself would be refused.
        if (asksForHelp(argc, argv)) {
            qm::printCommandHelp(*command);
            return 0;
        }
        const qm::ProgramFolder folder = qm::ProgramFolder::fromEnvironment();
        // Under sudo, what the command writes into the folder stays its owner's.
        QString refused;
        // Comes before the settings are read and the command runs, so both already happen as the
        // folder's owner; a refusal stops everything with status 1.
        if (!qm::becomeFolderOwner(folder.dir(), &refused)) {
            std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(refused));
            return 1;
        }
        // Every command that opens the database waits for it as the desk does.
        const qm::IniFile ini = qm::IniFile::of(folder);
        qm::applyBusyTimeoutSetting(ini);
        // What the companion changes is logged as the system account's.
        QString account = qEnvironmentVariable("USER");
        // USER wins, then LOGNAME, then USERNAME, which is the one Windows sets. With none of them
        // set the account stays empty.
        for (const char *other : {"LOGNAME", "USERNAME"})
            if (account.isEmpty())
                account = qEnvironmentVariable(other);
        // Must be set before runCommand, so the command's first change already carries it. A
        // missing machine number becomes an empty string.
        qm::Database::setProcessActor(
            {account, QStringLiteral("quenmori-admin"),
             ini.databaseEntry(QStringLiteral("machine-number")).value_or(QString()),
             QSysInfo::machineHostName()});
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        // Only what follows the command's name is passed on: "init --demo" hands over just
        // "--demo". The command's result becomes the exit status.
        return qm::runCommand(*command, arguments);
    }
    // Names the word that was not found: for "help foo" that is foo, not help.
    std::fprintf(stderr, "quenmori-admin: 没有“%s”这个命令\n", first == "help" ? argv[2] : argv[1]);
    overview(stderr);
    return 2;
}
