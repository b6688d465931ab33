#include "app/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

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

QString programDir() {
    const QString home = qEnvironmentVariable("QUENMORI_HOME");
    return home.isEmpty() ? executableDir() : QDir(home).absolutePath();
}

QString databasePath() {
    return programDir() + QStringLiteral("/data.mdb");
}

QString settingsPath() {
    return programDir() + QStringLiteral("/quenmori.ini");
}

QString defaultTemplatePath() {
    return programDir() + QStringLiteral("/Report/xycf.rmf");
}

QString databaseKey() {
    QSettings settings(settingsPath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("database/password"), QStringLiteral("qmt_ezc")).toString();
}

} // namespace qm
