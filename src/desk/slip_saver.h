#pragma once

#include "platform/money.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace qm {

class Clock;
class Database;
class Prompter;
struct SlipText;

// One new row of cfb, every text trimmed.
struct PrescriptionRow {
    QString name;         // 姓名
    QString initials;     // 拼音
    QString sex;          // 性别
    QString age;          // 年龄
    QString tel;          // 电话
    QString address;      // 住址
    QString date;         // 日期
    QString time;         // 时间
    QString diagnosis;    // 诊断
    QString advice;       // 备注
    QString prescription; // 处方, lines joined by CR LF
    QString symptoms;     // 临床症状
    QString history;      // 既往史
    QString doctor;       // 医生
    QString machineNo;    // 机号
    Money fee = 0;        // 收费
};

// The row a slip becomes when saved at the given time; nothing when the fee
// is not a number.
std::optional<PrescriptionRow> rowFromSlip(const SlipText &slip, const QString &machineNo,
                                           const QString &time);

// Appends the row to cfb and gives its 序号. Throws DbError.
qint64 insertPrescription(Database &db, const PrescriptionRow &row);

// What saving the slip came to, and where the focus belongs after a refusal.
enum class SaveOutcome {
    Saved,
    Refused,
    MissingPatient,
    MissingPrescription,
    MissingFee,
    MissingDoctor,
    BadFee,
    DbFailed
};

// The desk's Save command (NSaveClick) up to the stored row: the permission,
// the required fields in their order, the row with its initials, time and
// machine number. Every refusal is shown to the user; nothing is written then.
class SlipSaver {
  public:
    using PermissionCheck = std::function<bool(QWidget *parent, const QString &userName, int number)>;

    SlipSaver(Database &db, Prompter &prompter, Clock &clock);
    SlipSaver(Database &db, Prompter &prompter, Clock &clock, PermissionCheck check);

    SaveOutcome save(QWidget *parent, const SlipText &slip, const QString &machineNo,
                     const QString &userName);

  private:
    Database &db_;
    Prompter &prompter_;
    Clock &clock_;
    PermissionCheck check_;
};

// The messages of the required-field checks and of a fee that is no number.
QString missingPatientText();
QString missingPrescriptionText();
QString missingFeeText();
QString missingDoctorText();
QString badFeeNumberText();

} // namespace qm
