#include "records/record_export.h"

#include "platform/database.h"
#include "records/record_list.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"

namespace qm {

QList<GridExportColumn> recordExportColumns() {
    QList<GridExportColumn> list;
    for (const RecordColumn &c : recordColumns())
        list.append({c.title, c.width, !c.money});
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
                             return columns[k].money && !v.isNull() ? QVariant(moneyToPlainText(v.toLongLong()))
                                                                    : v;
                         });
    return grid.exportGrid(rows, recordExportColumns());
}

QString recordSlipTitle(const QString &optionsTitle) {
    return optionsTitle.isEmpty() ? QStringLiteral("XX诊所处方打印笺") : optionsTitle;
}

PrescriptionValues recordPrintValues(const PrescriptionRow &row, const QString &slipTitle) {
    PrescriptionValues v;
    v.title = slipTitle;
    v.name = row.name;
    v.sex = row.sex;
    v.age = row.age;
    v.date = row.date;
    v.diagnosis = row.diagnosis;
    v.advice = row.advice;
    v.address = row.address;
    v.doctor = row.doctor;
    // An empty fee cannot be converted; the print then reports it.
    v.fee = row.fee ? moneyToPlainText(*row.fee) : QString();
    v.prescription = row.prescription;
    return v;
}

} // namespace qm
