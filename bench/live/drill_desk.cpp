// One desk computer of a clinic sharing a database server, without a window:
// it reads the prescription index, then for a while saves a slip every 200 ms
// and, after each save, brings the index up to date and searches it for the
// patient just saved, as the desk does after a save and a keystroke. Run
// several at once against one server (drill.sh does) while the server is
// restarted, to see that every reported save is really stored and how long a
// desk takes to save again after the server comes back.
//
//   QUENMORI_HOME=FOLDER drill_desk COMPUTER SECONDS OUT [GO]
//
// FOLDER holds quenmori.ini with [database] engine=postgresql and the
// program's role as user. Patients are named 演练<COMPUTER>-<sequence>.
// When the saves are over, OUT.saving is written; the last index read waits
// for the file GO (when given) so that it comes after every other writer is
// done. Results go to OUT (JSON) and the final index to OUT.ids, a 序号 a line.
#include "app/database_key.h"
#include "desk/slip_saver.h"
#include "desk/slip_text.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "store/prescription_index.h"
#include "store/prescriptions.h"
#include "store/source_lists_sql.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace qm;

namespace {

constexpr int kSaveEveryMs = 200;
// A failed save is tried again after this, as a user would press Save again.
constexpr int kRetryAfterMs = 500;
// How long the last index read keeps trying while the server is away.
constexpr int kFinalReadTries = 120;

double msSince(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

struct Spread {
    double median = 0, p95 = 0, worst = 0;
};

Spread spreadOf(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

QJsonObject toJson(const Spread &s, std::size_t count) {
    return {{QStringLiteral("count"), qint64(count)},
            {QStringLiteral("median_ms"), s.median},
            {QStringLiteral("p95_ms"), s.p95},
            {QStringLiteral("worst_ms"), s.worst}};
}

// A slip as a user fills it; only the name differs from one to the next.
SlipText slipFor(const QString &name, int computer) {
    SlipText slip;
    slip.name = name;
    slip.sex = computer % 2 ? QStringLiteral("男") : QStringLiteral("女");
    slip.age = QStringLiteral("42");
    slip.date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    slip.tel = QStringLiteral("1380000%1").arg(computer, 4, 10, QLatin1Char('0'));
    slip.address = QStringLiteral("人民路%1号").arg(computer);
    slip.symptoms = QStringLiteral("发热，咳嗽");
    slip.history = QStringLiteral("无");
    slip.diagnosis = QStringLiteral("上呼吸道感染");
    slip.prescription = QStringLiteral("阿莫西林胶囊  0.25g*24\n    用法:口服 0.5g tid");
    slip.advice = QStringLiteral("多饮水，注意休息");
    slip.fee = QStringLiteral("25.5");
    slip.doctor = QStringLiteral("李医生");
    return slip;
}

// A time the server was away for this desk: from the first failed statement
// to the first save that went through after it.
struct Outage {
    qint64 startedAt = 0; // ms since the epoch
    int failures = 0;
    std::optional<double> catchUpMs;
};

class Desk {
  public:
    Desk(int computer, Database &db)
        : computer_(computer), machineNo_(QStringLiteral("D%1").arg(computer)), db_(db),
          keys_(prescriptionListSql()) {}

    bool readIndex() {
        QElapsedTimer t;
        t.start();
        try {
            keys_.refresh(db_);
        } catch (const DbError &e) {
            std::fprintf(stderr, "drill_desk %d: index not read: %s\n", computer_, qPrintable(e.message()));
            return false;
        }
        firstReadMs_ = msSince(t);
        std::printf("desk %d: index of %zu rows read in %.0f ms\n", computer_, keys_.ids().size(),
                    firstReadMs_);
        std::fflush(stdout);
        return true;
    }

    void run(int seconds) {
        QElapsedTimer clock;
        clock.start();
        const qint64 end = qint64(seconds) * 1000;
        qint64 due = 0;
        int sequence = 1;
        while (clock.elapsed() < end) {
            if (clock.elapsed() < due)
                QThread::msleep(due - clock.elapsed());
            const QString name =
                QStringLiteral("演练%1-%2").arg(computer_).arg(sequence, 6, 10, QLatin1Char('0'));
            if (save(name)) {
                ++sequence;
                due += kSaveEveryMs;
                search(name);
            } else {
                due = clock.elapsed() + kRetryAfterMs;
            }
            // Behind after a wait: the next slip comes now, not a burst of them.
            due = std::max(due, clock.elapsed());
        }
    }

    // After the others have stopped writing: the index as this desk ends up with it.
    bool finalRead() {
        for (int i = 0; i < kFinalReadTries; ++i) {
            try {
                keys_.refresh(db_);
                return true;
            } catch (const DbError &e) {
                noteFailure(QStringLiteral("final index read"), e);
                QThread::msleep(1000);
            }
        }
        return false;
    }

    bool write(const QString &out, bool finalOk) const {
        QJsonArray saved, failed, outages;
        for (const auto &[key, name] : saved_)
            saved.append(QJsonArray{key, name});
        for (const auto &[at, what] : failures_)
            failed.append(QJsonObject{{QStringLiteral("at"), at}, {QStringLiteral("message"), what}});
        for (const Outage &o : outages_) {
            QJsonObject j{{QStringLiteral("at"), o.startedAt}, {QStringLiteral("failures"), o.failures}};
            if (o.catchUpMs)
                j.insert(QStringLiteral("catch_up_ms"), *o.catchUpMs);
            outages.append(j);
        }
        const QJsonObject result{
            {QStringLiteral("computer"), computer_},
            {QStringLiteral("machine_no"), machineNo_},
            {QStringLiteral("first_index_read_ms"), firstReadMs_},
            {QStringLiteral("saved"), saved},
            {QStringLiteral("failures"), failed},
            {QStringLiteral("outages"), outages},
            {QStringLiteral("save"), toJson(spreadOf(saveMs_), saveMs_.size())},
            {QStringLiteral("keystroke"), toJson(spreadOf(keystrokeMs_), keystrokeMs_.size())},
            {QStringLiteral("refresh"), toJson(spreadOf(refreshMs_), refreshMs_.size())},
            {QStringLiteral("search"), toJson(spreadOf(searchMs_), searchMs_.size())},
            {QStringLiteral("search_misses"), searchMisses_},
            {QStringLiteral("final_index_read"), finalOk},
            {QStringLiteral("final_index_rows"), qint64(keys_.ids().size())},
        };
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QJsonDocument(result).toJson(QJsonDocument::Indented));
        if (!file.flush())
            return false;
        file.close();
        QFile ids(out + QStringLiteral(".ids"));
        if (!ids.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray lines;
        lines.reserve(qsizetype(keys_.ids().size()) * 8);
        for (qint64 id : keys_.ids())
            lines.append(QByteArray::number(id)).append('\n');
        return ids.write(lines) == lines.size() && ids.flush();
    }

    void summary() const {
        const Spread save = spreadOf(saveMs_), keystroke = spreadOf(keystrokeMs_);
        std::printf("desk %d: %zu saved, %zu failures; save median %.1f ms, keystroke median %.1f ms\n",
                    computer_, saved_.size(), failures_.size(), save.median, keystroke.median);
    }

  private:
    bool save(const QString &name) {
        const std::optional<PrescriptionRow> row = rowFromSlip(
            slipFor(name, computer_), machineNo_, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        QElapsedTimer t;
        t.start();
        try {
            const qint64 key = insertPrescription(db_, *row);
            saveMs_.push_back(msSince(t));
            saved_.emplace_back(key, name);
            if (!outages_.empty() && !outages_.back().catchUpMs)
                outages_.back().catchUpMs =
                    double(QDateTime::currentMSecsSinceEpoch() - outages_.back().startedAt);
            return true;
        } catch (const DbError &e) {
            noteFailure(QStringLiteral("save"), e);
            return false;
        }
    }

    // What the user waits for between the save and the list showing the
    // patient: the index brought up to date and one filter over it.
    void search(const QString &name) {
        QElapsedTimer t;
        t.start();
        try {
            keys_.refresh(db_);
        } catch (const DbError &e) {
            noteFailure(QStringLiteral("index refresh"), e);
            return;
        }
        const double refreshed = msSince(t);
        QElapsedTimer s;
        s.start();
        const std::vector<qint64> found = keys_.match(prescription_key::NameText, name, MatchFrom::Anywhere);
        searchMs_.push_back(msSince(s));
        keystrokeMs_.push_back(msSince(t));
        refreshMs_.push_back(refreshed);
        if (found.size() != 1 || found.front() != saved_.back().first)
            ++searchMisses_;
    }

    void noteFailure(const QString &during, const DbError &e) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        failures_.emplace_back(now, during + QStringLiteral(": ") + e.message());
        if (outages_.empty() || outages_.back().catchUpMs)
            outages_.push_back({now, 0, std::nullopt});
        ++outages_.back().failures;
    }

    int computer_;
    QString machineNo_;
    Database &db_;
    PrescriptionIndex keys_;
    double firstReadMs_ = 0;
    std::vector<std::pair<qint64, QString>> saved_;
    std::vector<std::pair<qint64, QString>> failures_;
    std::vector<Outage> outages_;
    std::vector<double> saveMs_, keystrokeMs_, refreshMs_, searchMs_;
    qint64 searchMisses_ = 0;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: QUENMORI_HOME=FOLDER drill_desk COMPUTER SECONDS OUT [GO]\n");
        return 2;
    }
    const int computer = args[1].toInt();
    const int seconds = args[2].toInt();
    const QString out = args[3];
    const QString go = args.size() > 4 ? args[4] : QString();

    std::unique_ptr<Database> db;
    try {
        db = connectConfiguredDatabase(ProgramFolder::fromEnvironment());
        if (!db->serverTarget()) {
            std::fprintf(stderr, "drill_desk: quenmori.ini names no database server\n");
            return 2;
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "drill_desk: %s\n", qPrintable(e.message()));
        return 1;
    }
    Desk desk(computer, *db);
    if (!desk.readIndex())
        return 1;
    desk.run(seconds);

    QFile saving(out + QStringLiteral(".saving"));
    if (saving.open(QIODevice::WriteOnly))
        saving.close();
    if (!go.isEmpty()) {
        while (!QFile::exists(go))
            QThread::msleep(200);
    }
    const bool finalOk = desk.finalRead();
    if (!desk.write(out, finalOk)) {
        std::fprintf(stderr, "drill_desk: cannot write %s\n", qPrintable(out));
        return 1;
    }
    desk.summary();
    return finalOk ? 0 : 1;
}
