// Times the care of a database on a server: the checked backup (pg_dump, then
// a load into a scratch database and the counts), a restore (load into a new
// database, check, swap of names), VACUUM ANALYZE and the renumbering of the
// keys in place. The rows come from a database file pushed onto the test
// suite's throwaway server first:
//
//   tests/support/test_server.sh start /tmp/qm.state
//   build/bin/make_desk_db /tmp/big/data.mdb 1000000
//   QM_TEST_SERVER_STATE=/tmp/qm.state build/bin/bench_server_maintenance /tmp/big/data.mdb [KEY]
//
// Wall time; the server and its client programs share the cores with this one.
#include "maintenance/renumbering.h"
#include "maintenance/server_maintenance.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "setup/server_copy.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace qm;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_server_maintenance FILE [KEY]\n");
        return 2;
    }
    if (!test::TestServerDatabase::available()) {
        std::fprintf(stderr, "bench_server_maintenance: no server; set QM_TEST_SERVER_STATE "
                             "(tests/support/test_server.sh)\n");
        return 2;
    }
    const QString key = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("qmt_ezc");
    try {
        test::TestServerDatabase server(QStringLiteral("bench_maint"));
        {
            // The owner makes the scratch and incoming databases.
            ServerTarget super = server.superTarget();
            super.dbname = QStringLiteral("postgres");
            ServerDatabase db(super);
            db.openUnchecked();
            db.exec(QStringLiteral("alter role ") + test::kServerOwnerRole + QStringLiteral(" createdb"));
        }
        qint64 rows = 0;
        {
            FileDatabase file(QString::fromLocal8Bit(argv[1]), key);
            file.open();
            ServerDatabase owner(server.ownerTarget());
            owner.openUnchecked();
            rows = pushToServer(file, owner, test::kServerProgramRole).rows;
        }
        QElapsedTimer wall;
        const auto report = [&](const char *what) {
            const double seconds = wall.nsecsElapsed() / 1e9;
            std::printf("%-28s %8.2f s  %10.0f rows/s\n", what, seconds, double(rows) / seconds);
        };
        std::printf("%lld rows on the server\n", static_cast<long long>(rows));

        QTemporaryDir dir;
        const QString dump = dir.filePath(QStringLiteral("datafile.dump"));
        const QDateTime now = QDateTime::currentDateTime();
        wall.start();
        writeVerifiedServerBackup(server.ownerTarget(), dump, now, QByteArray(32, 'k'));
        report("backup, checked");
        std::printf("  dump file %lld bytes\n", static_cast<long long>(QFileInfo(dump).size()));

        wall.start();
        const ServerRestoreResult restored =
            restoreServerBackup(server.ownerTarget(), dump, now, QByteArray(32, 'k'));
        report("restore, checked, swapped");

        wall.start();
        compactServerDatabase(server.ownerTarget());
        report("vacuum analyze");

        {
            ServerDatabase program(server.programTarget());
            program.open();
            wall.start();
            renumberKeys(program);
            report("renumbering in place");
        }
        {
            ServerTarget super = server.superTarget();
            super.dbname = QStringLiteral("postgres");
            ServerDatabase db(super);
            db.openUnchecked();
            db.exec(QStringLiteral("drop database if exists ") + restored.replacedDatabase +
                    QStringLiteral(" with (force)"));
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_server_maintenance: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
