#pragma once

#include "tables/editor_lists.h"
#include "widgets/record_editor.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

struct TermKind;

// TFrmZd, TFrmAddress, TFrmLczz, TFrmYzb, TFrmJwsB: the stock phrases of one
// kind, listed, searched by their initials, added, changed and deleted. The
// kind decides the caption, labels, hints, limits and messages.
class TermEditor : public RecordEditor {
    Q_OBJECT
  public:
    TermEditor(Session &session, const TermKind &kind, QWidget *parent = nullptr);

    const TermKind &kind() const { return kind_; }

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
    QLineEdit *phrase_ = nullptr;          // Mc
    QLineEdit *pinyin_ = nullptr;          // Py
    QLabel *phraseCaption_ = nullptr;      // McLabel
    QLabel *pinyinCaption_ = nullptr;      // PyLabel
    QPushButton *saveButton_ = nullptr;    // BtnSave
    QPushButton *exitButton_ = nullptr;    // btnExit

    const TermKind &kind_;
    EditorList terms_;
};

} // namespace qm
