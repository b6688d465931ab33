#pragma once

#include "desk/ui/desk_window.h"
#include "store/permission.h"

#include <QStyle>

#include <optional>
#include <vector>

namespace qm {

class Session;

// One window the program opens from the desk: where the desk shows its
// command, the permission asked first, and how the window is opened. A new
// window is one more row of windowCommands().
struct WindowCommand {
    const char *name;        // the action's object name
    const char16_t *caption; // menu item or tool button text
    DeskPlace place;
    std::optional<Permission> permission;
    void (*open)(Session &session, DeskWindow &desk);
    const char16_t *hint = nullptr;                      // tool tip
    bool newGroup = false;                               // a separator before it
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase; // tool buttons only
};

// In the order the desk shows them within each place.
const std::vector<WindowCommand> &windowCommands();

} // namespace qm
