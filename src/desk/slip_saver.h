#pragma once

#include "cautions/caution_check.h"
#include "platform/money.h"
#include "store/prescriptions.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace qm {

class Clock;
class Database;
class PermissionGate;
class Prompter;
struct SlipText;

// The row a slip becomes when saved at the given time; nothing when the fee
// is not a number.
std::optional<PrescriptionRow> rowFromSlip(const SlipText &slip, const QString &machineNo,
                                           const QString &time);


// What saving the slip came to, and where the focus belongs after a refusal.
enum class SaveOutcome {
    Saved,
    Refused,
    MissingPatient,
    MissingPrescription,
    MissingFee,
    MissingDoctor,
    BadFee,
    DbFailed,
    // The doctor went back to the slip from the caution question.
    BackToEdit
};

// The desk's Save command (saveSlip) up to the stored row: the permission,
// the required fields in their order, the row with its initials, time and
// machine number. Every refusal is shown to the user; nothing is written then.
class SlipSaver {
  public:
    SlipSaver(Database &db, Prompter &prompter, Clock &clock, PermissionGate &gate);

    SaveOutcome save(QWidget *parent, const SlipText &slip, const QString &machineNo);

    // What the caution check found on the slip; with a caution that asks,
    // Save asks after its own checks, and going on is recorded for `user`.
    void setCautions(QList<Caution> cautions, QString user) {
        cautions_ = std::move(cautions);
        user_ = std::move(user);
    }
    // The 序号 of the row written by the last successful save.
    qint64 savedKey() const { return savedKey_; }

    // Told true while the row is being written (which may wait for another
    // program holding the file) and false before any message shows.
    void setWaitIndicator(std::function<void(bool)> indicator) { waiting_ = std::move(indicator); }

  private:
    Database &db_;
    Prompter &prompter_;
    Clock &clock_;
    PermissionGate &gate_;
    std::function<void(bool)> waiting_;
    QList<Caution> cautions_;
    QString user_;
    qint64 savedKey_ = 0;
};

// The messages of the required-field checks and of a fee that is no number.
QString missingPatientText();
QString missingPrescriptionText();
QString missingFeeText();
QString missingDoctorText();
QString badFeeNumberText();

} // namespace qm
