#include "records/record_export.h"

#include "platform/database.h"
#include "records/record_list.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"

namespace qm {

RecordExportRows::RecordExportRows(Database &db, std::vector<qint64> ids) : db_(db), ids_(std::move(ids)) {}

void RecordExportRows::fetch(qint64 first, int count, std::vector<QVariantList> &rows) {
    const QList<RecordColumn> &columns = recordColumns();
    ReadTransaction read(db_);
    Statement st = db_.prepare(prescriptionTable().selectByKeySql());
    QList<int> positions; // of each list column in the row read
    for (qint64 i = first; i < first + count; ++i) {
        st.reset();
        st.bind(QStringLiteral(":key"), ids_[std::size_t(i)]);
        QVariantList values;
        if (st.next()) {
            if (positions.isEmpty()) {
                for (const RecordColumn &c : columns)
                    positions << st.columnIndex(c.field);
            }
            for (int k = 0; k < columns.size(); ++k) {
                const QVariant v = st.value(positions[k]);
                values << (columns[k].money && !v.isNull() ? QVariant(moneyToPlainText(v.toLongLong())) : v);
            }
        } else {
            for (int k = 0; k < columns.size(); ++k)
                values << QVariant();
        }
        rows.push_back(std::move(values));
    }
}

QList<GridExportColumn> recordExportColumns() {
    QList<GridExportColumn> list;
    for (const RecordColumn &c : recordColumns())
        list.append({c.title, c.width, !c.money});
    return list;
}

int exportRecords(ExportGrid &grid, Database &db, std::vector<qint64> ids) {
    RecordExportRows rows(db, std::move(ids));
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
