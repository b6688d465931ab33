// Kills the companion command with SIGKILL at random moments while it backs
// up, restores, compacts, renumbers or changes the key of a database of a few
// thousand rows, and checks after every kill that data.mdb opens, passes the
// integrity check and holds either the old or the new content, never a mix. A
// backup file under its final name must pass the same check; after a change
// of key, with a key quenmori.ini still names (none stranded).
//
//   maintenance_drill <quenmori-admin> [rounds per operation] [prescriptions] [operation ...]
#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/installer.h"
#include "drill_database.h"
#include "maintenance/database_check.h"
#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "platform/program_folder.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <random>

using namespace qm;

namespace {

const QString kKey = QStringLiteral("qmt_ezc");

// Every prescription's key and name in stored order: a restore that mixed
// two files, lost a committed row or renumbered half a table shows here.
QString contentOf(Database &db) {
    Statement st = db.prepare(QStringLiteral("select 序号, 姓名 from cfb order by 序号"));
    QString text;
    while (st.next())
        text += QString::number(st.int64(0)) + QLatin1Char(':') + st.value(1).toString() + QLatin1Char('\n');
    return text;
}

void makeDatabase(const QString &path, int prescriptions, int seed) {
    bench::makeDrillDatabase(path, kKey, prescriptions, seed, true);
}

struct Outcome {
    int old = 0, fresh = 0, broken = 0, finished = 0;
    qint64 runMs = 0;
};

struct Operation {
    const char *name;
    QStringList args;
};

class Drill {
  public:
    Drill(QString admin, int prescriptions) : admin_(std::move(admin)) {
        home_ = dir_.path();
        oldFile_ = dir_.filePath(QStringLiteral("old.mdb"));
        backupFile_ = dir_.filePath(QStringLiteral("chosen.bak"));
        makeDatabase(oldFile_, prescriptions, 1);
        makeDatabase(backupFile_, prescriptions * 2 / 3, 2);
        FileDatabase old(oldFile_, kKey);
        oldContent_ = contentOf(old);
        FileDatabase chosen(backupFile_, kKey);
        restoredContent_ = contentOf(chosen);
        // The renumbered content: the same names, keys 1…n.
        int n = 0;
        for (const QString &line : oldContent_.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            renumberedContent_ += QString::number(++n) + QLatin1Char(':') +
                                  line.section(QLatin1Char(':'), 1) + QLatin1Char('\n');
    }

    QString chosenFile() const { return backupFile_; }

    Outcome run(const Operation &op, int rounds, std::mt19937 &rng) {
        Outcome outcome;
        reset(op);
        QElapsedTimer whole;
        whole.start();
        if (!runOnce(op, -1))
            std::fprintf(stderr, "%s failed when left alone\n", op.name);
        outcome.runMs = whole.elapsed();
        judge(op, outcome);
        outcome = {0, 0, 0, 0, outcome.runMs};
        for (int i = 0; i < rounds; ++i) {
            reset(op);
            const int delay = std::uniform_int_distribution<int>(0, int(outcome.runMs * 12 / 10))(rng);
            if (runOnce(op, delay))
                ++outcome.finished;
            judge(op, outcome);
        }
        return outcome;
    }

  private:
    QString database() const { return home_ + QStringLiteral("/data.mdb"); }

    // Puts the old database back, after the check has rolled back any
    // journal the killed run left on the current one. A change of key finds
    // the key in quenmori.ini and two backups to take along.
    void reset(const Operation &op) {
        QFile::remove(database());
        QFile::remove(database() + QStringLiteral("-journal"));
        QFile::copy(oldFile_, database());
        QDir(home_ + QStringLiteral("/databackup")).removeRecursively();
        QFile::remove(ProgramFolder(home_).settingsPath());
        if (op.args.first() == QStringLiteral("rekey")) {
            QString error;
            writeKeySetting(ProgramFolder(home_), kKey, std::nullopt, &error);
            QDir().mkpath(home_ + QStringLiteral("/databackup"));
            for (const char *name :
                 {"/databackup/datafile2024-3-14.bak", "/databackup/datafile2024-3-15.bak"})
                QFile::copy(oldFile_, home_ + QLatin1String(name));
        }
    }

    // Runs the command, killing it after delay ms (never when delay < 0).
    // True when it ran to its end.
    bool runOnce(const Operation &op, int delay) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENMORI_HOME"), home_);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(admin_, op.args);
        p.waitForStarted();
        if (delay >= 0 && !p.waitForFinished(delay)) {
            p.kill(); // SIGKILL
            p.waitForFinished(-1);
            return false;
        }
        p.waitForFinished(-1);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    void judge(const Operation &op, Outcome &outcome) {
        const bool rekey = op.args.first() == QStringLiteral("rekey");
        // The key as the desk would find it, finishing a change cut off.
        const ProgramFolder folder(home_);
        const QString key = rekey ? databaseKey(folder) : kKey;
        const DatabaseCheck check = checkDatabaseFile(database(), key);
        QString content;
        if (check.ok()) {
            FileDatabase db(database(), key);
            content = contentOf(db);
        }
        const KeySetting setting = IniFile::of(folder).keySetting();
        QStringList keys{key};
        if (rekey && setting.pending)
            keys << *setting.pending;
        const bool restore = op.args.first() == QStringLiteral("restore");
        const bool renumber = op.args.contains(QStringLiteral("--renumber"));
        const QString fresh = restore ? restoredContent_ : renumber ? renumberedContent_ : oldContent_;
        bool backupsGood = true;
        for (const QFileInfo &file : QDir(home_ + QStringLiteral("/databackup")).entryInfoList(QDir::Files)) {
            if (file.suffix() != QStringLiteral("bak"))
                continue;
            bool opens = false;
            for (const QString &k : keys)
                opens = opens || checkDatabaseFile(file.filePath(), k).ok();
            if (!opens) {
                std::fprintf(stderr, "%s: STRANDED %s\n", op.name, qPrintable(file.fileName()));
                backupsGood = false;
            }
        }
        if (!check.ok() || !backupsGood || (content != oldContent_ && content != fresh)) {
            ++outcome.broken;
            std::fprintf(stderr, "%s: BROKEN %s\n", op.name, qPrintable(check.problem));
        } else if (rekey) {
            ++(key == kKey ? outcome.old : outcome.fresh);
        } else if (content == oldContent_) {
            // For backup and plain compaction the content never changes: all count here.
            ++outcome.old;
        } else {
            ++outcome.fresh;
        }
    }

    QString admin_;
    QTemporaryDir dir_;
    QString home_, oldFile_, backupFile_;
    QString oldContent_, restoredContent_, renumberedContent_;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: maintenance_drill <quenmori-admin> [rounds] [prescriptions] [operation ...]\n");
        return 2;
    }
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 50;
    const int prescriptions = args.size() > 3 ? args.at(3).toInt() : 3000;
    Drill drill(QFileInfo(args.at(1)).absoluteFilePath(), prescriptions);
    std::mt19937 rng(20241213);
    // Only the operations named after the other arguments, when any are.
    const QStringList only = args.mid(4);
    QList<Operation> operations = {
        {"backup", {QStringLiteral("backup")}},
        {"restore", {QStringLiteral("restore"), QString()}},
        {"compact", {QStringLiteral("compact")}},
        {"compact --renumber", {QStringLiteral("compact"), QStringLiteral("--renumber")}},
        // old: the database kept its key; new: it has the new one.
        {"rekey", {QStringLiteral("rekey")}},
    };
    std::printf("%d prescriptions, %d kills per operation\n", prescriptions, rounds);
    std::printf("%-20s %8s %8s %8s %8s %8s %10s\n", "operation", "kills", "finished", "old", "new", "BROKEN",
                "run (ms)");
    int broken = 0;
    for (Operation op : operations) {
        if (!only.isEmpty() && !only.contains(QLatin1String(op.name)))
            continue;
        if (op.args.first() == QStringLiteral("restore"))
            op.args[1] = drill.chosenFile();
        const Outcome o = drill.run(op, rounds, rng);
        broken += o.broken;
        std::printf("%-20s %8d %8d %8d %8d %8d %10lld\n", op.name, rounds, o.finished, o.old, o.fresh,
                    o.broken, static_cast<long long>(o.runMs));
        std::fflush(stdout);
    }
    return broken == 0 ? 0 : 1;
}
