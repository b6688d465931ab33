// quenmori-admin import drugs|prescriptions FILE [--dry-run] [--all]: the
// window's import without a window, for clinics that merge every month by
// script. quenmori-admin import templates [DIR] writes the template workbooks.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/database_key.h"
#include "maintenance/import_templates.h"
#include "maintenance/workbook_import.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "store/schema.h"

#include <cstdio>

namespace qm {

namespace {

// Handles both forms of the command. The templates form touches no database and returns before a
// connection is made; the two row imports share the rest and differ only in their mode.
int runImportCommand(const CommandCall &call) {
    if (call.word() == QLatin1String("templates")) {
        const QString dir = call.arguments().isEmpty() ? ProgramFolder::fromEnvironment().importTemplateDir()
                                                       : call.argument(0);
        const QString error = writeImportTemplates(dir);
        if (!error.isEmpty())
            return failWith(error);
        std::printf("模板已写入 %s\n", qPrintable(dir));
        return 0;
    }
    // Templates has already returned and the forms admit no other word, so whatever is not drugs
    // is prescriptions.
    const ImportMode mode =
        call.word() == QLatin1String("drugs") ? ImportMode::Drugs : ImportMode::Prescriptions;
    const QString path = call.argument(0);
    const bool dryRun = call.isSet("dry-run");
    const bool all = call.isSet("all");

    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    try {
        const std::unique_ptr<Database> connection = connectConfiguredDatabase(folder);
        Database &db = *connection;
        WorkbookImport import(db, mode);
        ImportCounts c;
        if (dryRun) {
            // A dry run only demands a current schema, where the real import below upgrades it,
            // because previewing must not change the file.
            requireCurrentSchema(db);
            c = import.preview(path);
            if (all)
                c.skipped = 0;
            // The preview is not told of --all, so its skip count is dropped first when that is
            // set. With 100 rows read and 8 skipped this gives 92, or 100 with --all.
            c.imported = c.read - c.skipped;
        } else {
            // An older file is upgraded and gets the indexes the look-ups
            // use; a dry run leaves the file as it is.
            checkBeforeWriting(db);
            // Upgrading already writes, so it has to follow the check above: a read-only or
            // damaged file is refused while still untouched.
            upgradeSchema(db);
            ensureIndexes(db);
            c = import.run(path, !all);
        }
        std::printf("读取 %lld 行\n%s %lld 行\n跳过 %lld 行\n", static_cast<long long>(c.read),
                    dryRun ? "可导入" : "导入", static_cast<long long>(c.imported),
                    static_cast<long long>(c.skipped));
        return 0;
    } catch (const DbError &e) {
        return failWith(QStringLiteral("没有导入任何行：") + explainedInFolder(e));
    } catch (...) {
        // Catches whatever is not a DbError, of any type. The exception is only current inside
        // this handler, so its reason must be worked out here.
        return failWith(QStringLiteral("没有导入任何行：") + importFailureReason(std::current_exception()));
    }
}

} // namespace

// Built on the first call and kept until the program ends, which matters because a CommandCall
// holds a reference to it. Names stand without dashes, spelled just as runImportCommand asks for
// them.
const AdminCommand &importCommand() {
    static const AdminCommand command{
        "import",
        {
            {{word("drugs|prescriptions"), argument("FILE"), flag("dry-run"), flag("all")}},
            {{word("templates"), optionalArgument("DIR")}},
        },
        "  把 .xls 或 .xlsx 工作簿中 Sheet1 的各行追加到药品表或处方表，要么全部导入，\n"
        "  要么一行也不导入；与已存记录重复的行会跳过，加 --all 时不跳过；--dry-run\n"
        "  只计数。“import templates”写出模板工作簿（默认写入程序目录的 药品导入模板/）。\n",
        runImportCommand};
    return command;
}

} // namespace qm
