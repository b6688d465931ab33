/*
 * Answers the terminal questions through isatty and hides typing by clearing the echo flag, which
 * EchoOff restores when destroyed.
 */
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

namespace qm {

bool inputIsTerminal() {
    return ::isatty(STDIN_FILENO);
}

bool errorOutputIsTerminal() {
    return ::isatty(STDERR_FILENO);
}

void useUtf8ConsoleOutput() {}

struct EchoOff::Saved {
    termios settings{};
};

EchoOff::EchoOff() {
    auto saved = std::make_unique<Saved>();
    if (!inputIsTerminal() || ::tcgetattr(STDIN_FILENO, &saved->settings) != 0)
        return;
    termios quiet = saved->settings;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // saved_ is set after the change succeeded, so with piped input the destructor has nothing to
    // restore.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0)
        saved_ = std::move(saved);
}

EchoOff::~EchoOff() {
    if (saved_)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
}

} // namespace qm
