#include "app/data_module.h"

#include "app/database_key.h"

#include "platform/program_title.h"
#include "store/schema.h"

#include "platform/db/database.h"
#include "platform/native_file.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm {

QString openFailureText() {
    return QStringLiteral(
        "数据库文件打开出错，库文件名为 data.mdb，请确认数据库文件和本系统在同一个目录下。");
}

QString missingDatabaseText(const QString &path, const QString &folderSource) {
    const QString where =
        folderSource.isEmpty()
            ? QString()
            : QStringLiteral("（在%1 %2 里找过）")
                  .arg(folderSource, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    return QStringLiteral("找不到数据库文件：%1%2\n"
                          "诊所的数据若在另一个文件夹（例如另一个账户建立的），不要再建数据库：请管理员运行 "
                          "quenmori-admin share --group 组名 让本机各账户共用它，或把环境变量 QUENMORI_HOME "
                          "设为那个文件夹。\n"
                          "新安装时，请在终端运行 quenmori-admin init 创建数据库；"
                          "从旧系统转来时，运行 quenmori-admin migrate 旧的data.mdb。然后重新启动本系统。")
        .arg(QDir::toNativeSeparators(path), where);
}

QString looseFilesWarning(const ProgramFolder &folder) {
    const QString database = folder.databasePath(), key = folder.settingsPath();
    if (!QFileInfo::exists(database) || !QFileInfo::exists(key))
        return {};
    if (!othersMayRead(database) && !othersMayRead(key))
        return {};
    const QString why = keepsNoFileModes(folder.dir())
                            ? QStringLiteral("它所在的磁盘（exFAT 或 FAT 格式的 U 盘之类）不能保护文件，")
                            : QString();
    return QStringLiteral("注意：程序文件夹 %1 里的 data.mdb 和 quenmori.ini 本机谁都能读取，%2"
                          "拿到这两个文件就能看到每一位病人的处方。请把程序文件夹放在本机的硬盘上"
                          "（quenmori-admin where 显示它在哪里），U 盘只用来存放备份；quenmori.ini "
                          "绝不要和 data.mdb 放在同一个 U 盘上。")
        .arg(QDir::toNativeSeparators(folder.dir()), why);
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

QString damagedDatabaseText(const QString &findings) {
    return QStringLiteral(
               "数据库文件 data.mdb 已损坏，请不要再在其中保存处方。请先把现有的 data.mdb 复制一份保存，"
               "再用“数据库恢复”从最近的备份恢复数据库。\n") +
           findings;
}

QString busyDatabaseText() {
    return QStringLiteral("数据库正被其他程序占用，等待%1秒后仍无法保存。处方笺的内容已保留，请稍后再保存。")
        .arg(busyTimeoutSeconds());
}

QString databaseErrorText(const DbError &error) {
    return error.isBusy() ? busyDatabaseText() : error.explained();
}

bool openDataModule(Database &db, Prompter &prompter, const ProgramFolder *folder) {
    try {
        db.open();
    } catch (const DbError &e) {
        const QString title = programTitle();
        if (!db.isLocalFile()) {
            // The server's message names it and says why.
            prompter.show(nullptr, {title, Icon::Critical, e.explained(), Ok});
            return false;
        }
        if (!QFileInfo::exists(db.path())) {
            prompter.show(nullptr,
                          {title, Icon::Critical,
                           missingDatabaseText(db.path(), folder ? folder->sourceText() : QString()), Ok});
            return false;
        }
        prompter.show(nullptr, {title, Icon::None, openFailureText(), Ok});
        QString text = e.explained();
        // A file that does not open with the key may have lost the key, not be wrong.
        if (e.kind() == DbErrorKind::NotADatabase && folder) {
            if (const QString keyProblem = keySettingProblem(*folder); !keyProblem.isEmpty())
                text = keyProblem + u'\n' + e.message();
        }
        prompter.show(nullptr, {title, Icon::Critical, text, Ok});
        return false;
    }
    if (db.isLocalFile()) {
        // A damaged file is said at once, before anything is written into it;
        // the desk still opens, so its restore can put a backup in place.
        try {
            db.quickCheck();
        } catch (const DbError &e) {
            prompter.show(nullptr, {programTitle(), Icon::Critical, damagedDatabaseText(e.message()), Ok});
        }
    }
    try {
        // A file that cannot be written can be used only when it needs no
        // upgrade; nor can a server's, which only its owner upgrades.
        if (db.isReadOnly() || !db.schemaUpgradedOnOpen())
            requireCurrentSchema(db);
        else
            upgradeSchema(db);
    } catch (const DbError &e) {
        prompter.show(nullptr, {programTitle(), Icon::Critical, e.explained(), Ok});
        return false;
    }
    if (folder && db.isLocalFile()) {
        if (const QString loose = looseFilesWarning(*folder); !loose.isEmpty())
            prompter.show(nullptr, {programTitle(), Icon::Warning, loose, Ok});
    }
    // A warning only: the old program worked this way, and the clinic decides.
    if (db.isLocalFile() && isOnNetworkDrive(db.path()))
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
