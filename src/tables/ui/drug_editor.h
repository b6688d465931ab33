#pragma once

#include "tables/editor_lists.h"
#include "ui/record_editor.h"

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

    QPushButton *BtnListA, *BtnEdit, *BtnDel, *btnDelAll, *BtnAcToEx;
    QLineEdit *Edt1;
    QLineEdit *YPmc, *Yppy, *Ypbm, *Ypgh, *Yfyl;
    QComboBox *dw;
    QPushButton *BtnSave, *btnCancel, *BtnPy, *btnExit;
    QLabel *instructions;
    QProgressBar *Gauge1;
    QWidget *usage;

  protected:
    void loadFields(int row) override;
    SaveResult storeFields(EditMode &mode) override;
    void focusField(int field) override;
    void afterSave(const SaveResult &result) override;
    QString deleteQuestion(int row) const override;
    void deleteRow(qint64 key) override;

  private:
    QLayout *toolRow();
    QWidget *fieldGroup();
    void clearFields();

    EditorList drugs_;
    QString exportFolder_;
};

} // namespace qm
