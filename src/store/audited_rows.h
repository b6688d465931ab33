#pragma once

#include "store/table_layout.h"

#include <functional>

namespace qm {

class Database;

// The writes of the editors and lists with their entries in the log of
// changes, each write and its entry in one transaction. The tables are the
// keyed ones (序号). Throw DbError.

// Runs insert (which gives the new key) and logs the row added.
qint64 insertLogged(Database &db, const TableLayout &table, const std::function<qint64()> &insert);
// Runs update on the row and logs which columns changed, old → new; nothing
// is logged when no row has the key (update gives false).
bool updateLogged(Database &db, const TableLayout &table, qint64 key, const std::function<bool()> &update);
// Deletes the row and logs what it held; false, and nothing logged, when no
// row has the key.
bool deleteLogged(Database &db, const TableLayout &table, qint64 key);
// The same for a table whose rows go another way than a plain delete.
bool deleteLogged(Database &db, const TableLayout &table, qint64 key, const std::function<bool()> &remove);
// Deletes every row and logs how many (and, for prescriptions, their fees).
qint64 clearLogged(Database &db, const TableLayout &table);

struct PrescriptionRow;
// Saves a prescription from the desk and logs it.
qint64 savePrescriptionLogged(Database &db, const PrescriptionRow &row);
// Stores a follow-up note as saveFollowUp() does and logs the old and new notes.
bool saveFollowUpLogged(Database &db, qint64 key, const QString &note, const QString &date);

struct UserRow;
// The user editor's writes, logged without ever naming a password: an added
// user, a deleted one, and for a change its columns, a new password and the
// permission boxes switched, each an entry of its own.
qint64 insertUserLogged(Database &db, const UserRow &user);
bool deleteUserLogged(Database &db, qint64 key);
bool updateUserLogged(Database &db, qint64 key, const UserRow &user, bool newPassword);

struct Options;
// Stores the settings row and logs which settings changed, old → new.
void writeOptionsLogged(Database &db, const Options &options);

// What the log calls a table ("处方", "药品" …).
QString tableCaption(const TableLayout &table);

} // namespace qm
