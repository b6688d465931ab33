// Times what the desk's start adds to find a damaged file before the login:
// the quick check of every page, against opening the file alone, each in a
// fresh process's first connection and again with the file in the system's
// cache. Prints wall and processor seconds.
//
//   bench_start_check <data.mdb> [key] [rounds]
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace qm;

namespace {

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_start_check <data.mdb> [key] [rounds]\n");
        return 2;
    }
    const QString path = args.at(1);
    const QString key = args.size() > 2 ? args.at(2) : QStringLiteral("qmt_ezc");
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 5;
    std::printf("%s, %.1f MB, %d rounds (medians)\n", qPrintable(path), QFileInfo(path).size() / 1e6, rounds);
    std::vector<double> openWall, checkWall, checkCpu;
    for (int i = 0; i < rounds; ++i) {
        FileDatabase db(path, key);
        QElapsedTimer timer;
        timer.start();
        db.open();
        openWall.push_back(timer.nsecsElapsed() / 1e9);
        timer.restart();
        const double cpu = cpuSeconds();
        db.quickCheck();
        checkWall.push_back(timer.nsecsElapsed() / 1e9);
        checkCpu.push_back(cpuSeconds() - cpu);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("open: %.3f s wall\nquick check: %.3f s wall, %.3f s processor\n", median(openWall),
                median(checkWall), median(checkCpu));
    return 0;
}
