#include "app/data_module.h"

#include "app/schema.h"

#include "platform/database.h"
#include "platform/prompter.h"

namespace qm {

QString openFailureText() {
    return QStringLiteral(
        "数据库文件打开出错，库文件名为 data.mdb，请确认数据库文件和本系统在同一个目录下。");
}

QString readOnlyDatabaseText() {
    return QStringLiteral("数据库文件 data.mdb 是只读的（或其所在文件夹不能写入），本系统只能查看和打印，"
                          "不能保存处方或修改任何数据。请让管理员给予写入权限后重新启动本系统。");
}

QString busyDatabaseText() {
    return QStringLiteral("数据库正被其他程序占用，等待%1秒后仍无法保存。处方笺的内容已保留，请稍后再保存。")
        .arg(kBusyTimeoutMs / 1000);
}

QString databaseErrorText(const DbError &error) {
    return error.isBusy() ? busyDatabaseText() : error.message();
}

bool openDataModule(Database &db, Prompter &prompter) {
    try {
        db.open();
    } catch (const DbError &e) {
        const QString title = QStringLiteral("Quenmori");
        prompter.show(nullptr, {title, Icon::None, openFailureText(), Ok});
        prompter.show(nullptr, {title, Icon::Critical, e.message(), Ok});
        return false;
    }
    if (db.isReadOnly()) {
        prompter.show(nullptr, {QStringLiteral("Quenmori"), Icon::Warning, readOnlyDatabaseText(), Ok});
        return true;
    }
    try {
        ensureIndexes(db);
    } catch (const DbError &) {
        // A file that cannot be written still opens; its lists only read slower.
    }
    return true;
}

} // namespace qm
