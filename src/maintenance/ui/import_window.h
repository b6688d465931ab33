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

    void reject() override;

  private:
    QLabel *notes_;                 // Label1
    QPushButton *chooseFileButton_; // OpenPathF
    QLineEdit *filePath_;           // FilePath
    QCheckBox *skipRepeated_;       // SkipSame
    QLabel *summary_;               // Summary
    QPushButton *importButton_;     // Button1
    QPushButton *exitButton_;       // BtnExit
    QProgressBar *progress_;        // Gauge1

    void chooseFile();
    void importRows();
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
