#pragma once

#include "cautions/caution_check.h"

#include <memory>

namespace qm {

class Database;

// The checker of the database's rules in force and its drug table's names.
// Throws DbError.
std::unique_ptr<CautionChecker> cautionCheckerOf(Database &db);

// 既往史 of the patient's earlier prescriptions that speak of an allergy:
// same 姓名 and 电话, saved before `beforeKey` (all when 0). Throws DbError.
QStringList earlierAllergyHistories(Database &db, const QString &name, const QString &tel,
                                    qint64 beforeKey = 0);

} // namespace qm
