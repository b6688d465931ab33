// bench_migration [OLD.mdb] [ROUNDS]: times the migration of an old Jet file.
// Without a large Jet file at hand, three figures are printed: whole runs on
// the given file (fixed costs such as hashing the passwords dominate a small
// file), the reading side alone (rows read and decoded per second), and the
// writing side alone (20,000 prescriptions written with their keys, counted
// and summed as the migration verifies them).
#include "app/installer.h"
#include "migration/jet_file.h"
#include "migration/legacy_migration.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

#include <sys/resource.h>

using namespace qm;

namespace {

// Processor time of this process, in seconds: on a shared machine the wall
// clock also counts other programs' turns.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

qint64 readEverything(const QString &path) {
    JetFile file(path);
    qint64 rows = 0;
    for (const TableLayout *design : allTables()) {
        auto table = file.openTable(design->name);
        while (table->next()) {
            for (int c = 0; c < int(table->columns().size()); ++c) {
                if (table->isNull(c))
                    continue;
                if (table->columns()[c].type == JetType::Money)
                    table->money(c);
                else
                    table->text(c);
            }
            ++rows;
        }
    }
    return rows;
}

PrescriptionRow sampleRow(int i) {
    PrescriptionRow r;
    r.name = QStringLiteral("患者%1").arg(i % 5000);
    r.initials = QStringLiteral("hz");
    r.sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
    r.age = QString::number(i % 90);
    r.tel = QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
    r.address = QStringLiteral("城关镇新华路%1号").arg(i % 300);
    r.date = QStringLiteral("2023-05-17");
    r.time = QStringLiteral("10:21:33");
    r.diagnosis = QStringLiteral("上呼吸道感染");
    r.symptoms = QStringLiteral("发热，咳嗽，咽痛");
    r.history = QStringLiteral("无");
    r.prescription = QStringLiteral(
        "阿莫西林胶囊 0.25g*24粒 1盒\r\n用法：口服 0.5g tid\r\n布洛芬缓释胶囊 0.3g*20粒 1盒\r\n"
        "用法：口服 0.3g bid\r\n");
    r.advice = QStringLiteral("多饮水，注意休息");
    r.doctor = QStringLiteral("李医生");
    r.machineNo = QStringLiteral("01");
    r.fee = 125000 + i;
    return r;
}

} // namespace

int main(int argc, char **argv) {
    const QString old = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QM_FIXTURE);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    QTemporaryDir dir;

    // Whole runs: read, write, verify, rename.
    qint64 rowsPerRun = 0, prescriptions = 0;
    QElapsedTimer timer;
    long firstPeak = 0;
    qint64 elapsed = 0;
    const double cpuStart = cpuSeconds();
    for (int i = 0; i < rounds; ++i) {
        const QString target = dir.filePath(QStringLiteral("data.mdb"));
        timer.start();
        const MigrationFigures f = migrateLegacyDatabase(old, target, QStringLiteral("qmt_ezc"));
        elapsed += timer.nsecsElapsed();
        QFile::remove(target);
        rowsPerRun = 0;
        for (const TableCount &t : f.tables)
            rowsPerRun += t.newRows;
        prescriptions = f.tables.first().newRows;
        if (i == 0)
            firstPeak = peakKb();
    }
    std::printf("whole migration of %s: %lld rows (%lld prescriptions) in %.1f ms a run (%.1f ms processor "
                "time) over %d runs\n",
                qPrintable(old), static_cast<long long>(rowsPerRun), static_cast<long long>(prescriptions),
                elapsed / 1e6 / rounds, (cpuSeconds() - cpuStart) * 1e3 / rounds, rounds);
    std::printf("  peak memory after the first run %ld KiB, after the last %ld KiB\n", firstPeak, peakKb());

    // The reading side alone, repeated until it has read enough rows to time.
    // A small file is opened again for every pass, so this counts the opening too.
    qint64 read = 0;
    int passes = 0;
    timer.start();
    double cpu = cpuSeconds();
    while (read < 200000) {
        read += readEverything(old);
        ++passes;
    }
    double wall = timer.nsecsElapsed() / 1e9;
    cpu = cpuSeconds() - cpu;
    std::printf(
        "reading and decoding: %lld rows (%d opens of the file) in %.2f s = %.0f rows/s; processor time "
        "%.2f s = %.0f rows/s\n",
        static_cast<long long>(read), passes, wall, read / wall, cpu, read / cpu);

    // The writing side alone: 20,000 prescriptions with their keys, as the
    // migration writes them, then counted and summed.
    const int count = 20000;
    const QString target = dir.filePath(QStringLiteral("write.mdb"));
    timer.start();
    cpu = cpuSeconds();
    buildDatabase(target, QStringLiteral("qmt_ezc"), [&](Database &db) {
        Transaction tx(db);
        RowInserter inserter(db, prescriptionTable(), true);
        for (int i = 0; i < count; ++i)
            inserter.insert(sampleRow(i).toValues(), qint64(i) * 2 + 1);
        tx.commit();
        countRows(db, prescriptionTable());
        sumColumn(db, prescriptionTable(), QStringLiteral("收费"));
    });
    wall = timer.nsecsElapsed() / 1e9;
    cpu = cpuSeconds() - cpu;
    std::printf(
        "writing and verifying: %d prescriptions in %.2f s = %.0f rows/s; processor time %.2f s = %.0f "
        "rows/s\n",
        count, wall, count / wall, cpu, count / cpu);
    std::printf("  peak memory %ld KiB\n", peakKb());
    return 0;
}
