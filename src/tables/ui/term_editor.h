#pragma once

#include "tables/editor_lists.h"
#include "ui/record_editor.h"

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

    QPushButton *BtnListAll, *BtnEdit, *BtnDel;
    QLineEdit *Edt1;
    QLineEdit *Mc, *Py;
    QLabel *McLabel, *PyLabel;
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
    const TermKind &kind_;
    EditorList terms_;
};

} // namespace qm
