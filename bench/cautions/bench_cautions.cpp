// The caution check's speed: one 40-line slip against 20,000 drug names and
// 500 rules, and, given a database (make_desk_db makes one), the review of
// every stored prescription with its rules and drug table padded to 500 rules.
//
//   bench_cautions [data.mdb [key]]
#include "cautions/caution_check.h"
#include "cautions/caution_review.h"
#include "cautions/caution_source.h"
#include "desk/slip_cautions.h"
#include "desk/slip_text.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "store/caution_rules.h"
#include "store/prescription_index.h"
#include "store/source_lists_sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace qm;

namespace {

// Ideographs the made-up names are drawn from.
const QString kPool =
    QStringLiteral("阿莫西林布洛芬头孢克肟氯雷他定奥美拉唑二甲双胍硝苯地平复方维生素黄芪当归党参白术"
                   "茯苓川芎板蓝根连花清瘟金银花连翘桔梗薄荷荆芥防风柴胡黄芩栀子");

// Both bounds are inclusive, hence the size less one for the pool index. Each ideograph in the
// pool is a single QChar, so indexing never splits one.
QString madeUpName(std::mt19937 &rng, int shortest, int longest) {
    std::uniform_int_distribution<int> length(shortest, longest), pick(0, int(kPool.size()) - 1);
    QString name;
    for (int n = length(rng); n > 0; --n)
        name += kPool[pick(rng)];
    return name;
}

// Names are drawn independently, so the same one may come up twice; count is the number of
// entries, not of distinct names.
QStringList madeUpDrugs(std::mt19937 &rng, int count) {
    QStringList drugs;
    while (drugs.size() < count)
        drugs << madeUpName(rng, 3, 8);
    return drugs;
}

// The shipped rules and the clinic's own pairs up to `count`.
QList<CautionRuleRow> paddedRules(QList<CautionRuleRow> rules, std::mt19937 &rng, int count) {
    // A list that already has count rules or more comes back unchanged; nothing is cut off.
    while (rules.size() < count) {
        CautionRuleRow row;
        row.kind = caution_kind::Custom;
        row.drugA = madeUpName(rng, 4, 6);
        // Two alternative names joined by the ideographic comma, so each added rule has more than
        // one name to look for on its first side.
        row.namesA = madeUpName(rng, 4, 6) + QStringLiteral("、") + madeUpName(rng, 4, 6);
        row.drugB = madeUpName(rng, 4, 6);
        rules << row;
    }
    return rules;
}

// Forty lines, herbal and Western, with a 十八反 pair among them.
QString fortyLineSlip(std::mt19937 &rng, const QStringList &drugs) {
    // Needs at least one drug, or the upper bound would fall below the lower.
    std::uniform_int_distribution<int> pick(0, int(drugs.size()) - 1);
    QStringList lines;
    // The pair is 甘草 with 海藻, first and last in the list, so both turn up only if the loop gets
    // through all six herbs.
    const QStringList herbs = {QStringLiteral("炙甘草"), QStringLiteral("法半夏"), QStringLiteral("黄芪"),
                               QStringLiteral("当归"),   QStringLiteral("浙贝母"), QStringLiteral("海藻")};
    for (int i = 0; i < 40; ++i) {
        // Every third line is a herb: 14 of the 40, at i = 0, 3, up to 39. i / 3 runs from 0 to 13
        // and wraps after six, so 海藻 first appears at i = 15.
        if (i % 3 == 0)
            lines << herbs[i / 3 % herbs.size()] + QStringLiteral("10g");
        else
            lines << drugs[pick(rng)] + QStringLiteral("片 0.25g×24片 用法：口服 0.5g tid");
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Sorts its own copy and must not be given an empty list. For an even count it takes the upper
// middle value: of 5000 runs, v[2500].
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void benchOneSlip() {
    // A fixed seed repeats the same drugs, rules and slip on each run of a build, so figures can
    // be compared. All three draw from this one generator in turn, so changing the order or number
    // of draws changes what follows.
    std::mt19937 rng(41);
    const QStringList drugs = madeUpDrugs(rng, 20000);
    const QList<CautionRuleRow> rules = paddedRules(defaultCautionRules(), rng, 500);
    QElapsedTimer clock;
    // Started after the names are made up, so only the building of the checker is timed.
    clock.start();
    const CautionChecker checker(rules, drugs);
    const double buildMs = double(clock.nsecsElapsed()) / 1e6;

    CautionInput slip;
    slip.prescription = fortyLineSlip(rng, drugs);
    slip.history = QStringLiteral("高血压10年，青霉素过敏");
    slip.sex = QStringLiteral("女");
    slip.age = QStringLiteral("32");
    slip.diagnosis = QStringLiteral("咳嗽");
    std::vector<double> us;
    int found = 0;
    for (int i = 0; i < 5000; ++i) {
        // Restarted for each check, so storing the previous figure is not counted. The slip stays
        // the same, and the count kept from the last run stands for them all.
        clock.restart();
        found = int(checker.check(slip).size());
        us.push_back(double(clock.nsecsElapsed()) / 1e3);
    }
    std::printf("one slip: %d drugs, %d rules, %lld characters in 40 lines, %d cautions found\n",
                int(drugs.size()), checker.ruleCount(), static_cast<long long>(slip.prescription.size()),
                found);
    std::printf("  automaton built in %.1f ms (once per rule or drug change)\n", buildMs);
    std::printf("  check of the slip: median %.1f us, slowest %.1f us (5000 runs)\n", medianOf(us),
                *std::max_element(us.begin(), us.end()));
}

void benchReview(const QString &path, const QString &key) {
    FileDatabase db(path, key);
    std::mt19937 rng(41);
    QElapsedTimer clock;
    // Unlike in benchOneSlip, this time also takes in reading the drugs and rules from the
    // database and making up the padding, besides building the checker.
    clock.start();
    QStringList drugs;
    Statement st = db.prepare(QStringLiteral("select 名称 from ypb"));
    while (st.next())
        drugs << st.value(0).toString();
    const CautionChecker checker(paddedRules(readCautionRules(db), rng, 500), drugs);
    const double buildMs = double(clock.nsecsElapsed()) / 1e6;
    // Counted before the clock restarts, so the query does not add to the review's time.
    const qint64 rows = db.scalar(QStringLiteral("select count(*) from cfb")).toLongLong();
    clock.restart();
    // The dates are set far apart so that the range does not limit the review to a recent period.
    const QList<CautionReviewRow> found =
        reviewStoredPrescriptions(db, checker, QDate(1900, 1, 1), QDate(2999, 12, 31));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // One prescription can carry several cautions, so the keys are gathered in a set: rows with
    // keys 7, 7 and 9 are three cautions on two prescriptions.
    QSet<qint64> slips;
    for (const CautionReviewRow &r : found)
        slips.insert(r.key);
    std::printf("review: %lld stored prescriptions, %d drugs, %d rules (rules and drugs read in %.0f ms)\n",
                static_cast<long long>(rows), int(drugs.size()), checker.ruleCount(), buildMs);
    std::printf("  whole check in %.1f s: %lld cautions on %lld prescriptions\n", seconds,
                static_cast<long long>(found.size()), static_cast<long long>(slips.size()));

    // What Save adds to a slip: the check with the patient's earlier visits
    // found through the desk's index (read once, as after a login).
    PrescriptionIndex index(prescriptionListSql());
    // Done outside the timed loop, as the desk has its index read already when a slip is saved.
    index.refresh(db);
    // A real patient with a telephone number is borrowed, so that there is at least one stored
    // visit to find. The comparison also leaves out rows where the number is null.
    Statement patient = db.prepare(QStringLiteral("select 姓名, 电话 from cfb where 电话 <> '' limit 1"));
    patient.next();
    SlipText slip;
    slip.name = patient.value(0).toString();
    slip.tel = patient.value(1).toString();
    slip.sex = QStringLiteral("男");
    slip.age = QStringLiteral("40");
    slip.prescription = fortyLineSlip(rng, drugs);
    SlipCautions desk(db, index);
    // Loads what the check needs before the timing starts, so the median covers the check alone.
    desk.reload();
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        clock.restart();
        desk.check(slip, true);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("  at Save, with the patient's earlier visits (%s): median %.2f ms\n", qPrintable(slip.tel),
                medianOf(ms));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Needs no database, so it runs each time; the review follows only when a file is named.
    benchOneSlip();
    if (argc > 1) {
        try {
            benchReview(QString::fromLocal8Bit(argv[1]),
                        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("qmt_ezc"));
        } catch (const DbError &e) {
            // By now the figures for the single slip are already printed; a database error costs
            // only the rest of the review and sets the exit code to 1.
            std::fprintf(stderr, "bench_cautions: %s\n", qPrintable(e.message()));
            return 1;
        }
    }
    return 0;
}
