#include "store/schema.h"

#include "platform/database.h"
#include "store/table_layout.h"

namespace qm {

void createSchema(Database &db) {
    Transaction tx(db);
    for (const TableLayout *table : allTables())
        db.exec(table->createSql());
    ensureIndexes(db);
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    tx.commit();
}

// The in-memory index of the prescriptions reads these columns of every row
// in stored order (see prescriptionListSql()); this index holds just them,
// led by 序号, so the read skips the long texts and needs no sorting. Files
// made before have an index in name order (cfb_keys) or a narrower one
// (cfb_search), which are replaced once.
void ensurePrescriptionKeyIndex(Database &db) {
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS cfb_stored_keys ON cfb "
                           "(序号, 姓名, 拼音, 性别, 电话, 医生, 日期, 收费)"));
    db.exec(QStringLiteral("DROP INDEX IF EXISTS cfb_keys"));
    db.exec(QStringLiteral("DROP INDEX IF EXISTS cfb_search"));
}

void ensureIndexes(Database &db) {
    ensurePrescriptionKeyIndex(db);
    // 日期 and 时间 nearly single out a visit, 名称 a drug:
    // an import's look-up for rows already stored stays quick however many
    // rows there are.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS cfb_visit ON cfb (日期, 时间)"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ypb_name ON ypb (名称)"));
}

} // namespace qm
