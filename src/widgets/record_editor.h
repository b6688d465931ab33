#pragma once

#include "store/edit_mode.h"
#include "store/permission.h"
#include "widgets/row_list.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QLayout;
class QStatusBar;

namespace qm {

class DataGrid;
class RowList;
class Session;

// The frame every table editor shares: a list of the table's rows with its
// listings (all rows, or a search), an edit panel the subclass lays out, the
// add or edit mode in one status panel and the row count in another, and the
// commands 修改, 保存 and 删除, each asking its permission when it has one.
//
// Edit mode is bound to the key of the row that 修改 loaded: a save writes
// that row whatever the list shows by then, and writes nothing (saying so)
// when the row is gone. Database errors are shown in the engine's words and
// leave the typed fields and the row as they were.
class RecordEditor : public QDialog {
    Q_OBJECT
  public:
    ~RecordEditor() override;

    RowList *list() const { return list_; }
    DataGrid *listGrid() const;
    QStatusBar *statusBar() const { return status_; }
    QLabel *countPanel() const { return countPanel_; }
    QLabel *modePanel() const { return modePanel_; }
    const EditMode &mode() const { return mode_; }

    // The commands as the editor's buttons run them.
    void listAll();
    void search(const QString &text);
    void editCurrent();
    void saveFields();
    void deleteCurrent();
    // Back to add mode; the fields are the subclass's to clear.
    void startAdding();

  protected:
    struct Setup {
        const char *windowName;
        QString caption;
        QSize clientSize; // in the pixels of the old layout
        QString rowSql;   // one row by ":id"
        QList<GridColumn> columns;
        const char *gridName;
        QString countText; // with %1 for the number of listed rows
        int countWidth;    // status panel 1, old pixels
    };
    struct Listings {
        RowList::Listing all;
        std::function<std::vector<qint64>(const QString &text)> search;
    };
    struct Permissions {
        std::optional<Permission> edit;
        std::optional<Permission> remove;
    };

    RecordEditor(Session &session, const Setup &setup, QWidget *parent);

    Session &session() const { return session_; }
    void setListings(Listings listings) { listings_ = std::move(listings); }
    void setPermissions(Permissions permissions) { permissions_ = permissions; }
    // The subclass's controls above the status bar.
    void setBody(QLayout *body);
    // The control that has the focus when the window opens.
    void setFirstFocus(QWidget *widget) { firstFocus_ = widget; }
    // The button that closes the window: Esc and the Alt key of the letter in
    // its caption's brackets ("返回(X)") press it too.
    void setReturnButton(QPushButton *button);
    // A size of the old layout in this window's font.
    QSize scaled(QSize oldPixels) const;
    void showDatabaseError(const QString &message);

    // Copies a listed row into the fields.
    virtual void loadFields(int row) = 0;
    // Checks and stores the fields in the mode (saveDrug and the like). May throw DbError.
    virtual SaveResult storeFields(EditMode &mode) = 0;
    virtual void focusField(int field) = 0;
    // After a row was stored (Added or Changed): clear fields, tell the user.
    virtual void afterSave(const SaveResult &result) = 0;
    // After 修改 has loaded a row.
    virtual void afterEditStarted() {}
    // Whether the listed row may be changed or deleted, saying why not.
    virtual bool mayEdit(int) { return true; }
    virtual bool mayDelete(int) { return true; }
    virtual QString deleteQuestion(int row) const = 0;
    // Deletes the row; may throw DbError.
    virtual void deleteRow(qint64 key) = 0;

    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void showCount();
    void showMode();
    void plainButtons();
    void widenForColumns();

    Session &session_;
    RowList *list_;
    QStatusBar *status_;
    QLabel *countPanel_;
    QLabel *modePanel_;
    QString countText_;
    EditMode mode_;
    Listings listings_;
    Permissions permissions_;
    QWidget *firstFocus_ = nullptr;
    QPushButton *returnButton_ = nullptr;
};

} // namespace qm
