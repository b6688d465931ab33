#pragma once

#include "platform/db/params.h"
#include "store/table_layout.h"

#include <QList>
#include <QString>

#include <vector>

namespace qm {

// How PrescriptionIndex holds one key column.
enum class KeyKind {
    Folded, // a search text, folded for caseless matching
    Exact,  // a text kept as stored, for comparing ranges (dates)
    Amount, // a whole number (1/10000 yuan), for sums
    Label,  // a text of few distinct values (a doctor, a machine), kept as a
            // number per row into a list of the texts, for grouping
};

// The statements behind the three source lists of the desk. Each list keeps
// the joined search texts of its rows in memory (see PrescriptionIndex) and reads
// whole rows by 序号 only for the rows the grid shows.
struct SourceListSql {
    QString table;
    // 序号 and the search texts of every row, in stored order. A join with a
    // null column stays null, so such a row never matches a filter.
    QString keys;
    // The same for the rows added after :last.
    QString keysAfter;
    // One whole row by its 序号.
    QString row;
    // The kind of each key column after 序号; columns not named are Folded.
    QList<KeyKind> kinds = {};
    // Further values both key statements bind, such as a term kind.
    Params params = {};
    // The keys of one row by its 序号 (":id"), to apply updates and deletes
    // without reading every row; when empty, only appended rows are.
    QString keysOf = {};
};

// What a list's statements are made of: its table and, for each key column,
// the table's columns joined into that search text (a misspelt column is
// refused when the statements are made).
struct SourceListShape {
    struct Key {
        std::vector<const char *> joined; // column names, UTF-8
        KeyKind kind = KeyKind::Folded;
        // Each column as the engine's quote() gives it, one blank apart, so
        // that a null column stays apart from an empty one and the columns
        // can be told apart again (a label of two columns).
        bool quoted = false;
    };
    const TableLayout &table;
    QList<Key> keys;
    // A condition every listed row meets, such as a term kind ("标识 = :bs"),
    // with the values it binds.
    QString where = {};
    Params params = {};
    // Lists in key order, as a list that must keep the stored order says.
    bool inKeyOrder = false;
    // Whether updates and deletes are applied by the row's key (keysOf). A
    // list with a condition never is: that statement binds only the key.
    bool keysByRow = true;
};

SourceListSql sourceListSql(const SourceListShape &shape);

// Drugs: searched over 名称+拼音+规格, anywhere.
SourceListSql drugListSql();
// Formulas: searched over 名称+拼音+诊断, anywhere.
SourceListSql formulaListSql();

// Prescriptions, for the desk's earlier-prescription list and the records
// browser alike (one index, owned by the session, serves both): the key
// columns are numbered by PrescriptionKey.
namespace prescription_key {
enum : int {
    NameText = 0, // 姓名+拼音+性别, matched anywhere
    Tel = 1,      // 电话, matched from the start
    Doctor = 2,   // 医生, matched from the start
    Date = 3,     // 日期, compared as stored text
    Fee = 4,      // 收费, summed
    // 医生 and 机号 quoted, one label per pair: the takings' groups by doctor
    // and by computer come from the rows already held.
    DoctorMachine = 5,
};
}

SourceListSql prescriptionListSql();

} // namespace qm
