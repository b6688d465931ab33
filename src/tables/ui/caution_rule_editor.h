#pragma once

#include "tables/editor_lists.h"
#include "ui/record_editor.h"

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

    QPushButton *BtnListAll, *BtnEdit, *BtnDel;
    QLineEdit *Edt1;
    QComboBox *CbKind;
    QLineEdit *EdtDrugA, *EdtNamesA, *EdtDrugB, *EdtNamesB, *EdtExcluded, *EdtNote, *EdtSource;
    QPushButton *BtnSave, *btnExit;

  protected:
    void loadFields(int row) override;
    SaveResult storeFields(EditMode &mode) override;
    void focusField(int field) override;
    void afterSave(const SaveResult &result) override;
    void afterEditStarted() override;
    QString deleteQuestion(int row) const override;
    void deleteRow(qint64 key) override;

  private:
    void clearFields();

    EditorList rules_;
};

} // namespace qm
