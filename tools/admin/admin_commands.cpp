/*
 * Holds the table of quenmori-admin's commands and prints help from it. Each row ties the word
 * typed by the user to the function that runs it, a synopsis and a description, so running and
 * explaining a command draw on the same entry. Callers get the table from adminCommands(), pick a
 * row and either call its function or hand the row to printCommandHelp. When arguments are wrong,
 * usageError finds the row by name, prints the same help to stderr and gives back the exit status.
 * The table is constant once built, so there is no other state and no order of calls to keep.
 */
#include "admin_commands.h"

#include <cstdio>
#include <cstring>

namespace qm {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference, or a pointer to a row, for as long as they run. A new command needs a row here with
// its four values in this order: name, function, synopsis, description.
const std::vector<AdminCommand> &adminCommands() {
    // The two texts follow different rules. A synopsis holds one form of the command per line,
    // without the program's name and without a newline at the end, because printHelp adds both. A
    // description is printed as it stands, so each of its lines brings its own two-space indent
    // and its own newline. A backslash the user should see is doubled, as in the line break
    // example of print-pdf. Commands with several forms, such as server or audit, have a single
    // row: the word after the name is left to the row's function.
    static const std::vector<AdminCommand> commands = {
        {"init", runInitCommand, "init [--demo] [--clinic NAME]",
         "  Sets up the program folder: data.mdb with a fresh random key kept in\n"
         "  quenmori.ini, the print template Report/xycf.rmf, the import templates\n"
         "  and databackup/. The administrator (user 001, named admin) gets the\n"
         "  password typed on the terminal or given in QUENMORI_ADMIN_PASSWORD.\n"
         "  --clinic names the clinic; --demo adds sample drugs, formulas and phrases.\n"
         "  An existing data.mdb is never replaced.\n"},
        {"server", runServerCommand,
         "server init [--owner NAME] [--clinic NAME] [--demo]\n"
         "server connect HOST [--port N] [--dbname NAME] [--user NAME] [--owner NAME] [--sslrootcert FILE]\n"
         "server upgrade [--owner NAME]\n"
         "server certificate NAME-OR-ADDRESS... [--out DIR]\n"
         "server push [FILE.mdb] [--owner NAME] [--key-file KEYFILE]\n"
         "server pull OUT.mdb",
         "  For a clinic whose computers share one database server ([database]\n"
         "  engine=postgresql in quenmori.ini). 'server init' creates the tables and\n"
         "  user 001 (password typed, or QUENMORI_ADMIN_PASSWORD) in the empty\n"
         "  database, and lets the program's role (the ini's user) read and write\n"
         "  rows but not change tables. 'server upgrade' brings the tables up to\n"
         "  this version. 'server push' copies every row of FILE.mdb (default: the\n"
         "  folder's data.mdb) onto a database without our tables, all or nothing,\n"
         "  comparing counts and fee sums. init, upgrade and push connect as the\n"
         "  owner of the schema: --owner, else the ini's owner entry; its password\n"
         "  from QUENMORI_SERVER_OWNER_PASSWORD or the server's password file.\n"
         "  'server pull' writes the server's rows into a new encrypted OUT.mdb\n"
         "  with a fresh key in OUT.mdb.key. None of them overwrites anything.\n"
         "  'server connect' 把服务器的地址、数据库、程序角色及其密码（QUENMORI_SERVER_PASSWORD，\n"
         "  或在终端输入）写入 quenmori.ini 的 [server] 一节并试着连接；文件的密钥仍在 [database]。\n"
         "  'server certificate' 生成本诊所的证书颁发机构（server-ca.crt，复制到每台电脑的程序\n"
         "  文件夹）和服务器的证书（server.crt、server.key），并说明每个文件放在哪里。\n"},
        {"where", runWhereCommand, "where",
         "  Prints the program folder: QUENMORI_HOME when set, else the program's own\n"
         "  folder when it holds data.mdb, else the folder 'share' recorded when it\n"
         "  holds one, else ~/.local/share/Quenmori.\n"},
        {"share", runShareCommand, "share --group GROUP [--folder DIR]",
         "  Lets every account of GROUP use the clinic's folder (the program folder,\n"
         "  or DIR): the folder and its own folders (databackup/ among them) become\n"
         "  the group's with the set-group-id bit (2770), its files 0660, and the\n"
         "  folder is recorded in /etc/quenmori/folder (QUENMORI_FOLDER_RECORD), so\n"
         "  each account's desk finds it. Recording it needs root (sudo).\n"},
        {"pinyin", runPinyinCommand, "pinyin [--full] [--gbk] < lines",
         "  Writes the initials of each line, or its full pinyin with --full;\n"
         "  input is UTF-8, or GBK bytes as they are with --gbk.\n"},
        {"print-pdf", runPrintPdfCommand,
         "print-pdf TEMPLATE OUT.pdf [--offset X,Y] [--scale S] [name=value ...]",
         "  Fills the template's {name} placeholders with the values given and writes\n"
         "  the pages to OUT.pdf. Values are taken as they stand; use the shell to put\n"
         "  line breaks in them, e.g. cf=$'line 1\\nline 2'. --offset moves the print\n"
         "  X mm right and Y mm down (-30 to 30, in 0.5 mm steps; -2 is up), --scale\n"
         "  scales it to S per cent (90 to 110), as a computer's print settings do.\n"},
        {"rekey", runRekeyCommand, "rekey",
         "  Gives data.mdb and every backup in databackup/ a new random key and writes\n"
         "  it to quenmori.ini as a raw key (x'...'), which opens the file without the\n"
         "  key derivation a password costs. Close the program on every computer that\n"
         "  uses the file first.\n"},
        {"migrate", runMigrateCommand, "migrate OLD.mdb",
         "  Creates data.mdb in the program folder holding every row of the old\n"
         "  program's Access (Jet 4) database OLD.mdb, which is only read. An existing\n"
         "  data.mdb is never replaced. Users log in with the passwords they had.\n"},
        {"import", runImportCommand,
         "import drugs|prescriptions FILE [--dry-run] [--all]\n"
         "import templates [DIR]",
         "  Appends the rows of Sheet1 of an .xls or .xlsx workbook to the drug or\n"
         "  prescription table, all rows or none; rows that repeat a stored row are\n"
         "  skipped unless --all is given; --dry-run only counts. 'import templates'\n"
         "  writes the template workbooks (into the program folder's 药品导入模板/).\n"},
        {"export-records", runExportRecordsCommand,
         "export-records OUT.xlsx [--from YYYY-MM-DD --to YYYY-MM-DD]",
         "  Writes every prescription, or those dated from --from to --to (both days\n"
         "  included), to OUT.xlsx as the records browser exports them, then prints\n"
         "  the number of records and the sum of their fees.\n"},
        {"takings", runTakingsCommand,
         "takings --by day|month|doctor|machine [--from YYYY-MM-DD --to YYYY-MM-DD] [--xlsx OUT]",
         "  Prints the takings of every prescription, or of those dated from --from\n"
         "  to --to, one line a group: the day (YYYY-MM-DD), month (YYYY-MM), doctor\n"
         "  or machine number, the number of prescriptions and the sum of their fees\n"
         "  in yuan, separated by tabs; (none) stands for rows without one, and a\n"
         "  last line 合计 gives the totals. With --xlsx the table is also written to\n"
         "  OUT as the takings window exports it.\n"},
        {"cautions", runCautionsCommand,
         "cautions check FILE.tsv [--defaults]\ncautions review --from YYYY-MM-DD --to YYYY-MM-DD [--xlsx "
         "OUT]",
         "  check: each line of FILE.tsv is id, 处方 (\\n for a line break), 既往史,\n"
         "  性别, 年龄 and 诊断, separated by tabs; prints one line a caution found:\n"
         "  id, kind (十八反 十九畏 妊娠禁忌 妊娠提醒 过敏 自定义), drug A, drug B, by tabs,\n"
         "  against the database's rules and drug table (--defaults: the shipped\n"
         "  rules alone, no database). Exit 0 whether or not anything was found.\n"
         "  review: the stored prescriptions dated from --from to --to that break a\n"
         "  rule, one line a caution: 序号, 日期, 姓名, kind, drug A, drug B; --xlsx\n"
         "  also writes them to OUT.\n"},
        {"backup", runBackupCommand,
         "backup [DIR] [--with-archive]\nbackup [DIR] [--owner NAME] [--with-archive]",
         "  Writes a checked copy of data.mdb as DIR/datafileYYYY-M-D.bak (DIR: the\n"
         "  program folder's databackup/). A second backup the same day replaces the\n"
         "  first; a failed one leaves no file. For a database on a server, the\n"
         "  schema's owner (who may create databases) dumps it with pg_dump as\n"
         "  DIR/datafileYYYY-M-D.dump, checked by loading it into a scratch database\n"
         "  that is dropped again; the owner's password comes from\n"
         "  QUENMORI_SERVER_OWNER_PASSWORD. --with-archive then copies the PDF copies\n"
         "  of printed slips (打印存档/) into DIR/打印存档, adding only new ones.\n"},
        {"restore", runRestoreCommand, "restore FILE [--key-file KEYFILE]\nrestore FILE.dump [--owner NAME]",
         "  Checks FILE, then puts it in place of data.mdb; the replaced database is\n"
         "  kept in databackup/. Programs that have the file open wait meanwhile and\n"
         "  then see the restored content. KEYFILE holds the key FILE was made with,\n"
         "  alone on its first line, or is the quenmori.ini that named it (a backup\n"
         "  from before a change of key, or from another computer); the restored\n"
         "  database takes this folder's key. For a database on a server, the dump is\n"
         "  loaded into a new database and checked; then, while nobody else is\n"
         "  connected, the new database takes the clinic's database name and the\n"
         "  replaced one is kept as NAME_replaced_TIME.\n"},
        {"schedule-backup", runScheduleBackupCommand,
         "schedule-backup on [--at HH:MM] [--to DIR]\nschedule-backup off\nschedule-backup status",
         "  每晚备份：on 在系统的计划任务里登记每天 HH:MM（默认 21:30）运行\n"
         "  quenmori-admin backup [DIR]，电脑在那时关着的话下次开机后补做；Windows 上是\n"
         "  任务计划程序里的“Quenmori 每晚备份”，Linux 上是软件包的 quenmori-backup.timer。\n"
         "  off 取消登记（备份文件保留）；status 显示下次运行的时间和上次的结果。\n"},
        {"check", runCheckCommand, "check",
         "  Checks data.mdb's integrity and counts the rows of its tables; on a server,\n"
         "  that every table is there, and counts their rows.\n"},
        {"compact", runCompactCommand, "compact [--renumber]\ncompact [--renumber] [--owner NAME]",
         "  Compacts data.mdb; with --renumber the keys are numbered 1...n first.\n"
         "  Programs that have the file open wait meanwhile. On a server, the\n"
         "  schema's owner runs VACUUM ANALYZE (after the renumbering).\n"},
        {"audit", runAuditCommand,
         "audit [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--user U] [--action A] [--patient NAME]\n"
         "audit prune --before YYYY-MM-DD [--owner NAME]",
         "  Prints the log of changes (操作日志), newest first, one line an entry:\n"
         "  time, user number, user name, machine number, computer, action, table,\n"
         "  key and summary, separated by tabs; a last line gives the count. --user\n"
         "  takes a user's number or name, --action one of the actions the window\n"
         "  lists (保存处方, 删除 ...), --patient a name looked for in the summaries.\n"
         "  prune removes the entries dated before the day and logs that it did; on a\n"
         "  server only the schema's owner may.\n"},
    };
    return commands;
}

namespace {

// Prints one row's help to the stream given, so that help asked for and help after a mistake look
// the same. The synopsis is walked line by line without being copied or changed, since it is a
// string literal.
void printHelp(const AdminCommand &command, std::FILE *out) {
    const char *line = command.synopsis;
    // Only the first line says "usage: ". The later prefix is seven spaces, just as wide, so the
    // forms of a command stand under each other. For import this gives "usage: quenmori-admin
    // import drugs|prescriptions ..." and below it, indented, "quenmori-admin import templates
    // [DIR]".
    const char *prefix = "usage: ";
    // Ends at the terminating zero. An empty synopsis prints no usage line at all, and a newline
    // at the very end would not add an empty one.
    while (*line) {
        const char *end = std::strchr(line, '\n');
        // The last line has no newline after it, so its length runs to the end of the string. The
        // cast is needed because the precision of %.*s is passed as an int.
        const int length = end ? int(end - line) : int(std::strlen(line));
        // The precision cuts the output at the end of this line; a plain %s would print all the
        // forms that follow as well.
        std::fprintf(out, "%squenmori-admin %.*s\n", prefix, length, line);
        prefix = "       ";
        // Steps over the newline only where there is one. The first form of backup is 29 bytes
        // long, so the pointer moves by 30; "where" has no newline, so it moves by 5 and lands on
        // the terminating zero. Adding 1 there too would carry the loop past the end of the
        // string.
        line += length + (end ? 1 : 0);
    }
    // fputs and not fprintf: a per cent sign in a description is then plain text and not a format.
    // It adds no newline, which is why each description ends with its own.
    std::fputs(command.description, out);
}

} // namespace

// For help the user asked for: it goes to stdout, so it can be piped or paged, and has no exit
// status to give.
void printCommandHelp(const AdminCommand &command) {
    printHelp(command, stdout);
}

// For a command called with wrong arguments. The help goes to stderr, which keeps it out of output
// that is being redirected, for example the tab-separated lines of takings. The result is meant to
// be returned as the exit status, so that a command can end with a single return of this call.
int usageError(const char *name) {
    for (const auto &entry : adminCommands()) {
        // The name must be the command's first word exactly as in the table, with the same case:
        // "server" matches, "server push" does not. The loop does not stop at a match, so names
        // must stay unique or the help of both rows would be printed.
        if (!std::strcmp(entry.name, name))
            printHelp(entry, stderr);
    }
    // Returned whether or not a row matched; for an unknown name nothing is printed and the caller
    // still gets 2. By common custom that status means wrong usage, which a script can tell apart
    // from a command that ran and failed with 1.
    return 2;
}

} // namespace qm
