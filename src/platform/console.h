#pragma once

#include <memory>

namespace qm {

// The companion command's terminal: whether its input or its error output is
// one (a person typing and reading, not a script), and typing unseen.
bool inputIsTerminal();
bool errorOutputIsTerminal();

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
