#include "app/data_module.h"

#include "platform/program_title.h"
#include "store/schema.h"

#include "platform/database.h"
#include "platform/native_file.h"
#include "platform/prompter.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

QString openFailureText() {
    return QStringLiteral(
        "数据库文件打开出错，库文件名为 data.mdb，请确认数据库文件和本系统在同一个目录下。");
}

QString missingDatabaseText(const QString &path) {
    return QStringLiteral("找不到数据库文件：%1\n"
                          "新安装时，请在终端运行 quenmori-admin init 创建数据库；"
                          "从旧系统转来时，运行 quenmori-admin migrate 旧的data.mdb。然后重新启动本系统。")
        .arg(QDir::toNativeSeparators(path));
}

QString readOnlyDatabaseText() {
    return QStringLiteral("数据库文件 data.mdb 是只读的（或其所在文件夹不能写入），本系统只能查看和打印，"
                          "不能保存处方或修改任何数据。请让管理员给予写入权限后重新启动本系统。");
}

QString networkDriveText() {
    return QStringLiteral(
        "数据库文件 data.mdb 在网络驱动器（共享文件夹）上。几台电脑经网络共用同一个数据库文件，"
        "文件可能损坏、处方可能丢失。几台电脑一起工作时，请改用数据库服务器"
        "（见说明书“多台电脑共用一个数据库服务器”）。");
}

QString busyDatabaseText() {
    return QStringLiteral("数据库正被其他程序占用，等待%1秒后仍无法保存。处方笺的内容已保留，请稍后再保存。")
        .arg(busyTimeoutSeconds());
}

QString databaseErrorText(const DbError &error) {
    return error.isBusy() ? busyDatabaseText() : error.explained();
}

bool openDataModule(Database &db, Prompter &prompter) {
    try {
        db.open();
    } catch (const DbError &e) {
        const QString title = programTitle();
        if (db.onServer()) {
            // The server's message names it and says why.
            prompter.show(nullptr, {title, Icon::Critical, e.explained(), Ok});
            return false;
        }
        prompter.show(nullptr, {title, Icon::None, openFailureText(), Ok});
        const bool missing = !QFileInfo::exists(db.path());
        prompter.show(nullptr,
                      {title, Icon::Critical, missing ? missingDatabaseText(db.path()) : e.explained(), Ok});
        return false;
    }
    try {
        // A file that cannot be written can be used only when it needs no
        // upgrade; nor can a server's, which only its owner upgrades.
        if (db.isReadOnly() || db.onServer())
            requireCurrentSchema(db);
        else
            upgradeSchema(db);
    } catch (const DbError &e) {
        prompter.show(nullptr, {programTitle(), Icon::Critical, e.explained(), Ok});
        return false;
    }
    // A warning only: the old program worked this way, and the clinic decides.
    if (!db.onServer() && isOnNetworkDrive(db.path()))
        prompter.show(nullptr, {programTitle(), Icon::Warning, networkDriveText(), Ok});
    if (db.isReadOnly()) {
        prompter.show(nullptr, {programTitle(), Icon::Warning, readOnlyDatabaseText(), Ok});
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
