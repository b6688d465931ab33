/*
 * Creates or upgrades the server's tables through their owner's connection, granting rights only
 * when a role is named. Creation is one transaction, so a failure leaves nothing behind;
 * upgradeSchema runs before the upgrade's transaction opens, so that rollback does not cover it.
 */
#include "setup/server_setup.h"

#include "app/installer.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "store/schema.h"

namespace qm {

void initServerDatabase(Database &owner, const QString &programRole, const InstallOptions &options) {
    Transaction tx(owner);
    if (owner.hasTable(QStringLiteral("manager")) || owner.hasTable(QStringLiteral("cfb")))
        throw DbError(
            QStringLiteral("服务器上的数据库 %1 已经有本系统的数据表，不会覆盖。").arg(owner.path()));
    createTables(owner);
    if (!programRole.isEmpty())
        grantProgramRole(owner, programRole);
    fillNewDatabase(owner, options);
    tx.commit();
}

void upgradeServerDatabase(Database &owner, const QString &programRole) {
    upgradeSchema(owner);
    Transaction tx(owner);
    createIndexes(owner);
    ensureChangeLog(owner);
    if (!programRole.isEmpty())
        grantProgramRole(owner, programRole);
    tx.commit();
}

} // namespace qm
