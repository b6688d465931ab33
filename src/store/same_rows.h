#pragma once

#include "platform/database.h"
#include "store/table_layout.h"

#include <QString>

namespace qm {

// Tells whether a row about to be appended repeats a stored one: a
// prescription with the same 机号, 日期, 时间, 姓名 and 处方, or a drug with the
// same 名称, 规格 and 编码. Empty and null texts count as equal (except in
// 日期, 时间 and 名称, which the look-up goes by), and line breaks as equal with
// or without CR. Throws DbError.
class SameRowFinder {
  public:
    // Adds the index the look-up needs to a database that lacks it.
    static SameRowFinder forPrescriptions(Database &db);
    static SameRowFinder forDrugs(Database &db);

    // values in the table's column order.
    bool isStored(const RowValues &values);
    // A digest of the compared columns, to tell repeats within a batch apart.
    QByteArray key(const RowValues &values) const;

  private:
    SameRowFinder(Statement statement, QList<int> columns);
    static QString compared(const RowValues &values, int column);

    Statement statement_;
    QList<int> columns_; // table columns compared, bound as :k0, :k1, ...
};

} // namespace qm
