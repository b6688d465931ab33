#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

ProgramFolder ProgramFolder::fromEnvironment() {
    const QString home = qEnvironmentVariable("QUENMORI_HOME");
    return ProgramFolder(home.isEmpty() ? executableDir() : home);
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
