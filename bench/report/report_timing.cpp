// Times the default prescription slip: laying out its pages, preparing the
// print preview and writing its PDF. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_report [template] [rounds]
#include "report/report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Only cf depends on rpLines; the other variables get the same values in both passes, so a
// difference between the passes comes from the length of the prescription body.
void fill(qm::Report &report, int rpLines) {
    QStringList rp;
    for (int i = 1; i <= rpLines; ++i)
        rp << QStringLiteral("%1. 阿莫西林胶囊 0.25g×24粒  用法：每次2粒，每日3次，口服").arg(i);
    const std::pair<const char *, QString> values[] = {{"bt", QStringLiteral("XX诊所处方打印笺")},
                                                       {"name", QStringLiteral("张三")},
                                                       {"sex", QStringLiteral("男")},
                                                       {"old", QStringLiteral("42岁")},
                                                       {"cfdate", QStringLiteral("2026-12-13")},
                                                       {"bzlx", QStringLiteral("急性上呼吸道感染")},
                                                       {"bz", QStringLiteral("多饮水，忌辛辣，三日后复诊。")},
                                                       {"address", QStringLiteral("城关镇建设路12号")},
                                                       {"doctor", QStringLiteral("李医生")},
                                                       {"hjje", QStringLiteral("￥36.50")},
                                                       {"cf", rp.join(QLatin1Char('\n'))}};
    for (const auto &[name, value] : values)
        report.setVariable(QString::fromLatin1(name), value);
}

// Milliseconds of the first run (fonts cold) and the median of the rest.
std::pair<double, double> measure(int rounds, const std::function<void()> &work) {
    // Needs at least one round, since front() is taken from the list below; main() passes two or
    // more.
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double first = times.front();
    // The first run is left out when there are others. With a single run it stays in, so the list
    // is never empty when its middle is taken. Of 20 rounds 19 remain, and rest[9] is their
    // median; with an even number left, the upper of the two middle values is taken.
    std::vector<double> rest(times.begin() + (times.size() > 1 ? 1 : 0), times.end());
    std::sort(rest.begin(), rest.end());
    return {first, rest[rest.size() / 2]};
}

void print(const char *what, std::pair<double, double> t) {
    std::printf("%-44s first %8.1f ms   median %8.1f ms\n", what, t.first, t.second);
}

} // namespace

int main(int argc, char **argv) {
    // Must come before QApplication is constructed, because that is when Qt chooses its platform
    // plugin. A platform or display already set in the environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = argc > 1
                             ? QString::fromLocal8Bit(argv[1])
                             : QCoreApplication::applicationDirPath() + QStringLiteral("/Report/xycf.rmf");
    // Two rounds at least, so that there is a run besides the first to take the median of. Text
    // that is not a number becomes 0 and so ends up as 2 as well.
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 20;

    // Started before the report is constructed, so the printed time covers construction and
    // loading.
    QElapsedTimer loadTimer;
    loadTimer.start();
    qm::Report report;
    if (!report.load(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(report.error().message()));
        return 1;
    }
    std::printf("template %s loaded in %.2f ms\n", qPrintable(path), loadTimer.nsecsElapsed() / 1e6);

    // The directory is removed with the PDF when main() returns. Each round writes to the same
    // path, so at most one slip is kept.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("slip.pdf"));
    // A short and a long body. The second pass runs in a process the first has already warmed up,
    // so its "first" figures are not those of a fresh start.
    for (int rpLines : {8, 60}) {
        fill(report, rpLines);
        // A new printer for each pass, set up outside the timings. It takes its paper from the
        // template, and full page mode puts the origin at the corner of the paper instead of the
        // printable area.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(report.pageLayout());
        printer.setFullPage(true);
        std::printf("\nRp body of %d lines, %d rounds:\n", rpLines, rounds);

        print("lay out pages (printer resolution)", measure(rounds, [&] { report.prepare(printer); }));

        // The preview keeps a pointer to the printer, so it is declared after it and destroyed
        // before it.
        QPrintPreviewWidget preview(&printer);
        // updatePreview() emits paintRequested, and this handler draws the report in answer. It
        // has to be connected before the rounds start, or the preview would have no pages to
        // prepare.
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &preview,
                         [&report](QPrinter *target) { report.render(*target); });
        print("prepare the print preview pages", measure(rounds, [&] { preview.updatePreview(); }));

        print("write the PDF", measure(rounds, [&] {
                  QString error;
                  if (!report.writePdf(pdf, &error))
                      std::fprintf(stderr, "%s\n", qPrintable(error));
              }));
        // Laid out once more, outside the timings, just to count the pages.
        std::printf("%zu page(s)\n", report.prepare(printer).pages.size());
    }
    return 0;
}
