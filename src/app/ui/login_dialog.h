#pragma once

#include "app/login_users.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qm {

class Database;
class Prompter;

// The login dialog (object name TFrm_login): picks a user from the list and checks the typed password.
// Its outcome is only the login flag and the user it fills in.
class LoginDialog : public QDialog {
    Q_OBJECT
  public:
    // Loads the user list; throws DbError when manager cannot be read.
    LoginDialog(Database &db, Prompter &prompter, QWidget *parent = nullptr);

    bool loggedIn() const { return loggedIn_; }
    LoggedInUser user() const { return user_; }

    QComboBox *userBox() const { return userBox_; }
    QLineEdit *passwordBox() const { return passwordBox_; }
    QPushButton *loginButton() const { return loginButton_; }
    QPushButton *exitButton() const { return exitButton_; }

    // Checks the typed password; a password still stored in plain text is
    // stored as its hash on the way in.
    void login();
    void leave();
    void done(int result) override;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    bool handleKey(QKeyEvent *event);

    Database &db_;
    Prompter &prompter_;
    QVector<UserEntry> users_;
    bool loggedIn_ = false;
    LoggedInUser user_;
    QComboBox *userBox_;
    QLineEdit *passwordBox_;
    QPushButton *loginButton_;
    QPushButton *exitButton_;
};

} // namespace qm
