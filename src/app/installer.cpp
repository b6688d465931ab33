#include "app/installer.h"

#include "platform/database.h"
#include "app/passwords.h"
#include "app/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace qm {

namespace {

void insertAdministrator(Database &db, const InstallOptions &options) {
    QString columns = QStringLiteral("编号, 用户名, 密码, 联系电话, 备注");
    QString values = QStringLiteral(":bm, :user, :pw, '', :remark");
    for (int i = 1; i <= 27; ++i) {
        columns += QStringLiteral(", qx%1").arg(i);
        values += QStringLiteral(", 1");
    }
    db.exec(QStringLiteral("insert into manager (") + columns + QStringLiteral(") values (") + values +
                QLatin1Char(')'),
            {{QStringLiteral(":bm"), QStringLiteral("001")},
             {QStringLiteral(":user"), options.adminName},
             {QStringLiteral(":pw"), storePassword(options.adminPassword)},
             {QStringLiteral(":remark"), QStringLiteral("系统管理员")}});
}

void insertDemoData(Database &db) {
    struct Drug {
        const char *name, *code, *py, *strength, *unit, *usage;
    };
    const Drug drugs[] = {
        {"阿莫西林胶囊", "YP0001", "amxljn", "0.25g*24粒", "盒", "口服 0.5g tid"},
        {"布洛芬缓释胶囊", "YP0002", "blfhsjn", "0.3g*20粒", "盒", "口服 0.3g bid"},
        {"复方甘草片", "YP0003", "ffgcp", "100片", "瓶", "口服 3片 tid"},
        {"维生素C片", "YP0004", "wssCp", "0.1g*100片", "瓶", "口服 0.1g tid"},
        {"0.9%氯化钠注射液", "YP0005", "0.9%lhnzsy", "250ml", "瓶", "ivg qd"},
        {"黄芪", "ZY0001", "hq", "饮片", "克", "煎服"},
        {"当归", "ZY0002", "dg", "饮片", "克", "煎服"},
        {"甘草", "ZY0003", "gc", "饮片", "克", "煎服"},
    };
    for (const Drug &d : drugs) {
        db.exec(
            QStringLiteral(
                "insert into ypb (名称, 编码, 拼音, 规格, 单位, 用法) values (:mc, :bm, :py, :gg, :dw, :yf)"),
            {{QStringLiteral(":mc"), QString::fromUtf8(d.name)},
             {QStringLiteral(":bm"), QString::fromUtf8(d.code)},
             {QStringLiteral(":py"), QString::fromUtf8(d.py)},
             {QStringLiteral(":gg"), QString::fromUtf8(d.strength)},
             {QStringLiteral(":dw"), QString::fromUtf8(d.unit)},
             {QStringLiteral(":yf"), QString::fromUtf8(d.usage)}});
    }
    struct Formula {
        const char *name, *py, *diagnosis, *text;
    };
    const Formula formulas[] = {
        {"银翘散", "yqs", "风热感冒",
         "金银花15g 连翘15g 薄荷6g 荆芥9g\r\n淡豆豉9g 牛蒡子9g 桔梗6g 甘草3g\r\n水煎服，日一剂"},
        {"四君子汤", "sjzt", "脾胃气虚", "人参9g 白术9g 茯苓9g 甘草6g\r\n水煎服，日一剂"},
    };
    for (const Formula &f : formulas) {
        db.exec(QStringLiteral("insert into yfb (名称, 拼音, 诊断, 验方) values (:mc, :py, :zd, :yf)"),
                {{QStringLiteral(":mc"), QString::fromUtf8(f.name)},
                 {QStringLiteral(":py"), QString::fromUtf8(f.py)},
                 {QStringLiteral(":zd"), QString::fromUtf8(f.diagnosis)},
                 {QStringLiteral(":yf"), QString::fromUtf8(f.text)}});
    }
    struct Term {
        const char *name, *py, *kind;
    };
    const Term terms[] = {
        {"上呼吸道感染", "shxdgr", "10"},
        {"急性支气管炎", "jxzqgy", "10"},
        {"风热感冒", "frgm", "10"},
        {"城关镇", "cgz", "20"},
        {"新华路", "xhl", "20"},
        {"发热", "fr", "30"},
        {"咳嗽", "ks", "30"},
        {"咽痛", "yt", "30"},
        {"多饮水，注意休息", "dysyzyxx", "40"},
        {"忌辛辣", "jxl", "40"},
        {"无", "w", "50"},
        {"青霉素过敏", "qmsgm", "50"},
    };
    for (const Term &t : terms) {
        db.exec(QStringLiteral("insert into Tbset (名称, 拼音, 标识) values (:mc, :py, :bs)"),
                {{QStringLiteral(":mc"), QString::fromUtf8(t.name)},
                 {QStringLiteral(":py"), QString::fromUtf8(t.py)},
                 {QStringLiteral(":bs"), QString::fromUtf8(t.kind)}});
    }
}

} // namespace

void initDatabase(const QString &path, const QString &key, const InstallOptions &options) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("数据库文件已存在，不会覆盖：") + path);
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw DbError(QStringLiteral("无法创建文件夹：") + target.absolutePath());
    const QString temp = target.absolutePath() + QStringLiteral("/.data-") +
                         QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    try {
        {
            auto db = Database::create(temp, key);
            createSchema(*db);
            Transaction tx(*db);
            db->exec(
                QStringLiteral(
                    "insert into Tboption (名称, 标题, 机号, 医生, 字符1) values (:mc, :bt, '01', '', '')"),
                {{QStringLiteral(":mc"), options.clinicName},
                 {QStringLiteral(":bt"), QString(options.clinicName + QStringLiteral("处方笺"))}});
            insertAdministrator(*db, options);
            if (options.demo)
                insertDemoData(*db);
            tx.commit();
        }
        // rename() does not replace an existing file, so a database that appeared
        // meanwhile is never overwritten.
        if (!QFile::rename(temp, path))
            throw DbError(QStringLiteral("无法创建数据库文件：") + path);
    } catch (...) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        throw;
    }
}

} // namespace qm
