#pragma once

#include "printing/prescription_report.h"

#include <QString>

#include <functional>

class QWidget;

namespace qm {

class PermissionGate;
class Prompter;
class ReportViewer;
struct SlipText;

// The desk's Print command (printSlip): checks, then the slip through the
// print template into the preview. It reads the slip only and writes nothing.
class PrintCommand {
  public:
    // defaultTemplate: Report/xycf.rmf in the program folder.
    PrintCommand(PermissionGate &gate, Prompter &prompter, ReportViewer &viewer, QString defaultTemplate);

    // slipOpen: whether the slip panel is shown. templateSetting: the options
    // row's print template path as the desk read it (may be empty).
    // printing: this computer's calibration and print archive.
    PrintOutcome run(QWidget *parent, const SlipText &slip, bool slipOpen, const QString &templateSetting,
                     const SlipPrinting &printing = {});

    // Asked after the slip's own checks, before the template is loaded;
    // false stops the print (the caution question answered 返回修改).
    void setGoOnCheck(std::function<bool(QWidget *)> check) { goOn_ = std::move(check); }

  private:
    std::function<bool(QWidget *)> goOn_;
    PermissionGate &gate_;
    Prompter &prompter_;
    ReportViewer &viewer_;
    QString defaultTemplate_;
};

// "请单击<新建>按钮…" and "请将姓名、性别…", as the desk shows them.
QString slipClosedText();
QString incompleteSlipText();

} // namespace qm
