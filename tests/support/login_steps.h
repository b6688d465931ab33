#pragma once

#include "support/test_services.h"

namespace qm::test {

// A scripted login: picks the user at userIndex, types the password and
// presses Enter, as a person at the login dialog would.
ScriptedDialogs::Step logIn(const QString &password, int userIndex = 0);

} // namespace qm::test
