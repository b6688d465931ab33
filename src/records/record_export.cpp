/*
 * Writes prescriptions to an export grid from a list of keys. Headings and fetched fields both
 * come from recordColumns(), which keeps them in step.
 */
#include "records/record_export.h"

#include "platform/db/database.h"
#include "records/record_list.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"

namespace qm {

QList<GridExportColumn> recordExportColumns() {
    QList<GridExportColumn> list;
    // A money column is flagged in the last member and its opposite in the third, so each column
    // has exactly one of the two set.
    for (const RecordColumn &c : recordColumns())
        list.append({c.title, c.width, !c.money, c.money});
    return list;
}

int exportRecords(ExportGrid &grid, Database &db, std::vector<qint64> ids) {
    const QList<RecordColumn> &columns = recordColumns();
    QStringList fields;
    for (const RecordColumn &c : columns)
        fields << c.field;
    // The fee as a plain number of yuan.
    KeyedExportRows rows(db, prescriptionTable().selectByKeySql(), fields, std::move(ids),
                         [&columns](int k, const QVariant &v) {
                             // k counts in the order of fields, which is that of columns. A null
                             // fee stays null instead of becoming zero.
                             return columns[k].money && !v.isNull() ? QVariant(moneyToPlainText(v.toLongLong()))
                                                                    : v;
                         });
    return grid.exportGrid(rows, recordExportColumns());
}

QString recordSlipTitle(const QString &optionsTitle) {
    return optionsTitle.isEmpty() ? QStringLiteral("XX诊所处方打印笺") : optionsTitle;
}

} // namespace qm
