/*
 * Decides which folder holds the clinic's data and derives the paths inside it. fromEnvironment()
 * collects the candidates, from environment variables, the executable's place and the record file,
 * and passes them to the choice functions, which look on the disk only for data.mdb. The resulting
 * ProgramFolder keeps the folder and the reason for it; its path methods append names and neither
 * create anything nor check that it exists.
 */
#include "platform/program_folder.h"
#include "platform/this_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qm {

// Made absolute once, so a later change of working directory does not move the paths.
ProgramFolder::ProgramFolder(QString dir, Source source) : dir_(QDir(dir).absolutePath()), source_(source) {}

// The order is the rule, and the first match wins. A non-empty home is taken unchecked, even if it
// holds no data yet. With home empty, no data.mdb beside the executable and one in sharedDir, the
// answer is Shared.
ProgramFolder::Source chooseProgramFolderSource(const QString &home, const QString &executableDir,
                                                const QString &sharedDir) {
    if (!home.isEmpty())
        return ProgramFolder::Source::Home;
    if (QFileInfo::exists(executableDir + QStringLiteral("/data.mdb")))
        return ProgramFolder::Source::Executable;
    // A shared folder counts once it holds a clinic: an account of another
    // clinic on the same computer keeps its own.
    if (!sharedDir.isEmpty() && QFileInfo::exists(sharedDir + QStringLiteral("/data.mdb")))
        return ProgramFolder::Source::Shared;
    return ProgramFolder::Source::UserData;
}

QString chooseProgramFolder(const QString &home, const QString &executableDir, const QString &userDataDir,
                            const QString &sharedDir) {
    switch (chooseProgramFolderSource(home, executableDir, sharedDir)) {
    case ProgramFolder::Source::Home:
        return home;
    case ProgramFolder::Source::Executable:
        return executableDir;
    case ProgramFolder::Source::Shared:
        return sharedDir;
    // The choice never yields Given; it is listed so that the switch names every source.
    case ProgramFolder::Source::Given:
    case ProgramFolder::Source::UserData:
        break;
    }
    return userDataDir;
}

QString sharedFolderRecordPath() {
    const QString set = qEnvironmentVariable("QUENMORI_FOLDER_RECORD");
    return set.isEmpty() ? QStringLiteral("/etc/quenmori/folder") : set;
}

// Only the first line counts, up to 4096 bytes. "/srv/a/../b" gives "/srv/b", while a relative
// path gives an empty string, as a missing file does, and the shared folder then drops out of the
// choice.
QString recordedSharedFolder() {
    QFile record(sharedFolderRecordPath());
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QString line = QString::fromUtf8(record.readLine(4096)).trimmed();
    return QDir::isAbsolutePath(line) ? QDir::cleanPath(line) : QString();
}

QString ProgramFolder::sourceText() const {
    switch (source_) {
    case Source::Home:
        return QStringLiteral("环境变量 QUENMORI_HOME 指定的文件夹");
    case Source::Executable:
        return QStringLiteral("本系统所在的文件夹");
    case Source::Shared:
        return QStringLiteral("本机各账户共用的文件夹（%1 所记）").arg(sharedFolderRecordPath());
    case Source::UserData:
        return QStringLiteral("本账户自己的数据文件夹");
    case Source::Given:
        break;
    }
    // Reached for Given, a folder passed in directly.
    return QStringLiteral("指定的文件夹");
}

QString userDataFolder() {
    // The generic location plus the program's name is what AppDataLocation
    // gives the program; the companion has no application object to name it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quenmori");
}

QString sharedFilesDir() {
    // cleanPath() works on the text alone: /usr/bin/../share/quenmori becomes /usr/share/quenmori
    // without following links.
    return QDir::cleanPath(executableFolder() + QStringLiteral("/../share/quenmori"));
}

QString programModulesDir() {
    // QM_MODULES_SUBDIR must be a string literal, as it is joined to the one before it at compile
    // time.
    return QDir::cleanPath(executableFolder() + QStringLiteral("/../" QM_MODULES_SUBDIR));
}

ProgramFolder ProgramFolder::fromEnvironment() {
    const QString home = qEnvironmentVariable("QUENMORI_HOME");
    const QString exe = executableFolder();
    const QString shared = recordedSharedFolder();
    // Both calls need the same candidates, or sourceText() would describe another folder than
    // dir().
    return ProgramFolder(chooseProgramFolder(home, exe, userDataFolder(), shared),
                         chooseProgramFolderSource(home, exe, shared));
}

QString ProgramFolder::databasePath() const {
    return dir_ + QStringLiteral("/data.mdb");
}

QString ProgramFolder::settingsPath() const {
    return dir_ + QStringLiteral("/quenmori.ini");
}

QString ProgramFolder::reportDir() const {
    return dir_ + QStringLiteral("/Report");
}

QString ProgramFolder::defaultTemplatePath() const {
    return reportDir() + QStringLiteral("/xycf.rmf");
}

QString ProgramFolder::backupDir() const {
    return dir_ + QStringLiteral("/databackup");
}

QString ProgramFolder::printArchiveDir() const {
    return dir_ + QStringLiteral("/打印存档");
}

QString ProgramFolder::importTemplateDir() const {
    return dir_ + QStringLiteral("/药品导入模板");
}

} // namespace qm
