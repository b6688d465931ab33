/*
 * Pairs each subcommand word with a function shaped like main, so the program can look the word up
 * in one table and return that function's result as its exit status.
 */
#pragma once

#include <vector>

namespace qm {

struct AdminCommand {
    const char *name;
    int (*run)(int argc, char **argv); // argv[0] is the command's own name
};

// A command missing from this list is reported as unknown.
const std::vector<AdminCommand> &adminCommands();

int runInitCommand(int argc, char **argv);
int runPinyinCommand(int argc, char **argv);
int runPrintPdfCommand(int argc, char **argv);
int runRekeyCommand(int argc, char **argv);
int runMigrateCommand(int argc, char **argv);
int runImportCommand(int argc, char **argv);
int runExportRecordsCommand(int argc, char **argv);
int runBackupCommand(int argc, char **argv);
int runRestoreCommand(int argc, char **argv);
int runCheckCommand(int argc, char **argv);
int runCompactCommand(int argc, char **argv);

} // namespace qm
