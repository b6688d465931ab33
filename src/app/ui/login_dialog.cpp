/*
 * Asks for a user and a password and ends with either a filled-in user or a false login flag. The
 * constructor loads the users and builds the controls; Enter and the login button lead to login,
 * Esc and the exit button to leave. A match records the user and accepts the dialog, while a
 * mismatch is logged and warned about and leaves the dialog open for another try. Both ways of
 * closing pass through done, which empties the password box.
 */
#include "app/ui/login_dialog.h"

#include "app/passwords.h"
#include "app/ui/banner.h"
#include "platform/prompter.h"
#include "platform/ui/key_filters.h"
#include "store/audit_log.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

LoginDialog::LoginDialog(Database &db, Prompter &prompter, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), db_(db),
      prompter_(prompter), users_(loadLoginUsers(db)) {
    setObjectName(QStringLiteral("TFrm_login"));
    setWindowTitle(QStringLiteral("系统登录"));
    setModal(true);

    userBox_ = new QComboBox(this);
    userBox_->setObjectName(QStringLiteral("userBox"));
    userBox_->setEditable(false);
    // Items go in the order of users_, so the box's current index is also an index into users_;
    // login depends on this.
    for (const UserEntry &u : users_)
        userBox_->addItem(u.name);
    if (!users_.isEmpty())
        userBox_->setCurrentIndex(0);

    passwordBox_ = new QLineEdit(this);
    passwordBox_->setObjectName(QStringLiteral("passwordBox"));
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    // The tooltip below quotes the same limit of 32; change both together.
    passwordBox_->setMaxLength(32);
    passwordBox_->setToolTip(QStringLiteral("用户密码最大长度为32位英文字符！"));

    loginButton_ = new QPushButton(QStringLiteral("登录[Enter]"), this);
    exitButton_ = new QPushButton(QStringLiteral("退出[Esc]"), this);
    // Neither button becomes the default by taking focus, so Enter has one meaning, given by
    // handleKey.
    loginButton_->setAutoDefault(false);
    exitButton_->setAutoDefault(false);
    connect(loginButton_, &QPushButton::clicked, this, &LoginDialog::login);
    connect(exitButton_, &QPushButton::clicked, this, &LoginDialog::leave);

    auto *userLabel = new QLabel(QStringLiteral("用户[&U]："), this);
    userLabel->setBuddy(userBox_);
    auto *passwordLabel = new QLabel(QStringLiteral("密码[&P]："), this);
    passwordLabel->setBuddy(passwordBox_);
    auto *fields = new QGridLayout;
    fields->addWidget(userLabel, 0, 0);
    fields->addWidget(userBox_, 0, 1);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(passwordBox_, 1, 1);
    fields->setContentsMargins(40, 16, 40, 8);

    auto *maker = new QLabel(makerText(), this);
    maker->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(maker);
    buttons->addStretch();
    buttons->addWidget(loginButton_);
    buttons->addWidget(exitButton_);
    buttons->setContentsMargins(12, 4, 12, 12);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Banner(this));
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The dialog sees Enter and Esc before any of its controls.
    windowKeysFirst(this, {userBox_, passwordBox_, loginButton_, exitButton_},
                    [this](QKeyEvent *key) { return handleKey(key); });
    passwordBox_->setFocus();
}

void LoginDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    passwordBox_->setFocus();
}

void LoginDialog::login() {
    const int i = userBox_->currentIndex();
    // A copy of our own, so its characters can be wiped after the check.
    QString typed = passwordBox_->text().trimmed();
    typed.detach();
    // From here on the matching entry names the user, not the selected row; a negative result
    // means none matched.
    const int match = matchingLoginUser(users_, i, typed);
    const bool ok = match >= 0;
    if (ok)
        upgradePlainPassword(db_, users_[match], typed);
    // Wiping comes after the upgrade, which still needs the typed characters, and runs on success
    // and failure alike.
    wipePassword(typed);
    if (ok) {
        user_ = {users_[match].name, users_[match].number};
        loggedIn_ = true;
        accept();
        return;
    }
    // With an empty list currentIndex is -1; the range check then logs an empty name instead of
    // reading outside users_.
    noteEvent(
        db_, {audit_action::FailedLogin,
              QStringLiteral("manager"),
              {},
              QStringLiteral("尝试的用户名：") + (i >= 0 && i < users_.size() ? users_[i].name : QString())});
    prompter_.warn(this, QStringLiteral("警告"), QStringLiteral("密码输入错误,请重新输入!"));
    passwordBox_->setFocus();
    passwordBox_->clear();
}

// QDialog's accept and reject both end here, so one override covers every outcome.
void LoginDialog::done(int result) {
    // The typed password does not outlive the dialog.
    passwordBox_->clear();
    QDialog::done(result);
}

void LoginDialog::leave() {
    loggedIn_ = false;
    reject();
}

// True reports the key as dealt with; for other keys false leaves them to the control that has the
// focus.
bool LoginDialog::handleKey(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        login();
        return true;
    case Qt::Key_Escape:
        leave();
        return true;
    default:
        return false;
    }
}

} // namespace qm
