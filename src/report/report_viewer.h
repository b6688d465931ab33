#pragma once

class QWidget;

namespace qm {

class Report;

// Shows a loaded report with its variables set, modally, and returns once the
// user has closed it, having printed or not. The real one is the print
// preview; tests put in one that records what it was given.
class ReportViewer {
  public:
    virtual ~ReportViewer() = default;
    virtual void show(QWidget *parent, const Report &report) = 0;
};

} // namespace qm
