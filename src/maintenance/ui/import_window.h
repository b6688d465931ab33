#pragma once

#include "maintenance/workbook_import.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qm {

class Session;

// Appends drugs or prescriptions from a workbook, all rows or none; rows that
// repeat stored ones are counted when the file is chosen and skipped while the
// check box is ticked.
class ImportWindow : public QDialog {
    Q_OBJECT

  public:
    ImportWindow(Session &session, ImportMode mode, QWidget *parent = nullptr);

    QLabel *Label1;
    QPushButton *OpenPathF;
    QLineEdit *FilePath;
    QCheckBox *SkipSame;
    QLabel *Summary;
    QPushButton *Button1;
    QPushButton *BtnExit;
    QProgressBar *Gauge1;

    void reject() override;

  private:
    void OpenPathFClick();
    void Button1Click();
    void showPreview();
    bool showProgress(qint64 done, qint64 total);
    void setRunning(bool running);

    Session &session_;
    ImportMode mode_;
    bool running_ = false;
};

// The desk's commands 导入药品数据 and 导入处方数据 (permission already checked).
void openImportWindow(Session &session, ImportMode mode, QWidget *parent);

} // namespace qm
