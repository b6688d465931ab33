#pragma once

#include "app/login_users.h"
#include "store/permission.h"

#include <QString>

class QWidget;

namespace qm {

class Database;
class Prompter;

// True when the logged-in user's own row in manager (the row that logged in:
// its number and name) holds true in the permission's column. Another user
// of the same name lends nothing. Read afresh on every call so a change in
// the user editor applies to the very next command. No row (deleted or
// renamed since the login), or an empty flag, means no. Throws DbError.
bool hasPermission(Database &db, const LoggedInUser &user, Permission p);

// "你没有进行此操作的权限,权限标识NN,请与管理员联系 ！"
QString refusalText(Permission p);

// The calling pattern of every guarded command: asks hasPermission and, when
// refused, shows the refusal (caption "提示", question icon, OK). A database
// error is shown in the engine's words and also refuses.
bool checkPermission(Database &db, Prompter &prompter, QWidget *parent, const LoggedInUser &user,
                     Permission p);

// What a guarded command asks before it runs: true when the logged-in user
// holds the permission; otherwise the refusal has been shown. The session is
// the real one; tests hand in their own answers.
class PermissionGate {
  public:
    virtual ~PermissionGate() = default;
    virtual bool allows(QWidget *parent, Permission p) = 0;
};

// A gate asking the database for one user, as every command of that user does.
class UserPermissionGate : public PermissionGate {
  public:
    UserPermissionGate(Database &db, Prompter &prompter, LoggedInUser user)
        : db_(db), prompter_(prompter), user_(std::move(user)) {}
    bool allows(QWidget *parent, Permission p) override {
        return checkPermission(db_, prompter_, parent, user_, p);
    }
    void setUser(const LoggedInUser &user) { user_ = user; }

  private:
    Database &db_;
    Prompter &prompter_;
    LoggedInUser user_;
};

} // namespace qm
