#pragma once

#include "platform/database.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace qm {

class ProgramFolder;

struct AdminCommand {
    const char *name;
    int (*run)(int argc, char **argv); // argv[0] is the command's own name
    const char *synopsis;              // the command and its options, one line each
    const char *description;           // what it does, a few indented lines
};

const std::vector<AdminCommand> &adminCommands();

// The command's synopsis and description on standard output (its --help).
void printCommandHelp(const AdminCommand &command);
// The command's synopsis and description on the error stream, for a call it
// cannot take; gives the exit status 2.
int usageError(const char *name);

// Adds what a new program folder holds besides its database: the default
// template, the import templates, databackup/ (existing files are kept).
void finishProgramFolder(const ProgramFolder &folder);

// The administrator's password from QUENMORI_ADMIN_PASSWORD, else typed
// (twice on a terminal); empty when none was given.
QString askAdminPassword();
// Reads one line from standard input; without echo when it is a terminal.
std::string readSecret(const char *prompt);

// The server the folder's quenmori.ini names, connecting as the schema's
// owner (ownerOption, else owner= of the ini) instead of the program's role,
// with the password of QUENMORI_SERVER_OWNER_PASSWORD. programRole receives
// the ini's user when it is another role. Says why on stderr and gives
// nothing when the ini names no server or no owner.
std::optional<ServerTarget> serverOwnerTarget(const ProgramFolder &folder, const QString &ownerOption,
                                              QString *programRole);

int runInitCommand(int argc, char **argv);
int runServerCommand(int argc, char **argv);
int runWhereCommand(int argc, char **argv);
int runShareCommand(int argc, char **argv);
int runPinyinCommand(int argc, char **argv);
int runPrintPdfCommand(int argc, char **argv);
int runRekeyCommand(int argc, char **argv);
int runMigrateCommand(int argc, char **argv);
int runImportCommand(int argc, char **argv);
int runExportRecordsCommand(int argc, char **argv);
int runTakingsCommand(int argc, char **argv);
int runBackupCommand(int argc, char **argv);
int runRestoreCommand(int argc, char **argv);
int runCheckCommand(int argc, char **argv);
int runCompactCommand(int argc, char **argv);
int runScheduleBackupCommand(int argc, char **argv);
int runCautionsCommand(int argc, char **argv);
int runAuditCommand(int argc, char **argv);
// The subcommands push and pull of "server"; argv[0] is the subcommand's name.
int runServerPush(int argc, char **argv);
int runServerPull(int argc, char **argv);

} // namespace qm
