// Times copying a database file onto a new, empty server database, then the
// server's rows back into a new file: rows per second (wall time) and this
// program's processor time. The server is the test suite's throwaway one:
//
//   tests/support/test_server.sh start /tmp/qm.state
//   build/bin/make_desk_db /tmp/big/data.mdb 1000000
//   QM_TEST_SERVER_STATE=/tmp/qm.state build/bin/bench_server_push /tmp/big/data.mdb [KEY]
//
// KEY defaults to make_desk_db's. The server's own processor time is not
// counted; on one machine it shares the cores with this program.
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/server/server_database.h"
#include "setup/server_copy.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace qm;

namespace {

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_server_push FILE [KEY]\n");
        return 2;
    }
    if (!test::TestServerDatabase::available()) {
        std::fprintf(
            stderr,
            "bench_server_push: no server; set QM_TEST_SERVER_STATE (tests/support/test_server.sh)\n");
        return 2;
    }
    const QString key = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("qmt_ezc");
    try {
        FileDatabase file(QString::fromLocal8Bit(argv[1]), key);
        file.open();
        test::TestServerDatabase target(QStringLiteral("bench_push"));
        ServerDatabase owner(target.ownerTarget());
        owner.openUnchecked();

        QElapsedTimer wall;
        double cpu0 = 0;
        const auto start = [&] {
            wall.start();
            cpu0 = processorSeconds();
        };
        const CopyProgress progress = [&](qint64 done, qint64 total) {
            std::fprintf(stderr, "  %8.2f s  %lld of %lld rows\n", wall.nsecsElapsed() / 1e9,
                         static_cast<long long>(done), static_cast<long long>(total));
        };
        const auto report = [&](const char *what, qint64 rows) {
            const double seconds = wall.nsecsElapsed() / 1e9;
            const double cpu = processorSeconds() - cpu0;
            std::printf("%s %lld rows in %.2f s: %.0f rows/s; processor time %.2f s (%.1f us a row)\n", what,
                        static_cast<long long>(rows), seconds, double(rows) / seconds, cpu,
                        rows ? cpu * 1e6 / double(rows) : 0.0);
        };

        start();
        const CopySummary summary = pushToServer(file, owner, test::kServerProgramRole, progress);
        report("pushed", summary.rows);
        for (const auto &[table, rows] : summary.counts)
            std::printf("  %-10s %10lld rows\n", qPrintable(table), static_cast<long long>(rows));

        QTemporaryDir dir;
        ServerDatabase server(target.programTarget());
        start();
        const CopySummary back = pullFromServer(server, dir.filePath(QStringLiteral("pulled.mdb")),
                                                QStringLiteral("bench"), progress);
        report("pulled", back.rows);
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_server_push: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
