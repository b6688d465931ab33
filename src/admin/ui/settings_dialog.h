#pragma once

#include "admin/settings_rules.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qm {

class Session;

// TFrmset: the clinic's settings, kept in the single row of Tboption.
class SettingsDialog : public QDialog {
    Q_OBJECT
  public:
    // Loads the stored settings; throws DbError when they cannot be read.
    SettingsDialog(Session &session, QWidget *parent = nullptr);

    void save();
    void choosePath();
    void clearPath();

    // The lines of the red note under the settings.
    static QStringList noteLines();

  private:
    QLineEdit *clinicName_ = nullptr;       // Mc
    QLineEdit *slipTitle_ = nullptr;        // Bt
    QLineEdit *machineNo_ = nullptr;        // EdtJh
    QLineEdit *fixedDoctor_ = nullptr;      // Doctor1
    QLineEdit *templatePath_ = nullptr;     // EdtPath
    QLabel *notes_;                         // Label1
    QPushButton *saveButton_ = nullptr;     // BtnSave
    QPushButton *exitButton_ = nullptr;     // BtnExit
    QToolButton *chooseTemplate_ = nullptr; // OpenPathF
    QToolButton *clearTemplate_ = nullptr;  // SpeedButton1

    Options typed() const;

    Session &session_;
    SettingsRules rules_;
};

// The desk's 基本设置 command: opens the dialog modally; a database error
// while loading is shown in the engine's words and nothing opens.
void openSettings(Session &session, QWidget *parent);

} // namespace qm
