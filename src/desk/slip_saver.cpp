/*
 * Turns the texts of a slip into a prescription row and writes it, or shows the user why it was
 * not written. The caller hands over the cautions and the user with setCautions before save, which
 * then goes through permission, required fields, fee, caution question and write, stopping at the
 * first that fails. The outcome tells the caller which step that was, so it can place the focus.
 */
#include "desk/slip_saver.h"

#include "app/data_module.h"
#include "app/permission_check.h"
#include "desk/slip_cautions.h"
#include "desk/slip_text.h"
#include "pinyin/hzspell.h"
#include "platform/blank_trim.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/line_breaks.h"
#include "platform/prompter.h"
#include "platform/services.h"
#include "store/audited_rows.h"
#include "store/caution_rules.h"

namespace qm {

QString missingPatientText() {
    return QStringLiteral("请检查姓名、性别、年龄、就诊日期、诊断等项，不能有空值。 ！");
}

QString missingPrescriptionText() {
    return QStringLiteral("请检查顾客用药情况，处方内容不能为空");
}

QString missingFeeText() {
    return QStringLiteral("请进行划价 ！");
}

QString missingDoctorText() {
    return QStringLiteral("请输入门诊医师 ！");
}

QString badFeeNumberText() {
    return QStringLiteral("划价内容不是有效的数字，请重新输入 ！");
}

// The fee is parsed before anything else, so a bad one yields no row at all instead of a row with
// a zero fee. The slip's title is not part of the row.
std::optional<PrescriptionRow> rowFromSlip(const SlipText &slip, const QString &machineNo,
                                           const QString &time) {
    const std::optional<Money> fee = parseMoney(trimBlanks(slip.fee));
    if (!fee)
        return std::nullopt;
    PrescriptionRow row;
    row.name = trimBlanks(slip.name);
    row.initials = trimBlanks(PyHeadOf(slip.name));
    row.sex = trimBlanks(slip.sex);
    row.age = trimBlanks(slip.age);
    row.tel = trimBlanks(slip.tel);
    row.address = trimBlanks(slip.address);
    row.date = trimBlanks(slip.date);
    row.time = time;
    row.diagnosis = trimBlanks(slip.diagnosis);
    row.advice = storedLineBreaks(trimBlanks(slip.advice));
    row.prescription = storedLineBreaks(trimBlanks(slip.prescription));
    row.symptoms = trimBlanks(slip.symptoms);
    row.history = trimBlanks(slip.history);
    row.doctor = trimBlanks(slip.doctor);
    row.machineNo = trimBlanks(machineNo);
    row.fee = *fee;
    return row;
}

SlipSaver::SlipSaver(Database &db, Prompter &prompter, Clock &clock, PermissionGate &gate)
    : db_(db), prompter_(prompter), clock_(clock), gate_(gate) {}

SaveOutcome SlipSaver::save(QWidget *parent, const SlipText &slip, const QString &machineNo) {
    if (!gate_.allows(parent, Permission::SaveSlip))
        return SaveOutcome::Refused;

    // Emptiness is judged on the text as typed: blanks count as filled.
    const QString caption = QStringLiteral("提示");
    // The order of the entries decides which message shows: the first missing one ends the save. A
    // slip with neither diagnosis nor fee gets the patient message and MissingPatient; the fee is
    // asked for on the next try.
    const struct {
        bool missing;
        QString text;
        SaveOutcome outcome;
    } checks[] = {
        {slip.name.isEmpty() || slip.sex.isEmpty() || slip.age.isEmpty() || slip.date.isEmpty() ||
             slip.diagnosis.isEmpty(),
         missingPatientText(), SaveOutcome::MissingPatient},
        {slip.prescription.isEmpty(), missingPrescriptionText(), SaveOutcome::MissingPrescription},
        {slip.fee.isEmpty(), missingFeeText(), SaveOutcome::MissingFee},
        {slip.doctor.isEmpty(), missingDoctorText(), SaveOutcome::MissingDoctor},
    };
    for (const auto &check : checks) {
        if (check.missing) {
            prompter_.notice(parent, caption, check.text);
            return check.outcome;
        }
    }

    // The time is read here, before the caution question and any wait for the file, so neither
    // delays the stored time.
    const std::optional<PrescriptionRow> row = rowFromSlip(slip, machineNo, clock_.timeOfDay());
    if (!row) {
        prompter_.warn(parent, caption, badFeeNumberText());
        return SaveOutcome::BadFee;
    }
    // Asked last, so the doctor decides about cautions on a slip whose fields and fee have already
    // passed.
    const CautionAnswer answer = askAboutCautions(parent, prompter_, cautions_, QStringLiteral("保存"));
    if (answer == CautionAnswer::BackToEdit)
        return SaveOutcome::BackToEdit;
    // No indicator may be set, and calling an empty std::function throws.
    const auto indicate = [this](bool on) {
        if (waiting_)
            waiting_(on);
    };
    try {
        indicate(true);
        if (answer == CautionAnswer::GoOn) {
            // The slip, its entry in the log and the record of going on over
            // its cautions stand or fall together.
            Transaction tx(db_);
            // The row goes in first because the override record carries its key.
            savedKey_ = savePrescriptionLogged(db_, *row);
            insertCautionOverride(
                db_, overrideRecord(cautions_, QStringLiteral("保存"), user_, clock_, machineNo, savedKey_));
            tx.commit();
        } else {
            savedKey_ = savePrescriptionLogged(db_, *row);
        }
        indicate(false);
    } catch (const DbError &e) {
        // Switched off here as well as after a successful write, so the message does not open
        // under a waiting indicator.
        indicate(false);
        // A file held by another program gets a message saying the slip is kept.
        prompter_.show(parent, {caption, Icon::Critical, databaseErrorText(e), Ok});
        return SaveOutcome::DbFailed;
    }
    return SaveOutcome::Saved;
}

} // namespace qm
