#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qm {

// Runs work on a thread of its own while the program waits for it: the
// windows keep painting, a small window says what is happening (after a
// moment, so quick work does not flash it), the wait cursor shows, and the
// user's keys and clicks are held back until it ends. Rethrows whatever work
// threw. Work must not touch widgets, nor a connection this thread uses.
void waitForWork(QWidget *parent, const QString &text, const std::function<void()> &work);

} // namespace qm
