#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace qm {

// Shows the wait cursor while a statement may be waiting for another program
// that holds the database (up to the busy timeout).
class BusyCursor {
  public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace qm
