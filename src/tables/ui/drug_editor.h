#pragma once

#include "tables/editor_lists.h"
#include "widgets/record_editor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qm {

// TFrmYPb: the drug table, listed, searched, added to, changed, deleted from,
// cleared, exported and given fresh pinyin initials in one batch.
class DrugEditor : public RecordEditor {
    Q_OBJECT
  public:
    explicit DrugEditor(Session &session, QWidget *parent = nullptr);

    // 取消: back to add mode with cleared fields (the unit stays).
    void cancelEditing();
    // 清空: every drug, after its question.
    void deleteAll();
    void exportList();
    // Where exported workbooks go; the user's documents folder unless set.
    void setExportFolder(const QString &dir) { exportFolder_ = dir; }
    // 批量拼音
    void renewInitials();
    // A usage word clicked: it joins the end of the usage box.
    void addUsage(const QString &caption);

  protected:
    void loadFields(int row) override;
    SaveResult storeFields(EditMode &mode) override;
    void focusField(int field) override;
    void afterSave(const SaveResult &result) override;
    QString deleteQuestion(int row) const override;
    void deleteRow(qint64 key) override;

  private:
    QPushButton *refreshButton_ = nullptr;  // BtnListA
    QPushButton *editButton_ = nullptr;     // BtnEdit
    QPushButton *deleteButton_ = nullptr;   // BtnDel
    QPushButton *clearAllButton_ = nullptr; // btnDelAll
    QPushButton *exportButton_ = nullptr;   // BtnAcToEx
    QLineEdit *search_;                     // Edt1
    QLineEdit *name_ = nullptr;             // YPmc
    QLineEdit *pinyin_ = nullptr;           // Yppy
    QLineEdit *code_ = nullptr;             // Ypbm
    QLineEdit *spec_ = nullptr;             // Ypgh
    QLineEdit *howToTake_ = nullptr;        // Yfyl
    QComboBox *unit_;                       // dw
    QPushButton *saveButton_ = nullptr;     // BtnSave
    QPushButton *cancelButton_ = nullptr;   // btnCancel
    QPushButton *pinyinButton_ = nullptr;   // BtnPy
    QPushButton *exitButton_ = nullptr;     // btnExit
    QLabel *instructions_;                  // instructions
    QProgressBar *progress_;                // Gauge1
    QWidget *usagePanel_;                   // usage

    QLayout *toolRow();
    QWidget *fieldGroup();
    void clearFields();

    EditorList drugs_;
    QString exportFolder_;
};

} // namespace qm
