#pragma once

#include <memory>

namespace qm {

// The companion command's terminal: whether its input or its error output is
// one (a person typing and reading, not a script), and typing unseen.
bool inputIsTerminal();
bool errorOutputIsTerminal();

// Makes the standard output and error carry the program's bytes unchanged:
// on Windows, UTF-8 for the console and "\n" not turned into "\r\n", so
// scripts and tests read the same lines as on Linux. Nothing to do on POSIX.
void useUtf8ConsoleOutput();

// Turns the terminal's echo off for as long as it lives, when the input is
// a terminal.
class EchoOff {
  public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

  private:
    struct Saved; // the terminal's settings before
    std::unique_ptr<Saved> saved_;
};

} // namespace qm
