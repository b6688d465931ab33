#include "platform/console.h"

#include <windows.h>

namespace qm {

namespace {

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

} // namespace

bool inputIsTerminal() {
    return isConsole(STD_INPUT_HANDLE);
}

bool errorOutputIsTerminal() {
    return isConsole(STD_ERROR_HANDLE);
}

struct EchoOff::Saved {
    DWORD mode = 0;
};

EchoOff::EchoOff() {
    auto saved = std::make_unique<Saved>();
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(input, &saved->mode))
        return;
    if (::SetConsoleMode(input, saved->mode & ~DWORD(ENABLE_ECHO_INPUT)))
        saved_ = std::move(saved);
}

EchoOff::~EchoOff() {
    if (saved_)
        ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), saved_->mode);
}

} // namespace qm
