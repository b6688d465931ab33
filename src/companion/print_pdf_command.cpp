// quenmori-admin print-pdf TEMPLATE OUT.pdf [--offset X,Y] [--scale S] [name=value ...]
// Prints a report template with the given variables to a PDF, with no window.
// The offset and scale try a printer's calibration before it is set.
#include "companion/admin_commands.h"

#include "report/report.h"

#include <QGuiApplication>

#include <cstdio>

namespace qm {

namespace {

// Fills a report template with values from the command line and writes it to a PDF without a
// window. The handler creates the Qt application object first, loads the template, reads the
// calibration options and the name=value pairs, and then writes the file. Malformed options and
// pairs give exit code 2, while a template that cannot be loaded or a PDF that cannot be written
// gives 1.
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
    // The second number is parsed only if the first was accepted, so reason still holds the first
    // one's message. An empty y thus covers a failure of either.
    const auto y = x ? parsePrintOffset(parts[1], &reason) : std::nullopt;
    if (!y) {
        say(reason);
        return false;
    }
    // Set only when both numbers are good: "3,-2" gives 3 mm across and -2 mm down, which moves
    // the print up.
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
    // The option is a percentage and the calibration a factor, so 95 becomes 0.95.
    calibration.scale = *percent / 100.0;
    return true;
}

int runPrintPdfCommand(const CommandCall &call) {
    // Fonts and painting need a GUI application object, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to the count and uses the array as well, so both must live
    // as long as app does.
    int appArgc = 1;
    char *appArgv[] = {call.name(), nullptr};
    QGuiApplication app(appArgc, appArgv);

    const QString templatePath = call.argument(0);
    const QString outPath = call.argument(1);
    Report report;
    if (!report.load(templatePath)) {
        say(report.error().message());
        return 1;
    }
    PrintCalibration calibration;
    if (call.isSet("offset") && !readOffset(call.value("offset"), calibration))
        return 2;
    if (call.isSet("scale") && !readScale(call.value("scale"), calibration))
        return 2;
    // The first two arguments are the template and the output path; the rest are variables.
    for (const QString &pair : call.arguments().mid(2)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Catches a missing sign (-1) and an empty name (0) together.
        if (eq <= 0) {
            std::fprintf(stderr, "quenmori-admin: “%s”不是 名称=值 的形式\n", pair.toLocal8Bit().constData());
            return 2;
        }
        // Only the first sign divides the pair: a=b=c sets a to "b=c", and a= sets it to an empty
        // value.
        report.setVariable(pair.left(eq), pair.mid(eq + 1));
    }
    report.setCalibration(calibration);
    QString error;
    if (!report.writePdf(outPath, &error)) {
        say(error);
        return 1;
    }
    return 0;
}

} // namespace

const AdminCommand &printPdfCommand() {
    static const AdminCommand command{
        "print-pdf",
        {
            {{argument("TEMPLATE"), argument("OUT.pdf"), option("offset", "X,Y"), option("scale", "S"),
              optionalArguments("name=value")}},
        },
        "  用给出的值填入模板中的 {名称} 占位符，把各页写入 OUT.pdf。值按原样使用；\n"
        "  需要换行时用 shell 写，例如 cf=$'第 1 行\\n第 2 行'。--offset 把打印内容向右\n"
        "  移 X 毫米、向下移 Y 毫米（-30 到 30，以 0.5 毫米为单位；-2 为向上），--scale\n"
        "  把它缩放为 S%（90 到 110），与一台电脑的打印校正相同。\n",
        runPrintPdfCommand};
    return command;
}

} // namespace qm
