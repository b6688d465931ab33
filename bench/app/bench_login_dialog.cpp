// The program's start to its login dialog on screen against a plain Qt
// dialog of about twenty lines (bench_plain_dialog), each run as a whole
// process, in turn, so a change in the machine's speed touches both alike.
// Prints each one's wall and processor time (min, median, max) and the
// median of the ratios of the pairs; processor time counts every thread.
//
//   QUENMORI_HOME=<folder with data.mdb> bench_login_dialog [RUNS [DESK]]
//
// DESK is another build of the program to time in place of this build's
// (an older version, say).
// The desk runs with QUENMORI_SMOKE_TEST=login: it shows the dialog, waits
// until the windowing system has it on screen and leaves. Set QT_QPA_PLATFORM
// (offscreen, or xcb with a DISPLAY) for both.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
};

double ms(const timeval &t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// One run of the program with its output thrown away; false if it failed.
bool runOnce(const char *program, Run &run) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>(program), nullptr};
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    clock_gettime(CLOCK_MONOTONIC, &end);
    run.wallMs = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printRow(const char *what, const std::vector<double> &v, const char *unit) {
    std::printf("%-34s %8.2f %8.2f %8.2f %s\n", what, *std::min_element(v.begin(), v.end()), median(v),
                *std::max_element(v.begin(), v.end()), unit);
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    if (!std::getenv("QUENMORI_HOME")) {
        std::fprintf(stderr, "set QUENMORI_HOME to a folder with data.mdb\n");
        return 2;
    }
    setenv("QUENMORI_SMOKE_TEST", "login", 1);
    const char *desk = argc > 2 ? argv[2] : QM_DESK_PATH;
    const char *plain = QM_PLAIN_DIALOG_PATH;
    Run a, b;
    for (int i = 0; i < 3; ++i) // warm the page cache and the font cache
        if (!runOnce(desk, a) || !runOnce(plain, b)) {
            std::fprintf(stderr, "a run failed: %s or %s\n", desk, plain);
            return 1;
        }
    std::vector<double> deskWall, deskCpu, plainWall, plainCpu, wallRatio, cpuRatio;
    for (int i = 0; i < runs; ++i) {
        if (!runOnce(desk, a) || !runOnce(plain, b)) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        deskWall.push_back(a.wallMs);
        deskCpu.push_back(a.cpuMs);
        plainWall.push_back(b.wallMs);
        plainCpu.push_back(b.cpuMs);
        wallRatio.push_back(a.wallMs / b.wallMs);
        if (b.cpuMs > 0)
            cpuRatio.push_back(a.cpuMs / b.cpuMs);
    }
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("%d runs each, in turn, on %s\n", runs, platform ? platform : "the default platform");
    std::printf("%-34s %8s %8s %8s\n", "", "min", "median", "max");
    printRow("login dialog on screen, wall", deskWall, "ms");
    printRow("login dialog, processor time", deskCpu, "ms");
    printRow("plain dialog on screen, wall", plainWall, "ms");
    printRow("plain dialog, processor time", plainCpu, "ms");
    printRow("ratio of the pairs, wall", wallRatio, "");
    if (!cpuRatio.empty())
        printRow("ratio of the pairs, processor time", cpuRatio, "");
    return 0;
}
