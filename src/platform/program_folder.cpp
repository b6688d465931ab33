#include "platform/program_folder.h"
#include "platform/this_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qm {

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
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quenmori");
}

QString sharedFilesDir() {
    return QDir::cleanPath(executableFolder() + QStringLiteral("/../share/quenmori"));
}

QString programModulesDir() {
    return QDir::cleanPath(executableFolder() + QStringLiteral("/../" QM_MODULES_SUBDIR));
}

ProgramFolder ProgramFolder::fromEnvironment() {
    return ProgramFolder(
        chooseProgramFolder(qEnvironmentVariable("QUENMORI_HOME"), executableFolder(), userDataFolder()));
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

QString ProgramFolder::importTemplateDir() const {
    return dir_ + QStringLiteral("/药品导入模板");
}

} // namespace qm
