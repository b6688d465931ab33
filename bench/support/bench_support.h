#pragma once

// What the timing programs share: a clock, message boxes that print instead
// of waiting, milliseconds, and a grid drawn before the clock stops.

#include "platform/prompter.h"
#include "platform/services.h"
#include "widgets/data_grid.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace qm::bench {

class BenchClock : public Clock {
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Prints each message (unless quiet) and answers Yes to every question.
class PrintingPrompter : public Prompter {
  public:
    Button show(QWidget *, const Message &m) override {
        if (!quiet)
            std::printf("  [message] %s: %s\n", qPrintable(m.caption), qPrintable(m.text));
        return (m.buttons & Yes) ? Yes : Ok;
    }
    bool quiet = false;
};

// The control of a window by its object name; a timing program whose window
// lacks it stops here, saying which, rather than timing the wrong thing.
template <class T> T *control(const QObject &root, const char *name) {
    const QList<T *> found = root.findChildren<T *>(QString::fromLatin1(name));
    if (found.size() != 1) {
        std::fprintf(stderr, "%lld controls named %s of type %s under %s\n", qlonglong(found.size()), name,
                     T::staticMetaObject.className(), root.metaObject()->className());
        std::exit(2);
    }
    return found.first();
}

inline double ms(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

// Wall and processor time (every thread of the process) since start(): on a
// loaded machine the wall time is the user's, the processor time our own work.
class Stopwatch {
  public:
    Stopwatch() { start(); }
    void start() {
        wall_.start();
        cpu_ = processorMs();
    }
    double wallMs() const { return ms(wall_); }
    double cpuMs() const { return processorMs() - cpu_; }

  private:
    static double processorMs() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    QElapsedTimer wall_;
    double cpu_ = 0;
};

// Repeated timings of one action: each run's wall and processor time, and
// their medians.
struct Runs {
    std::vector<double> wall, cpu;
    void add(const Stopwatch &s) {
        wall.push_back(s.wallMs());
        cpu.push_back(s.cpuMs());
    }
    static double median(std::vector<double> v) {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    // The first run apart (what the user meets first after opening: caches
    // cold, room not yet grown), then the median of the others.
    void print(const char *what) const {
        if (wall.empty())
            return;
        std::printf("%s: first %.1f ms wall, %.1f ms processor", what, wall.front(), cpu.front());
        if (wall.size() > 1) {
            const std::vector<double> laterWall(wall.begin() + 1, wall.end()),
                laterCpu(cpu.begin() + 1, cpu.end());
            std::printf("; then median %.1f ms wall (best %.1f, worst %.1f), %.1f ms processor; %zu runs",
                        median(laterWall), *std::min_element(laterWall.begin(), laterWall.end()),
                        *std::max_element(laterWall.begin(), laterWall.end()), median(laterCpu), wall.size());
        }
        std::printf("\n");
    }
};

// Writes the file's pages to disk now. A database copied or made just before
// a run has hundreds of megabytes not yet written, and the first commit's
// flush would wait for all of them: a cost of the copy, not of the program.
inline void flushToDisk(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Until the grid has drawn the rows it now lists.
inline void drawn(DataGrid *grid) {
    QApplication::processEvents();
    grid->viewport()->repaint();
}

} // namespace qm::bench
