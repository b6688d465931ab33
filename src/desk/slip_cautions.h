#pragma once

#include "cautions/caution_check.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace qm {

class Clock;
class Database;
class Prompter;
class PrescriptionIndex;
struct SlipText;

// The caution check of the slip on the desk: the rules and drug table read
// once per opening of a slip, the patient's earlier allergies found through
// the prescriptions' index, and the question Save and Print ask.
class SlipCautions {
  public:
    SlipCautions(Database &db, PrescriptionIndex &index);
    ~SlipCautions();

    // Reads the rules and the drug table's names again when either may have
    // changed since they were read (here, by another program or computer, or
    // the file replaced). Throws DbError.
    void reload();
    // What the slip holds; nothing for a slip without Rp. Reads the rules on
    // first use. Earlier visits count when both name and telephone are the
    // slip's. `waitForIndex`: bring the index up to date first, as Save
    // and Print do; while typing, an index still being read is passed over.
    QList<Caution> check(const SlipText &slip, bool waitForIndex = false);

  private:
    QStringList earlierHistories(const QString &name, const QString &tel, bool waitForIndex);

    Database &db_;
    PrescriptionIndex &index_;
    std::unique_ptr<CautionChecker> checker_;
    // What the database looked like when the checker was built.
    struct ReadAt {
        quint64 generation = 0;
        qint64 dataVersion = 0, schemaVersion = 0, drugWrites = 0, ruleWrites = 0;
        bool operator==(const ReadAt &) const = default;
    };
    ReadAt readAt_;
    QString patient_;
    std::optional<QStringList> earlier_;
};

// What Save or Print says about a slip with cautions: the question, answered
// by going back to the slip (the default) or going on.
enum class CautionAnswer { NothingToAsk, GoOn, BackToEdit };
// action: "保存" or "打印".
CautionAnswer askAboutCautions(QWidget *parent, Prompter &prompter, const QList<Caution> &cautions,
                               const QString &action);
QString cautionQuestionText(const QList<Caution> &cautions, const QString &action);

// Print's question: asks when a caution asks, records going on (an unsaved
// slip has no 序号). False when the doctor goes back to the slip. Throws DbError.
bool confirmPrintOverCautions(QWidget *parent, Prompter &prompter, Database &db,
                              const QList<Caution> &cautions, const QString &user, const Clock &clock,
                              const QString &machineNo);

// The record of going on over the cautions: who, when, which slip, which rules.
struct CautionOverrideRow;
CautionOverrideRow overrideRecord(const QList<Caution> &cautions, const QString &action, const QString &user,
                                  const Clock &clock, const QString &machineNo, qint64 prescriptionKey = 0);

} // namespace qm
