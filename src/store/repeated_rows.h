#pragma once

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "store/table_layout.h"

#include <QString>

#include <array>
#include <unordered_set>

namespace qm {

// Tells whether a row about to be appended repeats a stored one: a
// prescription with the same 机号, 日期, 时间, 姓名 and 处方, or a drug with the
// same 名称, 规格 and 编码. Empty and null texts count as equal (except in
// 日期, 时间 and 名称, which the look-up goes by), and line breaks as equal with
// or without CR. Throws DbError.
//
// Rows are grouped by the columns the look-up goes by; each group's stored
// rows are read once and kept as digests, so a workbook of many rows sharing
// one date and time is checked in linear time, not by rescanning the group
// for every row.
class RepeatedRowFinder {
  public:
    // The indexes the look-ups go by are made when the file is opened for work.
    static RepeatedRowFinder forPrescriptions(Database &db);
    static RepeatedRowFinder forDrugs(Database &db);

    // values in the table's column order. True for a stored row and for one
    // passed to remember() before.
    bool isStored(const RowValues &values);
    // A row just appended (or counted as new by a preview), so a later
    // repeat of it is found without reading it back.
    void remember(const RowValues &values);

  private:
    struct Compared {
        int column;
        bool crIgnoredWhenStored; // the stored side drops CR in this column only
    };
    using Digest = std::array<quint64, 2>;
    struct DigestHash {
        size_t operator()(const Digest &d) const { return static_cast<size_t>(d[0]); }
    };
    using Digests = std::unordered_set<Digest, DigestHash>;

    RepeatedRowFinder(Statement groupRows, QList<int> groupColumns, QList<Compared> restColumns);
    static Digest digest(const QStringList &texts);
    // Reads the stored rows of a group the first time it is asked about.
    void load(const QStringList &groupTexts);

    Statement groupRows_;     // the rest columns of the stored rows of one group
    QList<int> groupColumns_; // bound as :k0, :k1, ...
    QList<Compared> restColumns_;
    Digests loadedGroups_; // digests of the group texts read
    Digests rows_;         // digests of group and rest texts, of every row read or remembered
};

} // namespace qm
