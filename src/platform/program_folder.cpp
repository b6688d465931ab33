#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace qm {

namespace {

QString executableDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // The companion command runs without an application object.
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(buffer, int(n))).absolutePath();
}

} // namespace

ProgramFolder::ProgramFolder(QString dir) : dir_(QDir(dir).absolutePath()) {}

QString chooseProgramFolder(const QString &home, const QString &executableDir, const QString &userDataDir) {
    if (!home.isEmpty())
        return home;
    if (QFileInfo::exists(executableDir + QStringLiteral("/data.mdb")))
        return executableDir;
    return userDataDir;
}

QString userDataFolder() {
    // The generic location plus the program's name is what AppDataLocation
    // gives the program; the companion has no application object to name it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quenmori");
}

QString sharedFilesDir() {
    return QDir::cleanPath(executableDir() + QStringLiteral("/../share/quenmori"));
}

QString programModulesDir() {
    return QDir::cleanPath(executableDir() + QStringLiteral("/../" QM_MODULES_SUBDIR));
}

ProgramFolder ProgramFolder::fromEnvironment() {
    return ProgramFolder(chooseProgramFolder(qEnvironmentVariable("QUENMORI_HOME"), executableDir(), userDataFolder()));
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
