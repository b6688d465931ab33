// Runs the companion's backup, restore, compaction and renumbering while a
// second process saves a prescription every 50 ms into the same data.mdb, as
// a desk does beside the nightly job; some further rounds are killed at a
// random moment. After every round: data.mdb passes the integrity check and
// holds every row the writer saw committed (after a restore: every row of the
// restored backup, and every row the writer committed since). The writer's
// failures are counted with their messages.
//
//   writer_drill <quenmori-admin> [rounds per operation] [kills per operation] [prescriptions]
#include "app/installer.h"
#include "drill_database.h"
#include "maintenance/backup.h"
#include "maintenance/database_check.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "store/prescriptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <random>

using namespace qm;

namespace {

const QString kKey = QStringLiteral("qmt_ezc");

// Reads through a connection of its own that closes on return, so the drill itself holds no file
// open while the next command runs. As a set, the names give the checks a quick lookup, and equal
// names count once.
QSet<QString> namesIn(const QString &path) {
    FileDatabase db(path, kKey);
    Statement st = db.prepare(QStringLiteral("select 姓名 from cfb"));
    QSet<QString> names;
    while (st.next())
        names.insert(st.value(0).toString());
    return names;
}

// The prescriptions are named 患者<seed>-<i>. Seeds 1 and 2 therefore give the two databases
// different names, and neither can be mistaken for the writer's 写入<n>.
void makeDatabase(const QString &path, int prescriptions, int seed) {
    bench::makeDrillDatabase(path, kKey, prescriptions, seed, false);
}

// The second process: saves "写入<n>" every 50 ms and, once the save has
// returned, appends n to the log (or "!" and the message when it failed).
int runWriter(const QString &database, const QString &log, const QString &stop) {
    QFile out(log);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    // The stop file is looked for only between saves, so a save under way is finished and logged
    // before the process ends. A failed save uses up its number too: if 3 fails, the log reads 1,
    // 2, !message, 4.
    for (int n = 1; !QFileInfo::exists(stop); ++n) {
        QByteArray line;
        try {
            // Opened anew for every save, so each save goes to whatever file stands under the path
            // at that moment, and the connection is closed again before the result is logged.
            FileDatabase db(database, kKey);
            PrescriptionRow row;
            row.name = QStringLiteral("写入%1").arg(n);
            row.date = QStringLiteral("2024-03-16");
            Transaction tx(db);
            insertPrescription(db, row);
            tx.commit();
            // Reached only once commit() has returned, so a number in the log stands for a row the
            // database must keep.
            line = QByteArray::number(n);
        } catch (const DbError &e) {
            line = "!" + e.message().toUtf8();
        }
        out.write(line + '\n');
        // The drill reads this log from another process while the writer runs; a line left in the
        // buffer would be a commit it doesn't know of.
        out.flush();
        QThread::msleep(50);
    }
    return 0;
}

// finished, failed and killed add up to the rounds run. lost counts findings, not distinct rows: a
// missing row is counted again after each later round that still requires it. ms sums the rounds
// that were not meant to be killed, failed ones included.
struct Tally {
    int finished = 0, failed = 0, killed = 0, lost = 0, broken = 0;
    qint64 ms = 0;
};

// Owns the folder, the writer process and what must still be found in data.mdb. The database is
// never reset: each operation works on what the previous ones and the writer left. Call
// startWriter() before the first run() and stopWriter() after the last.
class Drill {
  public:
    Drill(QString admin, QString self, int prescriptions) : admin_(std::move(admin)), self_(std::move(self)) {
        home_ = dir_.path();
        chosen_ = dir_.filePath(QStringLiteral("chosen.bak"));
        // database() builds on home_, so home_ has to be set first. The chosen backup is made
        // smaller, with integer division: 5000 prescriptions give 3333.
        makeDatabase(database(), prescriptions, 1);
        makeDatabase(chosen_, prescriptions * 2 / 3, 2);
        chosenNames_ = namesIn(chosen_);
        log_ = dir_.filePath(QStringLiteral("writer.log"));
        stop_ = dir_.filePath(QStringLiteral("writer.stop"));
    }

    QString chosenFile() const { return chosen_; }

    void startWriter() {
        writer_.setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this same program again; with its own path these are the five arguments by which
        // main() recognises the writer.
        writer_.start(self_, {QStringLiteral("--writer"), database(), log_, stop_});
        writer_.waitForStarted();
    }

    void stopWriter() {
        // The file's existence is the whole signal; the temporary QFile creates it empty and
        // closes it at once.
        QFile(stop_).open(QIODevice::WriteOnly);
        writer_.waitForFinished(-1);
    }

    // Runs the undisturbed rounds first, since their average sets the range of the random delays
    // for the kill rounds that follow. Each round ends with judge(), however the command ended.
    Tally run(const QStringList &args, int rounds, int kills, std::mt19937 &rng) {
        Tally tally;
        const bool restore = args.first() == QStringLiteral("restore");
        QElapsedTimer clock;
        // Used for the delays only when no undisturbed round has been run.
        qint64 typical = 500;
        for (int i = 0; i < rounds + kills; ++i) {
            const bool kill = i >= rounds;
            // Reaches a fifth past the average, so that a kill can fall anywhere in a run: an
            // average of 400 ms gives delays from 0 to 480 ms.
            const int delay = kill ? std::uniform_int_distribution<int>(0, int(typical * 12 / 10))(rng) : -1;
            // Counted before the command starts: these rows were committed by then, so the copy a
            // restore keeps must hold them.
            const qsizetype before = committed().size();
            clock.start();
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QUENMORI_HOME"), home_);
            p.setProcessEnvironment(env);
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start(admin_, args);
            p.waitForStarted();
            // A command that ends within its delay is not killed and is counted as finished or
            // failed like any other.
            if (kill && !p.waitForFinished(delay)) {
                p.kill();
                p.waitForFinished(-1);
                ++tally.killed;
            } else {
                p.waitForFinished(-1);
                const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
                if (ok) {
                    ++tally.finished;
                } else {
                    ++tally.failed;
                    std::fprintf(stderr, "  %s: %s", qPrintable(args.join(u' ')),
                                 p.readAllStandardError().constData());
                }
                if (!kill) {
                    tally.ms += clock.elapsed();
                    // Only undisturbed rounds get here and they come first, so i + 1 is their
                    // number so far: 1200 ms after three rounds gives 400. The floor of 50 ms
                    // keeps a range to draw from when the command is very quick.
                    typical = std::max<qint64>(50, tally.ms / (i + 1));
                }
                if (restore && ok) {
                    // Stays set from the first successful restore. A killed restore doesn't set
                    // it, as it may have left the old content in place.
                    restored_ = true;
                    // Must come before requiredFrom_ moves on below: the kept copy is checked
                    // against the rows required up to this restore.
                    judgeKeptCopy(tally, before);
                }
            }
            // A restore replaces the rows committed before it (they are in
            // its kept copy); those committed after it must stay.
            if (restore)
                requiredFrom_ = committed().size();
            judge(tally, restore);
        }
        return tally;
    }

    int commits() { return int(committed().size()); }
    // Groups the failures by message, so a fault that repeats is printed once with its count.
    QMap<QString, int> writerFailures() {
        QMap<QString, int> failures;
        for (const QByteArray &line : logLines())
            if (line.startsWith('!'))
                ++failures[QString::fromUtf8(line.mid(1))];
        return failures;
    }

  private:
    QString database() const { return home_ + QStringLiteral("/data.mdb"); }

    // Reads the whole log on every call. The list is empty as long as the writer hasn't created
    // the file.
    QList<QByteArray> logLines() {
        QFile in(log_);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        // The piece after the last line break is dropped: "12\n13\n1" gives 12 and 13, and
        // "12\n13\n" gives the same, its last piece being empty.
        QList<QByteArray> lines = in.readAll().split('\n');
        // The last line may be half written.
        if (!lines.isEmpty())
            lines.removeLast();
        return lines;
    }

    // The numbers in the order they were logged. requiredFrom_ and before are positions in this
    // list, not save numbers: with 1, 2 and 4 committed, position 2 is save 4. The log only grows,
    // so a position keeps its meaning.
    QList<int> committed() {
        QList<int> numbers;
        for (const QByteArray &line : logLines())
            if (!line.startsWith('!'))
                numbers << line.toInt();
        return numbers;
    }

    void judge(Tally &tally, bool restore) {
        const DatabaseCheck check = checkDatabaseFile(database(), kKey);
        if (!check.ok()) {
            ++tally.broken;
            std::fprintf(stderr, "  BROKEN: %s\n", qPrintable(check.problem));
            return;
        }
        const QSet<QString> names = namesIn(database());
        const QList<int> numbers = committed();
        for (qsizetype k = requiredFrom_; k < numbers.size(); ++k) {
            if (!names.contains(QStringLiteral("写入%1").arg(numbers[k]))) {
                ++tally.lost;
                std::fprintf(stderr, "  LOST: 写入%d\n", numbers[k]);
            }
        }
        // Rows of the backup are required only in restore rounds, and only once a restore has
        // succeeded.
        if (restore && restored_) {
            for (const QString &name : chosenNames_) {
                if (!names.contains(name)) {
                    ++tally.lost;
                    std::fprintf(stderr, "  LOST from the backup: %s\n", qPrintable(name));
                    // One missing name is enough: a backup that didn't arrive counts once a round,
                    // not once for each of its rows.
                    break;
                }
            }
        }
    }

    // The database a finished restore replaced holds every row committed
    // before it started.
    void judgeKeptCopy(Tally &tally, qsizetype before) {
        const QDir backups(home_ + QStringLiteral("/databackup"));
        // Sorted by time, newest first, so kept.first() is the copy made last.
        const QStringList kept =
            backups.entryList({QStringLiteral("before-restore-*.bak")}, QDir::Files, QDir::Time);
        if (kept.isEmpty()) {
            ++tally.lost;
            std::fprintf(stderr, "  no kept copy of the replaced database\n");
            return;
        }
        const QSet<QString> names = namesIn(backups.filePath(kept.first()));
        const QList<int> numbers = committed();
        // From the last restore up to the start of this one: with requiredFrom_ 40 and before 55,
        // positions 40 to 54. Rows committed while the command ran are not asked for here.
        for (qsizetype k = requiredFrom_; k < before && k < numbers.size(); ++k) {
            if (!names.contains(QStringLiteral("写入%1").arg(numbers[k]))) {
                ++tally.lost;
                std::fprintf(stderr, "  LOST from the kept copy: 写入%d\n", numbers[k]);
            }
        }
        // One kept copy a second: the next restore may need the name.
        for (const QString &name : kept)
            QFile::remove(backups.filePath(name));
    }

    QString admin_, self_;
    QTemporaryDir dir_;
    QString home_, chosen_, log_, stop_;
    QSet<QString> chosenNames_;
    // Declared after dir_ and so destroyed before it: the process is gone by the time the folder
    // is removed.
    QProcess writer_;
    // Zero until the first restore round, so until then every committed row is required. It keeps
    // its value for the operations that follow.
    qsizetype requiredFrom_ = 0;
    bool restored_ = false;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Checked before the drill's own arguments are read, as the writer is this same program.
    if (args.size() == 5 && args.at(1) == QStringLiteral("--writer"))
        return runWriter(args.at(2), args.at(3), args.at(4));
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: writer_drill <quenmori-admin> [rounds] [kills] [prescriptions]\n");
        return 2;
    }
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 30;
    const int kills = args.size() > 3 ? args.at(3).toInt() : 10;
    const int prescriptions = args.size() > 4 ? args.at(4).toInt() : 5000;
    Drill drill(QFileInfo(args.at(1)).absoluteFilePath(), app.applicationFilePath(), prescriptions);
    // The seed is fixed, but the delays still differ between runs because their range follows the
    // measured times.
    std::mt19937 rng(20241214);
    const QList<QPair<const char *, QStringList>> operations = {
        {"compact", {QStringLiteral("compact")}},
        {"compact --renumber", {QStringLiteral("compact"), QStringLiteral("--renumber")}},
        {"restore", {QStringLiteral("restore"), drill.chosenFile()}},
        {"backup", {QStringLiteral("backup")}},
    };
    std::printf("%d prescriptions; a second process saves one every 50 ms\n", prescriptions);
    std::printf("%-20s %8s %8s %8s %8s %8s %8s %10s\n", "operation", "rounds", "finished", "failed", "killed",
                "LOST", "BROKEN", "avg (ms)");
    drill.startWriter();
    int bad = 0;
    for (const auto &[name, command] : operations) {
        const Tally t = drill.run(command, rounds, kills, rng);
        // Failed commands are printed but don't count here: the exit code tells only of lost rows
        // and broken databases.
        bad += t.lost + t.broken;
        std::printf("%-20s %8d %8d %8d %8d %8d %8d %10lld\n", name, rounds + kills, t.finished, t.failed,
                    t.killed, t.lost, t.broken, static_cast<long long>(rounds ? t.ms / rounds : 0));
        std::fflush(stdout);
    }
    // Waits for the writer's last save, so the log is complete when the figures below are read
    // from it.
    drill.stopWriter();
    std::printf("writer: %d saves committed\n", drill.commits());
    const QMap<QString, int> failures = drill.writerFailures();
    for (auto it = failures.begin(); it != failures.end(); ++it)
        std::printf("writer failed %d times: %s\n", it.value(), qPrintable(it.key()));
    return bad == 0 ? 0 : 1;
}
