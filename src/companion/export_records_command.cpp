// quenmori-admin export-records OUT.xlsx [--from YYYY-MM-DD --to YYYY-MM-DD]
// Writes the prescriptions (all, or those of a date range) to a workbook laid
// out as the records browser exports it, and prints their count and total.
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
#include "records/record_export.h"
#include "records/record_list.h"
#include "store/schema_upgrades.h"
#include "store/source_lists_sql.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

#include <cstdio>

namespace qm {

namespace {

int runExportRecordsCommand(const CommandCall &call) {
    const QDate from = commandLineDay(call.value("from"));
    const QDate to = commandLineDay(call.value("to"));
    if (call.isSet("from") && (!from.isValid() || !to.isValid()))
        return call.usageError();
    int appArgc = 1;
    char *appArgv[] = {call.name(), nullptr};
    QCoreApplication app(appArgc, appArgv);

    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    if (!holdsDatabase(folder))
        return 1;
    ConsolePrompter prompter;
    SystemClock clock;
    try {
        const std::unique_ptr<Database> connection = connectConfiguredDatabase(folder);
        Database &db = *connection;
        // An export only reads: a file it cannot read as it stands is left alone.
        requireCurrentSchema(db);
        // A range is picked by the database's date index, without reading
        // every row's search texts into memory.
        PrescriptionIndex index(prescriptionListSql());
        const RecordListing listing =
            from.isValid() ? storedListingByDates(db, from, to) : RecordList(db, index).all();
        if (listing.count() == 0) {
            std::printf("处方记录：0 条\n业务金额：%s\n",
                        formatMoney(listing.amount).toLocal8Bit().constData());
            std::fputs("quenmori-admin: 没有处方记录，没有写出工作簿\n", stderr);
            return 0;
        }
        ExportGrid grid({&prompter, nullptr, &clock, QString(), nullptr});
        grid.useListSettings();
        grid.fileName = call.argument(0);
        const int written = exportRecords(grid, db, listing.ids);
        // The figures only once the workbook is in place; a failure has said
        // its path and reason on the error stream.
        if (grid.writtenFile().isEmpty())
            return 1;
        std::printf("处方记录：%lld 条\n业务金额：%s\n", static_cast<long long>(written),
                    formatMoney(listing.amount).toLocal8Bit().constData());
        if (grid.goneCount() > 0)
            std::printf("已删除：%lld 条（列出之后被删除，没有写出）\n",
                        static_cast<long long>(grid.goneCount()));
        return 0;
    } catch (const DbError &e) {
        return failWith(e);
    }
}

} // namespace

const AdminCommand &exportRecordsCommand() {
    static const AdminCommand command{
        "export-records",
        {
            {{argument("OUT.xlsx"), optionPair("from", "YYYY-MM-DD", "to", "YYYY-MM-DD")}},
        },
        "  把全部处方，或 --from 到 --to（含这两天）之间的处方，按处方查询导出的样式\n"
        "  写入 OUT.xlsx，然后显示记录数和费用合计。\n",
        runExportRecordsCommand};
    return command;
}

} // namespace qm
