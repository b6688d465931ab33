#include "store/schema_upgrades.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "store/audit_log.h"
#include "store/caution_rules.h"

namespace qm {

const std::vector<SchemaUpgrade> &schemaUpgrades() {
    // Append a step here for every change of the tables; never edit one that
    // has shipped: files out there were upgraded by it as it stood.
    static const std::vector<SchemaUpgrade> steps{
        {2, addCautionTables},
        {3, addAuditLog},
    };
    return steps;
}

int schemaVersion(Database &db) {
    return db.userVersion();
}

QString unusableSchemaText(int version, int current) {
    if (version > current)
        return QStringLiteral("数据库文件由较新版本的本系统写成（数据库版本 %1，本程序只认识到版本 %2），"
                              "本程序不能使用它，文件未作任何改动。请安装新版本的本系统。")
            .arg(version)
            .arg(current);
    if (version < kFirstSchemaVersion)
        return QStringLiteral("文件的数据库版本为 %1，不是本系统写成的数据库，本程序不能使用它。")
            .arg(version);
    return {};
}

QString outdatedSchemaText(int version, int current) {
    return QStringLiteral("数据库文件是旧版本（数据库版本 %1，本程序需要版本 %2），要先升级才能使用，"
                          "而这里不能写入它，文件未作任何改动。请以能写入的方式启动一次本系统，"
                          "它会自动升级数据库。")
        .arg(version)
        .arg(current);
}

namespace {

// Runs one step in its own transaction. Gives the version the file has after it.
int runStep(Database &db, const SchemaUpgrade &step) {
    Transaction tx(db);
    // Another program may have upgraded the file since it was looked at; the
    // write lock taken above keeps it from doing so from here on.
    const int version = schemaVersion(db);
    if (version >= step.to)
        return version;
    if (version != step.to - 1)
        throw DbError(
            QStringLiteral("数据库版本 %1 没有升级到版本 %2 的步骤。").arg(version).arg(version + 1));
    try {
        step.apply(db);
        db.setUserVersion(step.to);
        tx.commit();
    } catch (const DbError &e) {
        throw DbError(
            QStringLiteral("数据库升级到版本 %1 时出错，数据库仍是版本 %2：").arg(step.to).arg(version) +
                e.message(),
            e.kind());
    }
    return step.to;
}

} // namespace

void upgradeSchema(Database &db, const std::vector<SchemaUpgrade> &steps, int current) {
    int version = schemaVersion(db);
    if (version == current)
        return;
    const QString unusable = unusableSchemaText(version, current);
    if (!unusable.isEmpty())
        throw DbError(unusable);
    for (const SchemaUpgrade &step : steps) {
        if (step.to > version && step.to <= current)
            version = runStep(db, step);
    }
    if (version != current)
        throw DbError(QStringLiteral("数据库版本 %1 没有升级到版本 %2 的步骤。").arg(version).arg(current));
}

void upgradeSchema(Database &db) {
    upgradeSchema(db, schemaUpgrades(), kSchemaVersion);
}

void requireCurrentSchema(Database &db) {
    const int version = schemaVersion(db);
    if (version == kSchemaVersion)
        return;
    const QString unusable = unusableSchemaText(version);
    if (unusable.isEmpty() && !db.schemaUpgradedOnOpen())
        throw DbError(
            QStringLiteral("服务器上的数据库是旧版本（数据库版本 %1，本程序需要版本 %2），要先升级才能使用。"
                           "请在服务器上以数据库所有者身份运行 quenmori-admin server upgrade。")
                .arg(version)
                .arg(kSchemaVersion));
    throw DbError(unusable.isEmpty() ? outdatedSchemaText(version, kSchemaVersion) : unusable);
}

} // namespace qm
