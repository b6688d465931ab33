#include "program/program.h"

#include "app/session.h"
#include "desk/ui/desk_window.h"
#include "program/login_step.h"
#include "program/window_commands.h"

#include <QAction>

namespace qm {

Program::Program(Session &session) : session_(session), desk_(std::make_unique<DeskWindow>(session)) {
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
}

Program::~Program() = default;

bool Program::start() {
    if (!logIn(session_, desk_.get()))
        return false;
    desk_->openForUser();
    return true;
}

QAction *Program::command(const char *name) const {
    return desk_->findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

} // namespace qm
