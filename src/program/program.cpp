#include "program/program.h"

#include "app/database_key.h"
#include "app/permission_check.h"
#include "app/session.h"
#include "desk/ui/desk_window.h"
#include "platform/db/database.h"
#include "platform/prompter.h"
#include "program/login_step.h"
#include "program/window_commands.h"

#include <QAction>

namespace qm {

Program::Program(Session &session) : session_(session) {}

Program::~Program() = default;

// The desk is built when first needed, after the login: whoever starts the
// program sees the login dialog without waiting for the desk's widgets.
DeskWindow &Program::desk() {
    if (desk_)
        return *desk_;
    desk_ = std::make_unique<DeskWindow>(session_);
    for (const WindowCommand &row : windowCommands()) {
        QAction *action =
            desk_->addCommand(row.place, QLatin1String(row.name), QString::fromUtf16(row.caption),
                              row.hint ? QString::fromUtf16(row.hint) : QString(), row.newGroup, row.icon);
        connect(action, &QAction::triggered, this, [this, &row] {
            if (row.permission && !session_.allows(desk_.get(), *row.permission))
                return;
            row.open(session_, *desk_);
        });
    }
    return *desk_;
}

bool Program::start() {
    if (!logIn(session_, nullptr))
        return false;
    desk().openForUser();
    suggestRekeyOnce();
    session_.followOtherComputers();
    return true;
}

// Only an administrator can act on it (the companion runs with the folder's
// owner); a clinic hears of it once.
void Program::suggestRekeyOnce() {
    try {
        if (!rekeyWouldSpeedUpStart(session_.folder(), session_.db()) ||
            !hasPermission(session_.db(), session_.user(), Permission::Users))
            return;
    } catch (const DbError &) {
        return;
    }
    session_.prompter().show(desk_.get(),
                             {QStringLiteral("提示"), Icon::Information, rekeySuggestionText(), Ok});
    recordRekeySuggested(session_.folder());
}

QAction *Program::command(const char *name) {
    return desk().findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

} // namespace qm
