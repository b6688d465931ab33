#pragma once

#include <QString>

namespace qm {

// What the program knows of its own process and of others', the same on
// every system.

// The folder of the running executable, with or without an application
// object (the companion command has none).
QString executableFolder();

// This process's number, as other processes see it.
qint64 currentProcessId();

// True when no process of that number runs any more (its files are stale);
// false while it runs, or when that cannot be told.
bool processHasEnded(qint64 pid);

} // namespace qm
