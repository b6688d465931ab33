#pragma once

#include "admin/audit_log_rules.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qm {

class Session;
class AuditEntriesModel;

// TFrmAuditLog, 设置 › 操作日志: the log of changes, newest first, filtered
// by date range, user, action and patient, with its count and an export.
class AuditLogWindow : public QDialog {
    Q_OBJECT
  public:
    // Lists every entry; throws DbError when the log cannot be read.
    AuditLogWindow(Session &session, QWidget *parent = nullptr);
    ~AuditLogWindow() override;

    void search();
    void exportEntries();
    // Where a workbook goes; the user's documents folder unless set.
    void setExportFolder(const QString &folder) { exportFolder_ = folder; }

  private:
    QLineEdit *fromDay_ = nullptr;        // DateFrom
    QLineEdit *toDay_ = nullptr;          // DateTo
    QLineEdit *patient_ = nullptr;        // Patient
    QComboBox *user_ = nullptr;           // UserBox
    QComboBox *action_ = nullptr;         // ActionBox
    QPushButton *searchButton_ = nullptr; // BtnSearch
    QPushButton *exportButton_ = nullptr; // BtnExport
    QPushButton *exitButton_ = nullptr;   // BtnExit
    QTableView *entries_;                 // Grid
    QLabel *count_;                       // LblCount

    AuditFilter typed() const;

    Session &session_;
    AuditLogView view_;
    AuditEntriesModel *model_ = nullptr;
    QString exportFolder_;
};

// The desk's 操作日志 command: opens the window modally; a database error is
// shown in the engine's words and nothing opens.
void openAuditLog(Session &session, QWidget *parent);

} // namespace qm
