// quenmori-admin print-pdf TEMPLATE OUT.pdf [name=value ...]
// Prints a report template with the given variables to a PDF, with no window.
#include "admin_commands.h"

#include "report/report.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace qm {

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
        std::fprintf(stderr, "quenmori-admin: %s\n", report.error().message().toLocal8Bit().constData());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            std::fprintf(stderr, "quenmori-admin: '%s' is not name=value\n", argv[i]);
            return 2;
        }
        report.setVariable(arg.left(eq), arg.mid(eq + 1));
    }
    QString error;
    if (!report.writePdf(outPath, &error)) {
        std::fprintf(stderr, "quenmori-admin: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

} // namespace qm
