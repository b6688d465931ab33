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

    QDoubleSpinBox *EdtOffsetX, *EdtOffsetY;
    QSpinBox *EdtScale;
    QCheckBox *ChkArchive;
    QPushButton *BtnTestPage, *BtnSave, *BtnExit;

    PrintSettings typed() const;

  private:
    PrintSettingsRules rules_;
};

// The desk's 打印设置 command.
void openPrintSettings(Session &session, ReportViewer &viewer, QWidget *parent);

} // namespace qm
