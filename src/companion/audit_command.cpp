// quenmori-admin audit [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--user U] [--action A] [--patient NAME]
// quenmori-admin audit prune --before YYYY-MM-DD [--owner NAME]
// Prints the log of changes as the window 操作日志 lists it, newest first,
// and lets the schema's owner remove old entries.
#include "companion/admin_commands.h"
#include "companion/console_services.h"

#include "app/database_key.h"
#include "app/ini_file.h"
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"
#include "store/audit_log.h"
#include "store/schema_upgrades.h"

#include <QCoreApplication>

#include <cstdio>

namespace qm {

namespace {

// One line an entry: tabs and line breaks inside a field become blanks.
QString field(QString text) {
    // Replaces character for character in its own copy. A tab left in a summary would shift the
    // columns for whoever splits the line.
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

// Uses the system's local encoding, which need not be UTF-8.
void say(const QString &line, FILE *to = stdout) {
    std::fprintf(to, "%s\n", line.toLocal8Bit().constData());
}

// Returns the exit code along with writing the message, so a caller can end with it in one
// statement. The text goes to the error stream and stays out of the listing.
int failure(const QString &text) {
    say(QStringLiteral("quenmori-admin: ") + text, stderr);
    return 1;
}

// A day option left out, or given as a day.
bool dayOrNone(const CommandCall &call, const char *option) {
    // An option left out passes; one that is given must be read as a day by commandLineDay.
    return !call.isSet(option) || commandLineDay(call.value(option)).isValid();
}

int listEntries(const CommandCall &call) {
    if (!dayOrNone(call, "from") || !dayOrNone(call, "to"))
        return call.usageError();
    AuditFilter filter;
    filter.from = call.value("from");
    filter.to = call.value("to");
    filter.user = call.value("user");
    filter.action = call.value("action");
    filter.patient = call.value("patient");
    // Dates written as YYYY-MM-DD sort as text in the order of the days: 2024-02-10 comes before
    // 2024-10-02. An empty bound leaves that side open and is not compared.
    if (!filter.from.isEmpty() && !filter.to.isEmpty() && filter.from > filter.to)
        return failure(QStringLiteral("起始日期 --from 晚于截止日期 --to，没有可列出的日志。"));
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    if (!holdsDatabase(folder))
        return 1;
    try {
        const std::unique_ptr<Database> db = connectConfiguredDatabase(folder);
        requireCurrentSchema(*db);
        // Each entry is printed as it arrives, so a DbError midway leaves the lines already
        // written and no count line after them.
        const qint64 count = forEachAuditEntry(*db, filter, [](const AuditEntry &e) {
            // This order is the one the command's help promises; change both together.
            const QString fields[] = {e.time,   e.userNumber, e.userName, e.machine, e.host,
                                      e.action, e.table,      e.key,      e.summary};
            QStringList line;
            for (const QString &f : fields)
                line << field(f);
            say(line.join(u'\t'));
        });
        // The count goes to standard output like the entries, so a script reading the listing has
        // to set the last line apart.
        say(QStringLiteral("共 %1 条").arg(count));
        return 0;
    } catch (const DbError &e) {
        return failure(e.message());
    }
}

int prune(const CommandCall &call) {
    if (!commandLineDay(call.value("before")).isValid())
        return call.usageError();
    const QString before = call.value("before");
    const QString owner = call.value("owner");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    if (!holdsDatabase(folder))
        return 1;
    try {
        std::unique_ptr<Database> db;
        // On a server the connection is made as the schema's owner, otherwise through the
        // configured database.
        if (IniFile::of(folder).engine().server) {
            // The program's role may not remove entries: the owner does.
            QString programRole;
            const std::optional<ServerTarget> target = serverOwnerTarget(folder, owner, &programRole);
            // serverOwnerTarget has already said why on the error stream.
            if (!target)
                return 1;
            db = std::make_unique<ServerDatabase>(*target);
        } else {
            // An owner means something only on a server, and the ini has to be read before that is
            // known, so this usage error comes later than the one for the date.
            if (call.isSet("owner"))
                return call.usageError();
            db = connectConfiguredDatabase(folder);
        }
        db->open();
        // The schema is checked before pruneAuditLog so that the removal does not start on tables
        // of another layout.
        requireCurrentSchema(*db);
        const qint64 removed = pruneAuditLog(*db, before);
        say(QStringLiteral("已删除 %1 之前的操作日志 %2 条；这次清理本身已记入日志。")
                .arg(before)
                .arg(removed));
        return 0;
    } catch (const DbError &e) {
        return failure(QStringLiteral("操作日志未作任何改动：") + e.message());
    }
}

int runAuditCommand(const CommandCall &call) {
    // Qt is given the command's name alone, so it does not see the call's own options.
    // QCoreApplication keeps references to both variables, so they are declared before it and live
    // as long.
    int appArgc = 1;
    char *appArgv[] = {call.name(), nullptr};
    QCoreApplication app(appArgc, appArgv);
    // The word is either prune or empty here, because runCommand lets nothing else through for
    // these two forms.
    return call.word() == QLatin1String("prune") ? prune(call) : listEntries(call);
}

} // namespace

// The first form has no word, so a bare audit lists entries; the second is picked when the call
// begins with prune.
const AdminCommand &auditCommand() {
    static const AdminCommand command{
        "audit",
        {
            {{option("from", "YYYY-MM-DD"), option("to", "YYYY-MM-DD"), option("user", "U"),
              option("action", "A"), option("patient", "NAME")}},
            {{word("prune"), requiredOption("before", "YYYY-MM-DD"), option("owner", "NAME")}},
        },
        "  显示操作日志，最新的在前，每条一行：时间、用户编号、用户名、机号、电脑、操作、\n"
        "  表、序号和摘要，以制表符分隔；最后一行为条数。--user 为用户编号或用户名，\n"
        "  --action 为窗口列出的一种操作（保存处方、删除……），--patient 为在摘要中查找的\n"
        "  姓名。prune 删除该日之前的记录并记下这次删除；在服务器上只有数据库结构的所有者\n"
        "  可以这样做。\n",
        runAuditCommand};
    return command;
}

} // namespace qm
