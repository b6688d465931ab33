// Several programs saving prescriptions into one data.mdb at once, with one
// more listing the records all the while, in the rollback-journal and the WAL
// journal modes. Prints how long each save waited and how many failed. Run by
// hand:
//   build/bin/bench_writers [writers=4] [saves per writer=1000]
#include "app/installer.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/transaction.h"
#include "store/prescriptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qm;

namespace {

const QString kKey = QStringLiteral("bench key");

// One writer: saves one slip at a time, as the desk does, and prints each
// save's milliseconds, or -1 for a failed save.
int writer(const QString &path, int saves, int id) {
    FileDatabase db(path, kKey);
    PrescriptionRow row;
    row.name = QStringLiteral("张三");
    row.sex = QStringLiteral("男");
    row.prescription = QStringLiteral("阿莫西林胶囊 0.25g×24粒\r\n用法：每次2粒，每日3次").repeated(4);
    row.doctor = QStringLiteral("李医生");
    row.machineNo = QString::number(id);
    for (int i = 0; i < saves; ++i) {
        QElapsedTimer t;
        t.start();
        try {
            Transaction tx(db);
            insertPrescription(db, row);
            tx.commit();
            std::printf("%.3f\n", t.nsecsElapsed() / 1e6);
        } catch (const DbError &) {
            std::printf("-1\n");
        }
    }
    return 0;
}

// The records browser of another computer: counts and sums the list again and again.
int reader(const QString &path) {
    FileDatabase db(path, kKey);
    for (;;) {
        db.scalar(QStringLiteral("select count(*), sum(收费) from cfb where 姓名 like '%张%'"));
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void run(const QString &mode, int writers, int saves) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    InstallOptions options;
    options.adminPassword = QStringLiteral("x");
    initDatabase(path, kKey, options);
    {
        FileDatabase db(path, kKey);
        db.scalar(QStringLiteral("PRAGMA journal_mode = ") + mode);
    }
    const QString self = QCoreApplication::applicationFilePath();
    QProcess listing;
    listing.start(self, {QStringLiteral("--reader"), path});
    std::vector<QProcess *> children;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < writers; ++i) {
        auto *p = new QProcess;
        p->start(self, {QStringLiteral("--writer"), path, QString::number(saves), QString::number(i)});
        children.push_back(p);
    }
    std::vector<double> waits;
    int failed = 0;
    for (QProcess *p : children) {
        p->waitForFinished(-1);
        for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const double ms = line.toDouble();
            if (ms < 0)
                ++failed;
            else
                waits.push_back(ms);
        }
        delete p;
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    listing.kill();
    listing.waitForFinished();
    const auto over = std::count_if(waits.begin(), waits.end(), [](double ms) { return ms > 5000; });
    std::printf("%-8s %d writers x %d saves + 1 lister: %6.0f saves/s, failed %d, save ms p50 %.1f p99 %.1f "
                "max %.1f, over 5 s: %lld\n",
                qPrintable(mode), writers, saves, double(waits.size()) / seconds, failed,
                percentile(waits, 0.5), percentile(waits, 0.99),
                waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end()),
                static_cast<long long>(over));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--writer"))
        return writer(args[2], args[3].toInt(), args[4].toInt());
    if (args.size() >= 3 && args[1] == QLatin1String("--reader"))
        return reader(args[2]);
    const int writers = args.size() > 1 ? args[1].toInt() : 4;
    const int saves = args.size() > 2 ? args[2].toInt() : 1000;
    for (const QString &mode : {QStringLiteral("delete"), QStringLiteral("wal")})
        run(mode, writers, saves);
    return 0;
}
