/*
 * Loads and stores the installation's settings as a single row of Tboption. Reading takes the
 * first row returned; writing updates the row with the lowest rowid, or inserts one into an empty
 * table.
 */
#include "store/options.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "store/table_layout.h"

namespace qm {

namespace {

// The order is binding: value i goes to placeholder :c0 to :c4 in the update below, and insertRow
// pairs the same list with the columns of optionsTable().
RowValues valuesOf(const Options &o) {
    return {o.clinicName, o.title, o.machineNo, o.defaultDoctor, o.templatePath};
}

} // namespace

Options readOptions(Database &db) {
    Options o;
    Statement st = db.prepare(QStringLiteral("select * from tbOption "));
    if (st.next()) {
        o.clinicName = st.text(QStringLiteral("名称"));
        o.title = st.text(QStringLiteral("标题"));
        o.machineNo = st.text(QStringLiteral("机号"));
        o.defaultDoctor = st.text(QStringLiteral("医生"));
        o.templatePath = st.text(QStringLiteral("字符1"));
    }
    return o;
}

void writeOptions(Database &db, const Options &options) {
    const TableLayout &table = optionsTable();
    // A null result means the table has no row.
    const QVariant first = db.scalar(QStringLiteral("select rowid from Tboption order by rowid limit 1"));
    if (first.isNull()) {
        insertRow(db, table, valuesOf(options));
        return;
    }
    Statement st = db.prepare(QStringLiteral("update Tboption set 名称 = :c0, 标题 = :c1, 机号 = :c2, 医生 = :c3,"
                                             " 字符1 = :c4 where rowid = :row"));
    const RowValues values = valuesOf(options);
    for (int i = 0; i < values.size(); ++i)
        st.bind(TableLayout::placeholder(i), values[i]);
    st.bind(QStringLiteral(":row"), first);
    st.exec();
}

} // namespace qm
