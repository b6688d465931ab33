#include "app/schema.h"

#include "platform/database.h"

#include <QStringList>

namespace qm {

namespace {

// The identity key keeps the constraint name "primarykey", which key
// renumbering rebuilds by that name.
#define QM_IDENTITY "序号 INTEGER CONSTRAINT primarykey PRIMARY KEY AUTOINCREMENT"

const char *const kTables[] = {
    "CREATE TABLE cfb (" QM_IDENTITY ","
    " 姓名 TEXT(10), 拼音 TEXT(255), 性别 TEXT(2), 年龄 TEXT(3), 电话 TEXT(20), 住址 TEXT(50),"
    " 日期 TEXT(10), 时间 TEXT(8), 诊断 TEXT(50), 临床症状 TEXT(200), 既往史 TEXT(200), 处方 TEXT,"
    " 备注 TEXT(200), 医生 TEXT(10), 机号 TEXT(50), 收费 INTEGER, 回访情况 TEXT(200), 回访日期 TEXT(10))",

    "CREATE TABLE ypb (" QM_IDENTITY ","
    " 名称 TEXT(50), 编码 TEXT(10), 拼音 TEXT(25), 规格 TEXT(50), 单位 TEXT(20), 用法 TEXT(50))",

    "CREATE TABLE yfb (" QM_IDENTITY ", 名称 TEXT(100), 拼音 TEXT(100), 诊断 TEXT(100), 验方 TEXT)",

    "CREATE TABLE Tbset (" QM_IDENTITY ", 名称 TEXT(200), 拼音 TEXT(100), 标识 TEXT(2))",

    // The desk reads the search texts of every prescription when it opens; this
    // index holds just those columns, so the read skips the long texts.
    "CREATE INDEX cfb_search ON cfb (姓名, 拼音, 性别, 电话)",

    "CREATE TABLE Tboption (名称 TEXT(50), 标题 TEXT(50), 机号 TEXT(50), 医生 TEXT(50), 字符1 TEXT(255))",
};

#undef QM_IDENTITY

QString managerTable() {
    // 密码 holds an argon2id string (about 100 characters) or an old plain password.
    QString sql = QStringLiteral("CREATE TABLE manager (编号 TEXT(10), 用户名 TEXT(10), 密码 TEXT(255),"
                                 " 联系电话 TEXT(20), 备注 TEXT");
    for (int i = 1; i <= 27; ++i)
        sql += QStringLiteral(", qx%1 INTEGER NOT NULL DEFAULT 0").arg(i);
    return sql + QLatin1Char(')');
}

} // namespace

void createSchema(Database &db) {
    Transaction tx(db);
    for (const char *sql : kTables)
        db.exec(QString::fromUtf8(sql));
    db.exec(managerTable());
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    tx.commit();
}

} // namespace qm
