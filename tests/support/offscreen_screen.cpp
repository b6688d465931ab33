#include "support/offscreen_screen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdlib>

namespace qm::test {

namespace {
QString screenFile;
void removeScreenFile() {
    QFile::remove(screenFile);
}
} // namespace

void useOffscreenScreen(QSize pixels, double scale) {
    // The platform reads its screens from a file named in its arguments,
    // which it splits at every colon: a Windows path is given relative to the
    // working folder, and where the temporary folder is on another drive the
    // file is made in the working folder itself.
    const QString name = QStringLiteral("qm-offscreen-%1.json").arg(QCoreApplication::applicationPid());
    QString path = QDir::temp().filePath(name);
    QString argument = path;
    if (argument.contains(QLatin1Char(':')))
        argument = QDir::current().relativeFilePath(path);
    if (argument.contains(QLatin1Char(':'))) {
        path = QDir::current().filePath(name);
        argument = name;
    }
    if (screenFile.isEmpty())
        std::atexit(removeScreenFile);
    screenFile = path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the offscreen screen's file");
    file.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2, )"
                              R"("logicalDpi": %3, "logicalBaseDpi": 96, "dpr": %4}]})")
                   .arg(pixels.width())
                   .arg(pixels.height())
                   .arg(qRound(96 * scale))
                   .arg(scale)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(argument).toLocal8Bit());
}

bool useOffscreenScreen(const QString &described) {
    static const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)@([0-9.]+)$"));
    const QRegularExpressionMatch m = form.match(described);
    if (!m.hasMatch())
        return false;
    useOffscreenScreen(QSize(m.captured(1).toInt(), m.captured(2).toInt()), m.captured(3).toDouble());
    return true;
}

} // namespace qm::test
