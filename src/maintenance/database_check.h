#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace qm {

class Database;

// The number of rows of each of our tables, in the order the tables are created.
using RowCounts = QList<QPair<QString, qint64>>;

// Counts the rows of every table. Throws DbError.
RowCounts countAllRows(Database &db);
// "cfb 25, ypb 30, ..." for the companion command and error texts.
QString describeCounts(const RowCounts &counts);

// What a look into a database file found: empty problem when the file opens
// with the key, has a version the program can use or upgrade, holds all our
// tables (at the current version) and passes the engine's integrity check.
struct DatabaseCheck {
    QString problem;
    bool keyRefused = false; // the file does not open with the key (another key, or not a database)
    int version = 0;         // the file's schema version, once it opened
    RowCounts counts;        // only for a file at the current version: an older one lacks tables
    bool ok() const { return problem.isEmpty(); }
};

// Examines the file at path with its own connection; reads every page. tick
// is called now and then while the engine checks.
DatabaseCheck checkDatabaseFile(const QString &path, const QString &key,
                                const std::function<void()> &tick = {});

// The same look into a server database through db's connection: it is at a
// version the program can use, holds all our tables, and every table answers
// a count (the server keeps its own pages whole; there is no file to read);
// counts are given for an older version too.
DatabaseCheck checkServerDatabase(Database &db);

} // namespace qm
