// quenmori-admin takings --by day|month|doctor|machine
//                        [--from YYYY-MM-DD --to YYYY-MM-DD] [--xlsx OUT]
// Prints the takings window's table, one line a group, and writes it to a
// workbook when asked.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"
#include "companion/console_services.h"

#include "app/database_key.h"
#include "exporting/export_grid.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/services.h"
#include "platform/workbook/workbook_writer.h"
#include "takings/takings.h"
#include "takings/takings_sheet.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace qm {

namespace {

std::optional<TakingsGrouping> grouping(const QString &text) {
    const char *names[] = {"day", "month", "doctor", "machine"};
    for (int i = 0; i < 4; ++i) {
        if (text == QLatin1String(names[i]))
            return TakingsGrouping(i);
    }
    return std::nullopt;
}

// Two decimals without the currency sign or separators, for scripts.
QString plainYuan(Money value) {
    return formatMoney(value).mid(1);
}

// One line a field: tabs and line breaks inside a doctor's name become blanks.
QString field(QString text) {
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

void printLine(const QString &key, const TakingsFigures &f) {
    const QString line = field(key) + u'\t' + QString::number(f.count) + u'\t' + plainYuan(f.sum);
    std::printf("%s\n", line.toLocal8Bit().constData());
}

int runTakingsCommand(const CommandCall &call) {
    const std::optional<TakingsGrouping> by = grouping(call.value("by"));
    const bool hasFrom = call.isSet("from");
    const QDate from = commandLineDay(call.value("from"));
    const QDate to = commandLineDay(call.value("to"));
    const QString workbook = call.value("xlsx");
    if (!by || (hasFrom && (!from.isValid() || !to.isValid())))
        return call.usageError();
    if (hasFrom && from > to) {
        std::fputs("quenmori-admin: --from 的日期在 --to 之后\n", stderr);
        return 2;
    }
    int appArgc = 1;
    char *appArgv[] = {call.name(), nullptr};
    QCoreApplication app(appArgc, appArgv);

    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    if (!holdsDatabase(folder))
        return 1;
    try {
        const std::unique_ptr<Database> connection = connectConfiguredDatabase(folder);
        Database &db = *connection;
        // An index of this run alone: the command reads the rows once.
        PrescriptionIndex index(prescriptionListSql());
        Takings takings(db, index);
        TakingsQuery query;
        query.by = *by;
        if (hasFrom)
            query.span = DaySpan{from, to};
        const TakingsTable table = takings.compute(query);
        for (const TakingsGroup &g : table.groups)
            printLine(g.key ? *g.key : QStringLiteral("(none)"), g.figures);
        printLine(QStringLiteral("合计"), table.total);
        if (workbook.isEmpty())
            return 0;
        ConsolePrompter prompter;
        SystemClock clock;
        ExportGrid grid({&prompter, nullptr, &clock, QString(), nullptr});
        grid.useListSettings();
        grid.fileName = workbook;
        exportTakings(grid, table, takingsTitle(query));
        // A failure has said its path and reason on the error stream.
        return grid.writtenFile().isEmpty() ? 1 : 0;
    } catch (const DbError &e) {
        return failWith(e);
    }
}

} // namespace

const AdminCommand &takingsCommand() {
    static const AdminCommand command{
        "takings",
        {
            {{requiredOption("by", "day|month|doctor|machine"),
              optionPair("from", "YYYY-MM-DD", "to", "YYYY-MM-DD"), option("xlsx", "OUT")}},
        },
        "  显示全部处方或 --from 到 --to 之间处方的业务统计，每组一行：日期\n"
        "  （YYYY-MM-DD）、月份（YYYY-MM）、医生或机号，处方张数和以元计的费用合计，\n"
        "  以制表符分隔；(none) 表示没有该项的记录，最后一行“合计”为总计。加 --xlsx 时\n"
        "  同时按业务统计窗口导出的样式把表写入 OUT。\n",
        runTakingsCommand};
    return command;
}

} // namespace qm
