/*
 * Implements the terminal functions on the Windows console, where EchoOff changes the input mode
 * and puts the earlier one back when destroyed.
 */
#include "platform/console.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace qm {

namespace {

bool isConsole(DWORD which) {
    DWORD mode = 0;
    // GetConsoleMode fails for a handle that is not a console, so input or output redirected to a
    // file or pipe gives false.
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

} // namespace

bool inputIsTerminal() {
    return isConsole(STD_INPUT_HANDLE);
}

bool errorOutputIsTerminal() {
    return isConsole(STD_ERROR_HANDLE);
}

void useUtf8ConsoleOutput() {
    ::SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

struct EchoOff::Saved {
    DWORD mode = 0;
};

EchoOff::EchoOff() {
    auto saved = std::make_unique<Saved>();
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(input, &saved->mode))
        return;
    // Clears the echo bit alone.
    if (::SetConsoleMode(input, saved->mode & ~DWORD(ENABLE_ECHO_INPUT)))
        saved_ = std::move(saved);
}

EchoOff::~EchoOff() {
    if (saved_)
        ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), saved_->mode);
}

} // namespace qm
