#pragma once

#include "cautions/caution_check.h"

#include <QDate>
#include <QList>

namespace qm {

class Database;

// A stored prescription that breaks a rule, once for each caution.
struct CautionReviewRow {
    qint64 key = 0; // 序号
    QString date;   // 日期
    QString name;   // 姓名
    Caution caution;
};

// The stored prescriptions dated from..to checked as the desk checks a slip,
// each with the allergies of the same patient's earlier prescriptions, in
// 序号 order. Throws DbError.
QList<CautionReviewRow> reviewStoredPrescriptions(Database &db, const CautionChecker &checker,
                                                  const QDate &from, const QDate &to);

} // namespace qm
