#include "companion/admin_commands.h"

#include <cstdio>
#include <cstring>

namespace qm {

const std::vector<AdminCommand> &adminCommands() {
    static const std::vector<AdminCommand> commands = {
        {"init", runInitCommand, "init [--demo] [--clinic NAME]",
         "  建立程序目录：data.mdb（新的随机密钥记在 quenmori.ini 中）、打印模板\n"
         "  Report/xycf.rmf、导入模板和 databackup/。管理员（用户 001，名为 admin）的\n"
         "  密码在终端输入，或由 QUENMORI_ADMIN_PASSWORD 给出。--clinic 指定诊所名称；\n"
         "  --demo 加入示例药品、验方和常用语。已有的 data.mdb 决不会被替换。\n"},
        {"server", runServerCommand,
         "server init [--owner NAME] [--clinic NAME] [--demo]\n"
         "server connect HOST [--port N] [--dbname NAME] [--user NAME] [--owner NAME] [--sslrootcert FILE]\n"
         "server upgrade [--owner NAME]\n"
         "server certificate NAME-OR-ADDRESS... [--out DIR]\n"
         "server push [FILE.mdb] [--owner NAME] [--key-file KEYFILE]\n"
         "server pull OUT.mdb",
         "  用于各台电脑共用一个数据库服务器的诊所（quenmori.ini 中 [database]\n"
         "  engine=postgresql）。“server init”在空数据库中建立数据表和用户 001（密码\n"
         "  在终端输入，或由 QUENMORI_ADMIN_PASSWORD 给出），并让程序的角色（ini 中的\n"
         "  user）读写记录但不能改动数据表。“server upgrade”把数据表升级到本版本。\n"
         "  “server push”把 FILE.mdb（默认为本目录的 data.mdb）的每一行复制到还没有\n"
         "  本系统数据表的数据库中，要么全部复制，要么一行也不复制，并核对行数和费用合计。\n"
         "  init、upgrade 和 push 以数据库结构的所有者身份连接：--owner，否则为 ini 中的\n"
         "  owner；其密码来自 QUENMORI_SERVER_OWNER_PASSWORD 或服务器的密码文件。\n"
         "  “server pull”把服务器上的记录写入新的加密文件 OUT.mdb，新密钥在\n"
         "  OUT.mdb.key 中。这些命令都不覆盖任何东西。\n"
         "  “server connect” 把服务器的地址、数据库、程序角色及其密码（QUENMORI_SERVER_PASSWORD，\n"
         "  或在终端输入）写入 quenmori.ini 的 [server] 一节并试着连接；文件的密钥仍在 [database]。\n"
         "  “server certificate” 生成本诊所的证书颁发机构（server-ca.crt，复制到每台电脑的程序\n"
         "  文件夹）和服务器的证书（server.crt、server.key），并说明每个文件放在哪里。\n"},
        {"where", runWhereCommand, "where",
         "  显示程序目录：设有 QUENMORI_HOME 时为它，否则程序自己的目录中有 data.mdb\n"
         "  时为该目录，否则 share 记下的文件夹中有时为该文件夹，再否则为\n"
         "  ~/.local/share/Quenmori。\n"},
        {"share", runShareCommand, "share --group GROUP [--folder DIR]",
         "  让 GROUP 组的每个账户都能使用诊所的文件夹（程序目录，或 DIR）：该文件夹及其\n"
         "  下的文件夹（包括 databackup/）归这个组并设置 set-group-id 位（2770），其中的\n"
         "  文件为 0660，并把文件夹记在 /etc/quenmori/folder（QUENMORI_FOLDER_RECORD）中，\n"
         "  各账户的处方台由此找到它。记录需要 root 权限（sudo）。\n"},
        {"pinyin", runPinyinCommand, "pinyin [--full] [--gbk] < lines",
         "  写出每一行的拼音首字母，加 --full 时写出全拼；输入为 UTF-8，\n"
         "  加 --gbk 时按原样读入 GBK 字节。\n"},
        {"print-pdf", runPrintPdfCommand,
         "print-pdf TEMPLATE OUT.pdf [--offset X,Y] [--scale S] [name=value ...]",
         "  用给出的值填入模板中的 {名称} 占位符，把各页写入 OUT.pdf。值按原样使用；\n"
         "  需要换行时用 shell 写，例如 cf=$'第 1 行\\n第 2 行'。--offset 把打印内容向右\n"
         "  移 X 毫米、向下移 Y 毫米（-30 到 30，以 0.5 毫米为单位；-2 为向上），--scale\n"
         "  把它缩放为 S%（90 到 110），与一台电脑的打印校正相同。\n"},
        {"rekey", runRekeyCommand, "rekey",
         "  给 data.mdb 和 databackup/ 中的每个备份换一个新的随机密钥，并以原始密钥\n"
         "  （x'...'）写入 quenmori.ini，打开文件时不必再从口令推导密钥。先检查数据库和\n"
         "  每个要改写的备份（空间、权限、损坏），有一个不行就什么也不改。请先关闭每台\n"
         "  使用这个文件的电脑上的程序。\n"},
        {"migrate", runMigrateCommand, "migrate OLD.mdb",
         "  在程序目录中建立 data.mdb，其中有旧程序的 Access（Jet 4）数据库 OLD.mdb 的\n"
         "  全部记录；OLD.mdb 只读不改。已有的 data.mdb 决不会被替换。每位用户用原来的\n"
         "  密码登录。\n"},
        {"import", runImportCommand,
         "import drugs|prescriptions FILE [--dry-run] [--all]\n"
         "import templates [DIR]",
         "  把 .xls 或 .xlsx 工作簿中 Sheet1 的各行追加到药品表或处方表，要么全部导入，\n"
         "  要么一行也不导入；与已存记录重复的行会跳过，加 --all 时不跳过；--dry-run\n"
         "  只计数。“import templates”写出模板工作簿（默认写入程序目录的 药品导入模板/）。\n"},
        {"export-records", runExportRecordsCommand,
         "export-records OUT.xlsx [--from YYYY-MM-DD --to YYYY-MM-DD]",
         "  把全部处方，或 --from 到 --to（含这两天）之间的处方，按处方查询导出的样式\n"
         "  写入 OUT.xlsx，然后显示记录数和费用合计。\n"},
        {"takings", runTakingsCommand,
         "takings --by day|month|doctor|machine [--from YYYY-MM-DD --to YYYY-MM-DD] [--xlsx OUT]",
         "  显示全部处方或 --from 到 --to 之间处方的业务统计，每组一行：日期\n"
         "  （YYYY-MM-DD）、月份（YYYY-MM）、医生或机号，处方张数和以元计的费用合计，\n"
         "  以制表符分隔；(none) 表示没有该项的记录，最后一行“合计”为总计。加 --xlsx 时\n"
         "  同时按业务统计窗口导出的样式把表写入 OUT。\n"},
        {"cautions", runCautionsCommand,
         "cautions check FILE.tsv [--defaults]\ncautions review --from YYYY-MM-DD --to YYYY-MM-DD [--xlsx "
         "OUT]",
         "  check：FILE.tsv 的每一行为 id、处方（换行写作 \\n）、既往史、性别、年龄和诊断，\n"
         "  以制表符分隔；按数据库的规则和药品表（--defaults：只按随附的规则，不用数据库）\n"
         "  每发现一处提醒写一行：id、种类（十八反 十九畏 妊娠禁忌 妊娠提醒 过敏 自定义）、\n"
         "  药品甲、药品乙，以制表符分隔。无论有没有发现都以 0 退出。\n"
         "  review：--from 到 --to 之间违反规则的已存处方，每处提醒一行：序号、日期、姓名、\n"
         "  种类、药品甲、药品乙；加 --xlsx 时同时写入 OUT。\n"},
        {"backup", runBackupCommand,
         "backup [DIR] [--with-archive]\nbackup [DIR] [--owner NAME] [--with-archive]",
         "  把 data.mdb 的一份经过检查的副本写为 DIR/datafileYYYY-M-D.bak（DIR 默认为\n"
         "  程序目录的 databackup/）。同一天的第二次备份替换第一次的；失败的备份不留\n"
         "  文件；DIR 的上一级文件夹不存在（U 盘没有插上）时拒绝。数据库在服务器上时，\n"
         "  由数据库结构的所有者（可以建立数据库）用 pg_dump 导出为\n"
         "  DIR/datafileYYYY-M-D.dump，载入一个临时数据库核对后再删除该临时数据库；\n"
         "  所有者的密码来自 QUENMORI_SERVER_OWNER_PASSWORD。--with-archive 随后把打印\n"
         "  存档的 PDF（打印存档/）复制到 DIR/打印存档，只复制新增的。\n"},
        {"restore", runRestoreCommand, "restore FILE [--key-file KEYFILE]\nrestore FILE.dump [--owner NAME]",
         "  检查 FILE，然后用它替换 data.mdb；被替换的数据库保留在 databackup/ 中。\n"
         "  开着这个文件的程序在此期间稍等，之后看到恢复后的内容。KEYFILE 中是做 FILE\n"
         "  时所用的密钥（单独写在第一行），或者是当时记有它的 quenmori.ini（换密钥之前\n"
         "  的备份，或别的电脑上的备份）；恢复后的数据库使用本目录的密钥。数据库在服务器\n"
         "  上时，把导出文件载入一个新数据库并检查；然后在没有其他连接时让新数据库使用\n"
         "  诊所的数据库名称，被替换的保留为 NAME_replaced_TIME。\n"},
        {"schedule-backup", runScheduleBackupCommand,
         "schedule-backup on [--at HH:MM] [--to DIR]\nschedule-backup off\nschedule-backup status",
         "  每晚备份：on 在系统的计划任务里登记每天 HH:MM（默认 21:30）运行\n"
         "  quenmori-admin backup [DIR]，电脑在那时关着的话下次开机后补做；Windows 上是\n"
         "  任务计划程序里的“Quenmori 每晚备份”，Linux 上是软件包的 quenmori-backup.timer。\n"
         "  off 取消登记（备份文件保留）；status 显示下次运行的时间和上次的结果。\n"},
        {"check", runCheckCommand, "check",
         "  检查 data.mdb 的完整性并统计各表的行数；在服务器上时，检查每个表都在，\n"
         "  并统计其行数。\n"},
        {"compact", runCompactCommand, "compact [--renumber]\ncompact [--renumber] [--owner NAME]",
         "  压缩 data.mdb；加 --renumber 时先把序号重排为 1...n。开着这个文件的程序在此\n"
         "  期间稍等。在服务器上时，由数据库结构的所有者执行 VACUUM ANALYZE（在重新编号\n"
         "  之后）。\n"},
        {"audit", runAuditCommand,
         "audit [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--user U] [--action A] [--patient NAME]\n"
         "audit prune --before YYYY-MM-DD [--owner NAME]",
         "  显示操作日志，最新的在前，每条一行：时间、用户编号、用户名、机号、电脑、操作、\n"
         "  表、序号和摘要，以制表符分隔；最后一行为条数。--user 为用户编号或用户名，\n"
         "  --action 为窗口列出的一种操作（保存处方、删除……），--patient 为在摘要中查找的\n"
         "  姓名。prune 删除该日之前的记录并记下这次删除；在服务器上只有数据库结构的所有者\n"
         "  可以这样做。\n"},
    };
    return commands;
}

namespace {

void printHelp(const AdminCommand &command, std::FILE *out) {
    const char *line = command.synopsis;
    const char *prefix = "用法：";
    while (*line) {
        const char *end = std::strchr(line, '\n');
        const int length = end ? int(end - line) : int(std::strlen(line));
        std::fprintf(out, "%squenmori-admin %.*s\n", prefix, length, line);
        prefix = "      "; // as wide as the prefix on a terminal
        line += length + (end ? 1 : 0);
    }
    std::fputs(command.description, out);
}

} // namespace

void printCommandHelp(const AdminCommand &command) {
    printHelp(command, stdout);
}

int usageError(const char *name) {
    for (const auto &entry : adminCommands()) {
        if (!std::strcmp(entry.name, name))
            printHelp(entry, stderr);
    }
    return 2;
}

} // namespace qm
