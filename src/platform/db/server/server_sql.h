#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm {

// What a statement does, as far as the server connection needs to know: a
// write is logged row by row (see Database::tableChanges).
enum class SqlVerb { Other, Insert, Update, Delete };

// A statement of ours as the server engine takes it.
struct ServerSql {
    QByteArray text;    // ":name" placeholders numbered $1, $2, … in order of first use
    QStringList params; // the name of $1, $2, … without the colon
    SqlVerb verb = SqlVerb::Other;
    QString table;        // the table written, as the server names it (unquoted names in lower case)
    bool returns = false; // the statement has its own "returning" clause
    // Opens or ends a transaction: a connection lost inside one is not made
    // again silently, or the rest of the transaction would run without it.
    enum class Bound { None, Begins, Ends } bound = Bound::None;
};

// Rewrites the few spellings where the two engines differ: placeholders,
// "begin immediate" (the server locks rows, not the file) and char() (the
// server's chr()). Text inside quotes (also E'…' with its backslashes and
// $tag$…$tag$), comments (-- and nested /* */) and a colon of an array
// slice (a[1:2]) are left as they stand, as the server reads them.
ServerSql serverSql(const QString &sql);

} // namespace qm
