/*
 * Copies five text columns from the first row of tbOption into an Options; an empty table gives a
 * default-constructed Options, not an error.
 */
#include "app/options.h"

#include "platform/database.h"

namespace qm {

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

} // namespace qm
