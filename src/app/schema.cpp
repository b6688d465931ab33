#include "app/schema.h"

#include "platform/database.h"
#include "store/table_spec.h"

namespace qm {

void createSchema(Database &db) {
    Transaction tx(db);
    for (const TableSpec *table : allTables())
        db.exec(table->createSql());
    // The desk reads the search texts of every prescription when it opens; this
    // index holds just those columns, so the read skips the long texts.
    db.exec(QStringLiteral("CREATE INDEX cfb_search ON cfb (姓名, 拼音, 性别, 电话)"));
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    tx.commit();
}

} // namespace qm
