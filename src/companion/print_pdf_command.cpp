// quenmori-admin print-pdf TEMPLATE OUT.pdf [--offset X,Y] [--scale S] [name=value ...]
// Prints a report template with the given variables to a PDF, with no window.
// The offset and scale try a printer's calibration before it is set.
#include "companion/admin_commands.h"

#include "report/report.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace qm {

namespace {

void say(const QString &line) {
    std::fprintf(stderr, "quenmori-admin: %s\n", line.toLocal8Bit().constData());
}

// "X,Y" in millimetres, each as the print settings accept it.
bool readOffset(const QString &text, PrintCalibration &calibration) {
    const QStringList parts = text.split(QLatin1Char(','));
    QString reason;
    if (parts.size() != 2) {
        say(QStringLiteral("--offset 应写成“横向,纵向”（毫米），例如 --offset 3,-2"));
        return false;
    }
    const auto x = parsePrintOffset(parts[0], &reason);
    const auto y = x ? parsePrintOffset(parts[1], &reason) : std::nullopt;
    if (!y) {
        say(reason);
        return false;
    }
    calibration.offsetXmm = *x;
    calibration.offsetYmm = *y;
    return true;
}

bool readScale(const QString &text, PrintCalibration &calibration) {
    QString reason;
    const auto percent = parsePrintScalePercent(text, &reason);
    if (!percent) {
        say(reason);
        return false;
    }
    calibration.scale = *percent / 100.0;
    return true;
}

} // namespace

int runPrintPdfCommand(int argc, char **argv) {
    if (argc < 3)
        return usageError("print-pdf");
    // Fonts and painting need a GUI application object, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    char *appArgv[] = {argv[0], nullptr};
    QGuiApplication app(appArgc, appArgv);

    const QString templatePath = QString::fromLocal8Bit(argv[1]);
    const QString outPath = QString::fromLocal8Bit(argv[2]);
    Report report;
    if (!report.load(templatePath)) {
        say(report.error().message());
        return 1;
    }
    PrintCalibration calibration;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool offset = arg == QLatin1String("--offset");
        if (offset || arg == QLatin1String("--scale")) {
            if (i + 1 >= argc)
                return usageError("print-pdf");
            const QString value = QString::fromLocal8Bit(argv[++i]);
            if (!(offset ? readOffset(value, calibration) : readScale(value, calibration)))
                return 2;
            continue;
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            std::fprintf(stderr, "quenmori-admin: “%s”不是 名称=值 的形式\n", argv[i]);
            return 2;
        }
        report.setVariable(arg.left(eq), arg.mid(eq + 1));
    }
    report.setCalibration(calibration);
    QString error;
    if (!report.writePdf(outPath, &error)) {
        say(error);
        return 1;
    }
    return 0;
}

} // namespace qm
