#pragma once

#include "tables/editor_lists.h"
#include "ui/record_editor.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace qm {

class ClickLabel;

// TFrmYfb: the proven formulas, listed, searched, composed from the drug list
// and the usage words, changed and deleted; the diagnosis is typed or picked
// from the diagnosis phrases.
class FormulaEditor : public RecordEditor {
    Q_OBJECT
  public:
    explicit FormulaEditor(Session &session, QWidget *parent = nullptr);

    // The drug list of the composing group.
    void listDrugs();
    void searchDrugs(const QString &text);
    // A click on a drug adds it to the formula text.
    void addDrug();
    // The diagnosis pick list.
    void openPickList();
    void filterPickList(const QString &text);
    void pickDiagnosis();
    void closePickList();
    // 初步诊断: the diagnosis editor, with its permission.
    void maintainDiagnoses();
    // A usage word or phrase clicked: it goes in at the text's caret.
    void insertUsage(const QString &caption);

    RowList *drugList() const { return drugList_; }
    RowList *pickList() const { return pickList_; }

    QPushButton *btnListAllRec, *BtnEdit, *BtnDel;
    QLineEdit *Edt2;
    QGroupBox *formulaGroup, *composeGroup;
    QPushButton *BtnListA;
    QLineEdit *Edt1;
    DataGrid *DbGrdYfb, *Ypb1;
    QLineEdit *Yfmc, *Yfpy, *Zd;
    ClickLabel *lbl2;
    QToolButton *BtnListZd;
    QLabel *lbl1;
    QCheckBox *CB1;
    QTextEdit *Memo1;
    QPushButton *BtnSave, *btnExit;
    QFrame *PnList;
    QPushButton *BtnExit2;
    QLineEdit *EdtList;
    DataGrid *DbGList;

  protected:
    void loadFields(int row) override;
    SaveResult storeFields(EditMode &mode) override;
    void focusField(int field) override;
    void afterSave(const SaveResult &result) override;
    void afterEditStarted() override;
    QString deleteQuestion(int row) const override;
    void deleteRow(qint64 key) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    QLayout *toolRow();
    QWidget *composeArea();
    QWidget *usageRows();
    void buildPickList();
    void placePickList();

    EditorList formulas_;
    EditorList drugs_;
    EditorList diagnoses_;
    RowList *drugList_;
    RowList *pickList_;
};

} // namespace qm
