/*
 * Exports the drugs with the given keys to a workbook, reading each through the table's
 * select-by-key statement. One table of columns supplies both the fields read and the titles
 * shown.
 */
#include "tables/drug_export.h"

#include "platform/db/database.h"
#include "store/table_layout.h"

namespace qm {

namespace {

struct DrugColumn {
    const char *field;
    const char *title;
    int pixels;
};

// As the drug editor's list shows them.
const DrugColumn kColumns[] = {{"编码", "药品编码", 62}, {"名称", "药品名称", 94}, {"单位", "单位", 32},
                               {"规格", "规格", 77},     {"用法", "用法", 94},     {"拼音", "拼音", 74}};

} // namespace

QList<GridExportColumn> drugExportColumns() {
    QList<GridExportColumn> list;
    for (const DrugColumn &c : kColumns)
        list.append({QString::fromUtf8(c.title), c.pixels, true});
    return list;
}

int exportDrugs(ExportGrid &grid, Database &db, std::vector<qint64> ids) {
    // Built in the order of kColumns, as drugExportColumns() is, so each value falls under its own
    // title.
    QStringList fields;
    for (const DrugColumn &c : kColumns)
        fields << QString::fromUtf8(c.field);
    KeyedExportRows rows(db, drugTable().selectByKeySql(), fields, std::move(ids));
    grid.fileStem = kDrugFileStem;
    return grid.exportGrid(rows, drugExportColumns());
}

} // namespace qm
