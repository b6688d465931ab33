#pragma once

#include "store/edit_mode.h"
#include "store/user_rows.h"

#include <bitset>
#include <vector>

class QWidget;

namespace qm {

class Database;
class Prompter;

// The number of the built-in administrator: nobody deletes it, and only it
// edits its own row.
inline const QString kAdminNumber = QStringLiteral("001");

// What the edit panel holds, as typed.
struct UserEntries {
    QString name;     // Name1
    QString number;   // Bh
    QString tel;      // Tel
    QString password; // Pass1
    QString remark;   // mmo1
    std::bitset<kPermissionCount> permissions;
};

// The permission boxes as the editor opens: 1-12, 15, 19, 21 and 23-27.
std::bitset<kPermissionCount> initialPermissionTicks();

enum class UserSaveOutcome {
    Added,
    Edited,
    MissingPassword, // adding with an empty password box: it takes the focus
    MissingName,     // an empty name box takes the focus
    Incomplete,      // a name of blanks only: refused, the focus stays
    NumberInUse,
    NameInUse, // another user has the name: the name box takes the focus
    RowGone, // the row being edited was deleted meanwhile
    DbFailed,
};

struct UserSaveResult {
    UserSaveOutcome outcome;
    qint64 key = 0; // the row added or edited
};

// The users editor's rules, apart from its window. Every message is shown
// here; a database error is shown in the engine's words and changes nothing.
class UserRules {
  public:
    UserRules(Database &db, Prompter &prompter, QString loggedInNumber)
        : db_(db), prompter_(prompter), loggedInNumber_(std::move(loggedInNumber)) {}

    // All users in stored order. Throws DbError.
    std::vector<qint64> listAll();

    // Whether the selected user may be edited: only the administrator edits
    // the administrator's row.
    bool mayEdit(QWidget *parent, const UserRow &selected);

    // Asks first; true when the row was deleted. The administrator's row is
    // never deleted.
    bool remove(QWidget *parent, qint64 key, const UserRow &selected);

    // Adds a user, or stores the edit of the row the mode is bound to. A new
    // password is stored as its hash; an edit with an empty password box
    // keeps the stored one, turned into its hash when it was plain text.
    UserSaveResult save(QWidget *parent, const EditMode &mode, const UserEntries &entries);

  private:
    UserSaveResult add(QWidget *parent, const UserEntries &entries);
    UserSaveResult edit(QWidget *parent, qint64 key, const UserEntries &entries);
    // Refuses a name another row carries, saying so.
    bool nameInUse(QWidget *parent, const QString &name, qint64 except);
    void showDbError(QWidget *parent, const QString &message);

    Database &db_;
    Prompter &prompter_;
    QString loggedInNumber_;
};

} // namespace qm
