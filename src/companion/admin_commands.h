#pragma once

#include "companion/command_line.h"
#include "platform/db/database.h"
#include "platform/db/server_target.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace qm {

class ProgramFolder;

// Every command, in the order the overview lists them.
const std::vector<const AdminCommand *> &adminCommands();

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

// Each command's table entry: its forms, its help and how it runs.
const AdminCommand &initCommand();
const AdminCommand &serverCommand();
const AdminCommand &whereCommand();
const AdminCommand &shareCommand();
const AdminCommand &pinyinCommand();
const AdminCommand &printPdfCommand();
const AdminCommand &rekeyCommand();
const AdminCommand &migrateCommand();
const AdminCommand &importCommand();
const AdminCommand &exportRecordsCommand();
const AdminCommand &takingsCommand();
const AdminCommand &cautionsCommand();
const AdminCommand &backupCommand();
const AdminCommand &restoreCommand();
const AdminCommand &scheduleBackupCommand();
const AdminCommand &checkCommand();
const AdminCommand &compactCommand();
const AdminCommand &auditCommand();
// share, as this system does it; the subcommands push and pull of "server".
int runShareCommand(const CommandCall &call);
int runServerPush(const CommandCall &call);
int runServerPull(const CommandCall &call);

} // namespace qm
