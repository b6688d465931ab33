#pragma once

#include "store/reference_rows.h"

#include <QString>
#include <QStringList>

namespace qm {

class Database;

// 名称 of every phrase of a kind, in the database's order. Throws DbError.
QStringList termsOfKind(Database &db, const QString &kind);

// The phrases of a kind whose initials begin with the typed text, Latin
// letters matched without regard to case. The text is matched as text: "%",
// "_" and "\" in it are no wildcards. Throws DbError.
QStringList termsByInitials(Database &db, const QString &kind, const QString &typed);

// The typed text as a like pattern matching from the start, escaped with "\".
QString startsWithPattern(const QString &typed);

} // namespace qm
