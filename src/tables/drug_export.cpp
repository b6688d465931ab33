#include "tables/drug_export.h"

#include "platform/database.h"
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

DrugExportRows::DrugExportRows(Database &db, std::vector<qint64> ids) : db_(db), ids_(std::move(ids)) {}

void DrugExportRows::fetch(qint64 first, int count, std::vector<QVariantList> &rows) {
    Statement st = db_.prepare(drugTable().selectByKeySql());
    QList<int> positions;
    for (qint64 i = first; i < first + count; ++i) {
        st.reset();
        st.bind(QStringLiteral(":key"), ids_[std::size_t(i)]);
        QVariantList values;
        if (st.next()) {
            if (positions.isEmpty()) {
                for (const DrugColumn &c : kColumns)
                    positions << st.columnIndex(QString::fromUtf8(c.field));
            }
            for (int p : positions)
                values << st.value(p);
        } else {
            for (int k = 0; k < int(std::size(kColumns)); ++k)
                values << QVariant();
        }
        rows.push_back(std::move(values));
    }
}

QList<GridExportColumn> drugExportColumns() {
    QList<GridExportColumn> list;
    for (const DrugColumn &c : kColumns)
        list.append({QString::fromUtf8(c.title), c.pixels, true});
    return list;
}

int exportDrugs(ExportGrid &grid, Database &db, std::vector<qint64> ids) {
    DrugExportRows rows(db, std::move(ids));
    return grid.exportGrid(rows, drugExportColumns());
}

} // namespace qm
