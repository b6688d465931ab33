#pragma once

#include "tables/editor_lists.h"
#include "widgets/record_editor.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qm {

// TFrmCautionRules (设置 › 用药提醒规则): the caution rules the desk checks
// every slip against, listed, found by the initials or names of their drugs,
// added, changed and deleted, like the term editors.
class CautionRuleEditor : public RecordEditor {
    Q_OBJECT
  public:
    explicit CautionRuleEditor(Session &session, QWidget *parent = nullptr);

  protected:
    void loadFields(int row) override;
    SaveResult storeFields(EditMode &mode) override;
    void focusField(int field) override;
    void afterSave(const SaveResult &result) override;
    void afterEditStarted() override;
    QString deleteQuestion(int row) const override;
    void deleteRow(qint64 key) override;

  private:
    QPushButton *refreshButton_ = nullptr; // BtnListAll
    QPushButton *editButton_ = nullptr;    // BtnEdit
    QPushButton *deleteButton_ = nullptr;  // BtnDel
    QLineEdit *search_;                    // Edt1
    QComboBox *kind_;                      // CbKind
    QLineEdit *drugA_ = nullptr;           // EdtDrugA
    QLineEdit *aliasesA_ = nullptr;        // EdtNamesA
    QLineEdit *drugB_ = nullptr;           // EdtDrugB
    QLineEdit *aliasesB_ = nullptr;        // EdtNamesB
    QLineEdit *exclusions_ = nullptr;      // EdtExcluded
    QLineEdit *note_ = nullptr;            // EdtNote
    QLineEdit *source_ = nullptr;          // EdtSource
    QPushButton *saveButton_ = nullptr;    // BtnSave
    QPushButton *exitButton_ = nullptr;    // btnExit

    void clearFields();

    EditorList rules_;
};

} // namespace qm
