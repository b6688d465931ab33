#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace qm {

class Database;

// Rows copied so far and the rows to copy in all; called now and then (about
// every 50,000 rows and at the end of each table), never for every row.
using CopyProgress = std::function<void(qint64 done, qint64 total)>;

// What a copy found equal on both sides.
struct CopySummary {
    std::vector<std::pair<QString, qint64>> counts; // rows of each table, in allTables() order
    qint64 rows = 0;
    qint64 fees = 0;           // the sum of the prescriptions' 收费, in 1/10000 yuan
    qint64 filledInitials = 0; // rows copied with a null 拼音, given their name's initials
};

// Copies the clinic's database file onto a server database that holds none
// of our tables yet, through the connection of the schema's owner: the
// tables, every row with its key (tables without one keep the file's row
// numbers), the key counters set past the highest key the file ever gave,
// the rights of the program's role (when named). Before the end the row
// counts of every table and the sum of the fees are compared on both sides.
// All in one transaction: on any failure or difference the server is left as
// it was. Throws DbError in Chinese; a database already holding our tables is
// refused and left alone.
CopySummary pushToServer(Database &file, Database &serverOwner, const QString &programRole,
                         const CopyProgress &progress = {});

// Copies the server's database into a new database file at outPath, encrypted
// with key: every row with its key, the key counters where the server's are.
// Counts and fee sums are compared before the file is put in place; on any
// failure no file is left. Refuses an existing file. Throws DbError in Chinese.
CopySummary pullFromServer(Database &server, const QString &outPath, const QString &key,
                           const CopyProgress &progress = {});

} // namespace qm
