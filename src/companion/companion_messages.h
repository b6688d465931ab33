#pragma once
// What the companion says to a clinic: every line in Chinese, the engine's
// own words (for whoever supports the clinic) on a line after it.
#include "platform/db/database.h"

#include <QString>

#include <exception>

namespace qm {

// Writes "quenmori-admin: " and the text on the error stream; gives exit status 1.
int failWith(const QString &text);
// A database failure: what happened and what to do, then the engine's words;
// a file that does not open with the key names what is wrong with the key
// setting of the program folder, when something is.
QString explainedInFolder(const DbError &error);
int failWith(const DbError &error);
// Any other failure a command did not foresee (out of memory, a library's
// own exception): said as such, with its words.
int failWith(const std::exception &error);

// Before a command writes into the database file: refuses one that cannot be
// written, or one that fails its quick check (the damage message). Throws DbError.
void checkBeforeWriting(Database &db);

} // namespace qm
