#pragma once

#include "platform/money.h"
#include "store/table_layout.h"

#include <QString>

#include <optional>
#include <vector>

namespace qm {

class Database;

// One row of cfb. A null QString is a null column.
struct PrescriptionRow {
    qint64 key = 0;               // 序号
    QString name;                 // 姓名
    QString initials;             // 拼音
    QString sex;                  // 性别
    QString age;                  // 年龄
    QString tel;                  // 电话
    QString address;              // 住址
    QString date;                 // 日期
    QString time;                 // 时间
    QString diagnosis;            // 诊断
    QString symptoms;             // 临床症状
    QString history;              // 既往史
    QString prescription;         // 处方, lines joined by CR LF
    QString advice;               // 备注, lines joined by CR LF
    QString doctor;               // 医生
    QString machineNo;            // 机号
    std::optional<Money> fee = 0; // 收费
    QString followUp;             // 回访情况
    QString followUpDate;         // 回访日期

    RowValues toValues() const;
    static PrescriptionRow fromValues(qint64 key, const RowValues &values);
};

// Appends the row to cfb and gives its 序号 (the row's own key is ignored).
// Throws DbError.
qint64 insertPrescription(Database &db, const PrescriptionRow &row);
// Nothing when no row has the key. Throws DbError.
std::optional<PrescriptionRow> readPrescription(Database &db, qint64 key);
// Stores a follow-up note and its date in the row; false, and nothing
// written, when no row has the key. Throws DbError.
bool saveFollowUp(Database &db, qint64 key, const QString &note, const QString &date);

// The 序号 of the rows whose 日期 lies from first to last (both included,
// compared as the engine compares texts), in stored order, and the sum of
// their fees. Picked through the date index and reading just these columns,
// so a range costs what it holds, however large the table. Throws DbError.
struct DatedPrescriptions {
    std::vector<qint64> keys;
    Money amount = 0;
};
DatedPrescriptions prescriptionsDated(Database &db, const QString &first, const QString &last);

} // namespace qm
