/*
 * Moves prescriptions between PrescriptionRow and table cfb. A whole row travels as a RowValues
 * list in which position alone tells the fields apart, so toValues(), fromValues() and the layout
 * from prescriptionTable() have to agree on one order. The follow-up update and the date query
 * name their columns in SQL instead and do not depend on that order.
 */
#include "store/prescriptions.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"

namespace qm {

// The key is not among the values; it travels separately. A missing fee becomes an invalid
// QVariant while a fee of 0 stays a number, so the two remain distinct.
RowValues PrescriptionRow::toValues() const {
    return {nullableText(name),      nullableText(initials),
            nullableText(sex),       nullableText(age),
            nullableText(tel),       nullableText(address),
            nullableText(date),      nullableText(time),
            nullableText(diagnosis), nullableText(symptoms),
            nullableText(history),   nullableText(prescription),
            nullableText(advice),    nullableText(doctor),
            nullableText(machineNo), fee ? QVariant(*fee) : QVariant(),
            nullableText(followUp),  nullableText(followUpDate)};
}

PrescriptionRow PrescriptionRow::fromValues(qint64 key, const RowValues &v) {
    PrescriptionRow r;
    r.key = key;
    // Same order as toValues(), positions 0 to 14. The fee at 15 is no text and breaks the run, so
    // the last two texts are set by hand below.
    QString *texts[] = {&r.name,    &r.initials,     &r.sex,    &r.age,       &r.tel,
                        &r.address, &r.date,         &r.time,   &r.diagnosis, &r.symptoms,
                        &r.history, &r.prescription, &r.advice, &r.doctor,    &r.machineNo};
    for (int i = 0; i < 15; ++i)
        *texts[i] = textOrNull(v.value(i));
    // Null has to be tested first: toLongLong() would turn it into 0, a fee that was never
    // entered.
    r.fee = v.value(15).isNull() ? std::nullopt : std::optional<Money>(v.value(15).toLongLong());
    r.followUp = textOrNull(v.value(16));
    r.followUpDate = textOrNull(v.value(17));
    return r;
}

qint64 insertPrescription(Database &db, const PrescriptionRow &row) {
    return insertRow(db, prescriptionTable(), row.toValues());
}

std::optional<PrescriptionRow> readPrescription(Database &db, qint64 key) {
    const std::optional<RowValues> values = readRow(db, prescriptionTable(), key);
    if (!values)
        return std::nullopt;
    return PrescriptionRow::fromValues(key, *values);
}

bool saveFollowUp(Database &db, qint64 key, const QString &note, const QString &date) {
    Statement st =
        db.prepare(QStringLiteral("update cfb set 回访情况 = :note, 回访日期 = :date where 序号 = :key"));
    st.bind(QStringLiteral(":note"), nullableText(note)).bind(QStringLiteral(":date"), date);
    st.bind(QStringLiteral(":key"), key);
    return st.exec() > 0;
}

DatedPrescriptions prescriptionsDated(Database &db, const QString &first, const QString &last) {
    DatedPrescriptions out;
    // The explicit order matters because rows found through a date index would otherwise tend to
    // come in date order. A null 日期 fails both comparisons, so such rows are left out.
    Statement st = db.prepare(QStringLiteral("select 序号, 收费 from cfb"
                                             " where 日期 >= :first and 日期 <= :last order by 序号"));
    st.bind(QStringLiteral(":first"), first);
    st.bind(QStringLiteral(":last"), last);
    while (st.next()) {
        out.keys.push_back(st.int64(0));
        // A row without a fee still gives its key: fees of 500, null and 300 yield three keys and
        // an amount of 800.
        if (!st.isNull(1))
            out.amount += st.int64(1);
    }
    return out;
}

} // namespace qm
