// quenmori-admin: the command-line companion for installers and scripts.
#include "admin_commands.h"

#include "platform/core_dumps.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Goes to the error stream even for --help, so a script capturing standard output gets none of
// this text.
void usage() {
    std::fputs("usage: quenmori-admin <command> [options]\n"
               "commands:\n"
               "  init [--demo]        set up the program folder: data.mdb, its key, Report/, databackup/\n"
               "  pinyin [--full] [--gbk]   write the pinyin of each input line\n"
               "  print-pdf ...        print a report template with variables to a PDF\n"
               "  rekey                give the database and its backups a new random key\n"
               "  migrate OLD.mdb      create data.mdb from the old program's Access database\n"
               "  import drugs|prescriptions FILE [--dry-run] [--all]   append rows from a workbook\n"
               "  import templates [DIR]   write the import template workbooks\n"
               "  export-records OUT.xlsx [--from YYYY-MM-DD --to YYYY-MM-DD]   write the records to a workbook\n"
               "  backup [DIR]         write a checked backup of data.mdb (to databackup by default)\n"
               "  restore FILE [--key-file KEYFILE]   put a backup in place of data.mdb, keeping the old one\n"
               "  check                check data.mdb and count its rows\n"
               "  compact [--renumber] compact data.mdb, renumbering the keys first if asked\n",
               stderr);
}

} // namespace

int main(int argc, char **argv) {
    // Memory holds the database key: a crash must not leave it in a core file.
    qm::forbidCoreDumps();
    // argc is tested first, so argv[1] is read only when it exists.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage();
        // A missing command is a usage mistake and gives 2; asking for help succeeds with 0.
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    // The name must match exactly, case included. The command then sees the arguments shifted by
    // one: "quenmori-admin backup /mnt/x" arrives with argc 2, argv[0] "backup" and argv[1]
    // "/mnt/x".
    for (const auto &entry : qm::adminCommands()) {
        if (command == entry.name)
            return entry.run(argc - 1, argv + 1);
    }
    // Ends with 2 as a missing command does, which scripts can tell from the 1 of a command whose
    // work failed.
    std::fprintf(stderr, "quenmori-admin: unknown command '%s'\n", argv[1]);
    usage();
    return 2;
}
