#pragma once

#include "app/login_users.h"

namespace qm {

class Database;

// The screen lock's password check against the logged-in user's row as it is
// now: the row whose number is the user's, still under the name the user
// logged in with. A user deleted or renamed since the login has no such row,
// and every password is refused.
class UnlockCheck {
  public:
    UnlockCheck(Database &db, LoggedInUser user) : db_(db), user_(std::move(user)) {}

    // The typed text is neither kept nor copied beyond the check. Surrounding
    // blanks are dropped, as at the login. Throws DbError.
    bool accepts(const QString &typed) const;

  private:
    Database &db_;
    LoggedInUser user_;
};

} // namespace qm
