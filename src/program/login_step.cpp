/*
 * Logs a user in step by step: options are reloaded, the dialog runs, the user goes into the
 * session and the event is logged. A DbError from any step is shown and gives false.
 */
#include "program/login_step.h"

#include "app/session.h"
#include "app/ui/login_dialog.h"
#include "platform/db/database.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "store/audit_log.h"

namespace qm {

bool logIn(Session &session, QWidget *parent) {
    try {
        session.reloadOptions();
        LoginDialog login(session.db(), session.prompter(), nullptr);
        session.services().dialogs->exec(login);
        // The dialog's own state decides, not exec's result, so a runner that rejects it unseen
        // counts as not logged in.
        if (!login.loggedIn())
            return false;
        session.setUser(login.user());
        noteEvent(session.db(),
                  {audit_action::Login,
                   QStringLiteral("manager"),
                   {},
                   QStringLiteral("用户 %1 %2 在 %3 登录")
                       .arg(login.user().number, login.user().name, session.db().actor().host)});
        return true;
    } catch (const DbError &e) {
        session.prompter().show(parent, {programTitle(), Icon::Critical, e.explained(), Ok});
        return false;
    }
}

} // namespace qm
