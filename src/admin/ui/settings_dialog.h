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

    QLineEdit *Mc, *Bt, *EdtJh, *Doctor1, *EdtPath;
    QLabel *Label1;
    QPushButton *BtnSave, *BtnExit;
    QToolButton *OpenPathF, *SpeedButton1;

    void save();
    void choosePath();
    void clearPath();

    // The lines of the red note under the settings.
    static QStringList noteLines();

  private:
    Options typed() const;

    Session &session_;
    SettingsRules rules_;
};

// The desk's 基本设置 command: opens the dialog modally; a database error
// while loading is shown in the engine's words and nothing opens.
void openSettings(Session &session, QWidget *parent);

} // namespace qm
