// quenmori-admin import drugs|prescriptions FILE [--dry-run] [--all]: the
// window's import without a window, for clinics that merge every month by
// script. quenmori-admin import templates [DIR] writes the template workbooks.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/key_setting.h"
#include "maintenance/import_templates.h"
#include "maintenance/workbook_import.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "store/schema.h"

#include <cstdio>
#include <cstring>

namespace qm {

int runImportCommand(int argc, char **argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "templates") && argc <= 3) {
        const QString dir = argc == 3 ? QString::fromLocal8Bit(argv[2])
                                      : ProgramFolder::fromEnvironment().importTemplateDir();
        const QString error = writeImportTemplates(dir);
        if (!error.isEmpty())
            return failWith(error);
        std::printf("模板已写入 %s\n", qPrintable(dir));
        return 0;
    }
    if (argc < 3)
        return usageError("import");
    ImportMode mode;
    if (!std::strcmp(argv[1], "drugs"))
        mode = ImportMode::Drugs;
    else if (!std::strcmp(argv[1], "prescriptions"))
        mode = ImportMode::Prescriptions;
    else
        return usageError("import");
    const QString path = QString::fromLocal8Bit(argv[2]);
    bool dryRun = false;
    bool all = false;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dry-run"))
            dryRun = true;
        else if (!std::strcmp(argv[i], "--all"))
            all = true;
        else
            return usageError("import");
    }

    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    try {
        const std::unique_ptr<Database> connection = connectConfiguredDatabase(folder);
        Database &db = *connection;
        WorkbookImport import(db, mode);
        ImportCounts c;
        if (dryRun) {
            requireCurrentSchema(db);
            c = import.preview(path);
            if (all)
                c.skipped = 0;
            c.imported = c.read - c.skipped;
        } else {
            // An older file is upgraded and gets the indexes the look-ups
            // use; a dry run leaves the file as it is.
            checkBeforeWriting(db);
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
        return failWith(QStringLiteral("没有导入任何行：") + importFailureReason(std::current_exception()));
    }
}

} // namespace qm
