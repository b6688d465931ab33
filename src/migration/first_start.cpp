#include "migration/first_start.h"

#include "app/installer.h"
#include "platform/money.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QOperatingSystemVersion>

namespace qm {

namespace {

// The password box of the users' editor holds at most this many characters.
constexpr int kLongestPassword = 32;

} // namespace

QString newClinicProblem(const NewClinicForm &form) {
    if (form.clinicName.trimmed().isEmpty())
        return QStringLiteral("请输入诊所名称。");
    const QString password = form.password.trimmed();
    if (password.isEmpty())
        return QStringLiteral("请输入管理员的密码。");
    if (password.size() > kLongestPassword)
        return QStringLiteral("密码最多%1个字符。").arg(kLongestPassword);
    if (password != form.repeated.trimmed())
        return QStringLiteral("两次输入的密码不一致，请重新输入。");
    return {};
}

void startNewClinic(const ProgramFolder &folder, const NewClinicForm &form) {
    InstallOptions options;
    options.clinicName = form.clinicName.trimmed();
    options.adminPassword = form.password.trimmed();
    installProgramFolder(folder, options);
}

QString oldDatabaseProblem(const ProgramFolder &folder, const QString &oldPath) {
    if (oldPath.trimmed().isEmpty())
        return QStringLiteral("请选择旧系统的数据库文件 data.mdb。");
    const QFileInfo old(oldPath);
    if (!old.isFile())
        return QStringLiteral("找不到文件：%1").arg(QDir::toNativeSeparators(oldPath));
    if (!old.isReadable())
        return QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(oldPath));
    // The old file is only read; it must not be the one the new file takes the place of.
    if (old.canonicalFilePath() == QFileInfo(folder.databasePath()).absoluteFilePath())
        return QStringLiteral("所选文件就是本系统将要建立的数据库，请选择旧系统的 data.mdb。");
    return {};
}

MigrationFigures bringOldDatabase(const ProgramFolder &folder, const QString &oldPath,
                                  const MigrationListener &listener) {
    // A raw key, as the companion's migrate gives, so the desk derives none at its start.
    bool passwordReplaced = false;
    MigrationFigures figures = migrateLegacyDatabase(
        oldPath, folder.databasePath(), prepareMigratedDatabaseKey(folder, &passwordReplaced), listener);
    completeProgramFolder(folder);
    return figures;
}

QString figuresText(const MigrationFigures &figures) {
    QStringList lines{QStringLiteral("表\t旧文件\t新文件")};
    for (const TableCount &t : figures.tables) {
        lines << QStringLiteral("%1\t%2\t%3%4")
                     .arg(t.table)
                     .arg(t.oldRows)
                     .arg(t.newRows)
                     .arg(t.oldRows == t.newRows ? QString() : QStringLiteral("\t（不一致）"));
    }
    lines << QStringLiteral("收费合计\t%1\t%2%3")
                 .arg(formatMoney(figures.oldFeeSum), formatMoney(figures.newFeeSum),
                      figures.oldFeeSum == figures.newFeeSum ? QString() : QStringLiteral("\t（不一致）"));
    return lines.join(QLatin1Char('\n'));
}

FolderSharing systemFolderSharing() {
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows
               ? FolderSharing::AccessList
               : FolderSharing::Group;
}

QString firstStartText(const ProgramFolder &folder, FolderSharing sharing) {
    // Windows has no share command: another account's folder is opened to this
    // one in its access list, and this account is pointed at it.
    const QString elsewhere =
        sharing == FolderSharing::AccessList
            ? QStringLiteral("请管理员在那个文件夹的“属性 › 安全”里让本账户能读写它，"
                             "然后退出，把环境变量 QUENMORI_HOME 设为那个文件夹，再启动本系统。")
            : QStringLiteral(
                  "请管理员运行 quenmori-admin share --group 组名 --folder 那个文件夹，让本机各账户共用它；"
                  "或者退出后把环境变量 QUENMORI_HOME 设为那个文件夹，再启动本系统。");
    return QStringLiteral("这台电脑上还没有诊所的数据库（找的是%2）。本系统的文件将保存在：\n%1\n\n"
                          "请选择：建立一个新的诊所，或者把旧系统的数据库转过来。\n\n"
                          "如果诊所的数据库已在别的文件夹（例如另一个账户的文件夹），请不要新建：%3")
        .arg(QDir::toNativeSeparators(folder.dir()), folder.sourceText(), elsewhere);
}

} // namespace qm
