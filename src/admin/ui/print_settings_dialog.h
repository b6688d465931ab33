#pragma once

#include "admin/print_settings_rules.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

namespace qm {

class ReportViewer;
class Session;

// 打印设置: how this computer's printer is off, measured on the test page,
// and whether printed slips are kept as PDF copies.
class PrintSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    PrintSettingsDialog(Session &session, ReportViewer &viewer, QWidget *parent = nullptr);

    PrintSettings typed() const;

  private:
    QDoubleSpinBox *offsetX_ = nullptr;     // EdtOffsetX
    QDoubleSpinBox *offsetY_ = nullptr;     // EdtOffsetY
    QSpinBox *scale_;                       // EdtScale
    QCheckBox *archivePrints_;              // ChkArchive
    QPushButton *testPageButton_ = nullptr; // BtnTestPage
    QPushButton *saveButton_ = nullptr;     // BtnSave
    QPushButton *exitButton_ = nullptr;     // BtnExit

    PrintSettingsRules rules_;
};

// The desk's 打印设置 command.
void openPrintSettings(Session &session, ReportViewer &viewer, QWidget *parent);

} // namespace qm
