#pragma once

#include "tables/editor_lists.h"
#include "widgets/record_editor.h"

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
    QPushButton *refreshButton_ = nullptr; // btnListAllRec
    QPushButton *editButton_ = nullptr;    // BtnEdit
    QPushButton *deleteButton_ = nullptr;  // BtnDel
    QLineEdit *formulaSearch_;             // Edt2
    QGroupBox *formulaGroup_ = nullptr;    // formulaGroup
    QGroupBox *composeGroup_ = nullptr;    // composeGroup
    QPushButton *refreshDrugsButton_;      // BtnListA
    QLineEdit *drugSearch_;                // Edt1
    DataGrid *formulaGrid_ = nullptr;      // DbGrdYfb
    DataGrid *drugGrid_ = nullptr;         // Ypb1
    QLineEdit *formulaName_ = nullptr;     // Yfmc
    QLineEdit *formulaPinyin_ = nullptr;   // Yfpy
    QLineEdit *diagnosis_ = nullptr;       // Zd
    ClickLabel *diagnosisCaption_;         // lbl2
    QToolButton *diagnosisListButton_;     // BtnListZd
    QLabel *drugsCaption_;                 // lbl1
    QCheckBox *herbal_;                    // CB1
    QTextEdit *formulaDrugs_;              // Memo1
    QPushButton *saveButton_ = nullptr;    // BtnSave
    QPushButton *exitButton_ = nullptr;    // btnExit
    QFrame *pickPanel_;                    // PnList
    QPushButton *closePickButton_;         // BtnExit2
    QLineEdit *pickSearch_;                // EdtList
    DataGrid *pickGrid_;                   // DbGList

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
