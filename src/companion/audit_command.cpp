// quenmori-admin audit [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--user U] [--action A] [--patient NAME]
// quenmori-admin audit prune --before YYYY-MM-DD [--owner NAME]
// Prints the log of changes as the window 操作日志 lists it, newest first,
// and lets the schema's owner remove old entries.
#include "companion/admin_commands.h"
#include "companion/console_services.h"

#include "app/key_setting.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "store/audit_log.h"
#include "store/schema_upgrades.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace qm {

namespace {

// One line an entry: tabs and line breaks inside a field become blanks.
QString field(QString text) {
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

void say(const QString &line, FILE *to = stdout) {
    std::fprintf(to, "%s\n", line.toLocal8Bit().constData());
}

int failure(const QString &text) {
    say(QStringLiteral("quenmori-admin: ") + text, stderr);
    return 1;
}

bool validDay(const char *text) {
    return commandLineDay(text).isValid();
}

int listEntries(int argc, char **argv) {
    AuditFilter filter;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return usageError("audit");
        const char *option = argv[i];
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (!std::strcmp(option, "--from") && validDay(argv[i + 1]))
            filter.from = value;
        else if (!std::strcmp(option, "--to") && validDay(argv[i + 1]))
            filter.to = value;
        else if (!std::strcmp(option, "--user"))
            filter.user = value;
        else if (!std::strcmp(option, "--action"))
            filter.action = value;
        else if (!std::strcmp(option, "--patient"))
            filter.patient = value;
        else
            return usageError("audit");
    }
    if (!filter.from.isEmpty() && !filter.to.isEmpty() && filter.from > filter.to)
        return failure(QStringLiteral("起始日期 --from 晚于截止日期 --to，没有可列出的日志。"));
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    if (!holdsDatabase(folder))
        return 1;
    try {
        const std::unique_ptr<Database> db = connectConfiguredDatabase(folder);
        requireCurrentSchema(*db);
        const qint64 count = forEachAuditEntry(*db, filter, [](const AuditEntry &e) {
            const QString fields[] = {e.time,   e.userNumber, e.userName, e.machine, e.host,
                                      e.action, e.table,      e.key,      e.summary};
            QStringList line;
            for (const QString &f : fields)
                line << field(f);
            say(line.join(u'\t'));
        });
        say(QStringLiteral("共 %1 条").arg(count));
        return 0;
    } catch (const DbError &e) {
        return failure(e.message());
    }
}

int prune(int argc, char **argv) {
    QString before, owner;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return usageError("audit");
        if (!std::strcmp(argv[i], "--before") && validDay(argv[i + 1]))
            before = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--owner"))
            owner = QString::fromLocal8Bit(argv[i + 1]);
        else
            return usageError("audit");
    }
    if (before.isEmpty())
        return usageError("audit");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    if (!holdsDatabase(folder))
        return 1;
    try {
        std::unique_ptr<Database> db;
        if (readEngineSetting(folder).server) {
            // The program's role may not remove entries: the owner does.
            QString programRole;
            const std::optional<ServerTarget> target = serverOwnerTarget(folder, owner, &programRole);
            if (!target)
                return 1;
            db = std::make_unique<Database>(*target);
        } else {
            if (!owner.isEmpty())
                return usageError("audit");
            db = connectConfiguredDatabase(folder);
        }
        db->open();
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

} // namespace

int runAuditCommand(int argc, char **argv) {
    int appArgc = 1;
    char *appArgv[] = {argv[0], nullptr};
    QCoreApplication app(appArgc, appArgv);
    if (argc >= 2 && !std::strcmp(argv[1], "prune"))
        return prune(argc - 1, argv + 1);
    return listEntries(argc, argv);
}

} // namespace qm
