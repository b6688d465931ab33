#pragma once

#include "admin/user_rules.h"
#include "store/edit_mode.h"

#include <QDialog>

#include <optional>
#include <utility>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace qm {

class DataGrid;
class LazyRowModel;
class RowList;
class Session;

// TFrmUserSet: the users who may log in, their details and permissions.
class UsersDialog : public QDialog {
    Q_OBJECT
  public:
    // Lists the users; a database error is shown in the engine's words and
    // leaves the list empty.
    UsersDialog(Session &session, QWidget *parent = nullptr);

    DataGrid *grid() const;
    LazyRowModel *rows() const;
    QLabel *statusPanel(int index) const { return status_[index]; }
    QWidget *editPanel() const { return editPanel_; }
    QCheckBox *permissionBox(Permission p) const { return boxes_[std::size_t(permissionNumber(p) - 1)]; }
    const EditMode &mode() const { return mode_; }

    void listAll();
    void startAdding();
    void startEditing();
    void deleteSelected();
    void save();
    void cancelEdit();

  private:
    // Navigator and list.
    QToolButton *toFirst_ = nullptr; // NavFirst
    QToolButton *toPrior_ = nullptr; // NavPrior
    QToolButton *toNext_ = nullptr;  // NavNext
    QToolButton *toLast_ = nullptr;  // NavLast
    QPushButton *showAllButton_;     // btnListAll
    // Display boxes of the selected row.
    QLineEdit *shownName_ = nullptr;      // ShowName
    QLineEdit *shownNumber_ = nullptr;    // ShowBh
    QLineEdit *shownPhone_ = nullptr;     // ShowTel
    QPlainTextEdit *shownNote_;           // ShowMemo
    QPushButton *addButton_ = nullptr;    // Bt_Add
    QPushButton *editButton_ = nullptr;   // Bt_edit
    QPushButton *deleteButton_ = nullptr; // Bt_Del
    QPushButton *exitButton_ = nullptr;   // Btexit
    // The edit panel.
    QLabel *editCaption_;                 // Flag
    QLineEdit *name_ = nullptr;           // Name1
    QLineEdit *number_ = nullptr;         // Bh
    QLineEdit *phone_ = nullptr;          // Tel
    QLineEdit *password_ = nullptr;       // Pass1
    QCheckBox *showPassword_;             // chk1
    QPlainTextEdit *note_;                // mmo1
    QPushButton *saveButton_ = nullptr;   // BtnSave
    QPushButton *cancelButton_ = nullptr; // Btn2
    QTabWidget *permissionTabs_;          // permissionTabs

    void buildList();
    void buildDisplay();
    void buildEditPanel();
    void buildPermissionTabs(QWidget *panel);
    void showSelected();
    // The key and stored row of the selected user (no row when it was
    // deleted meanwhile); nothing when none is selected or reading failed.
    std::optional<std::pair<qint64, std::optional<UserRow>>> selectedUser();
    // Lists every user again: the row with the key becomes current, or else
    // the row at fallbackRow (or the last one).
    void listAndSelect(std::optional<qint64> key, int fallbackRow);
    UserEntries entries() const;
    void showDbError(const QString &message);

    Session &session_;
    UserRules rules_;
    EditMode mode_;
    RowList *list_ = nullptr;
    QWidget *editPanel_ = nullptr;
    std::array<QCheckBox *, kPermissionCount> boxes_{};
    QLabel *status_[2] = {};
};

// The desk's 管理员设置 command: opens the editor modally.
void openUsersEditor(Session &session, QWidget *parent);

} // namespace qm
