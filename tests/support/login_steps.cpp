/*
 * Makes a step that works the login dialog through its own widgets; the password and index are
 * captured by value because the step runs later, from the dialog queue.
 */
#include "support/login_steps.h"

#include "app/ui/login_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace qm::test {

ScriptedDialogs::Step logIn(const QString &password, int userIndex) {
    return [=](QDialog &d) {
        // The cast is unchecked, so the step has to be queued where the login dialog comes up.
        auto &login = static_cast<LoginDialog &>(d);
        login.userBox()->setCurrentIndex(userIndex);
        QTest::keyClicks(login.passwordBox(), password);
        QTest::keyClick(login.passwordBox(), Qt::Key_Return);
    };
}

} // namespace qm::test
