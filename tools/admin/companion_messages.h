#pragma once
// What the companion says to a clinic: every line in Chinese, the engine's
// own words (for whoever supports the clinic) on a line after it.
#include "platform/database.h"

#include <QString>

#include <exception>

namespace qm {

// Writes "quenmori-admin: " and the text on the error stream; gives exit status 1.
int failWith(const QString &text);
// A database failure: what happened and what to do, then the engine's words.
int failWith(const DbError &error);
// Any other failure a command did not foresee (out of memory, a library's
// own exception): said as such, with its words.
int failWith(const std::exception &error);

// Runs a command's work, turning every failure into a message and exit 1.
template <typename Work> int guardedCommand(Work &&work) {
    try {
        return work();
    } catch (const DbError &e) {
        return failWith(e);
    } catch (const std::exception &e) {
        return failWith(e);
    }
}

} // namespace qm
