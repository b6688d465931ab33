#pragma once

// What the timing programs share: a clock, message boxes that print instead
// of waiting, milliseconds, and a grid drawn before the clock stops.

#include "platform/services.h"
#include "platform/prompter.h"
#include "ui/data_grid.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace qm::bench {

class BenchClock : public Clock {
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Prints each message (unless quiet) and answers Yes to every question.
class PrintingPrompter : public Prompter {
  public:
    Button show(QWidget *, const Message &m) override {
        if (!quiet)
            std::printf("  [message] %s: %s\n", qPrintable(m.caption), qPrintable(m.text));
        return (m.buttons & Yes) ? Yes : Ok;
    }
    bool quiet = false;
};

inline double ms(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

// Until the grid has drawn the rows it now lists.
inline void drawn(DataGrid *grid) {
    QApplication::processEvents();
    grid->viewport()->repaint();
}

} // namespace qm::bench
