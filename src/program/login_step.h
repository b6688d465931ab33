#pragma once

class QWidget;

namespace qm {

class Session;

// Reads the options row and runs the login dialog; on success the session
// holds the user. False means the program ends: the login was left, or the
// database could not be read (shown in the engine's words over parent).
bool logIn(Session &session, QWidget *parent);

} // namespace qm
