#pragma once

#include "desk/slip_text.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QToolButton;

namespace qm {

// The prescription slip, drawn like the paper form: a white sheet of fixed
// size with thin rules between its parts. Its controls keep the names the
// rest of the desk knows them by, and carry their own entry limits and keys.
class SlipPanel : public QWidget {
    Q_OBJECT
  public:
    explicit SlipPanel(QWidget *parent = nullptr);

    static constexpr QSize kSize{435, 554};
    static constexpr int kMemoHeight = 206;
    static constexpr int kCautionLineHeight = 18;

    // The slip is open while it is shown; lists and print act only then.
    bool isOpen() const { return !isHidden(); }
    SlipText text() const;

    // Empties the patient's fields for a new prescription and dates it; sex,
    // doctor, the herbal tick and the title stay.
    void clearForNew(const QString &today);

    // Puts a text at Memo1's caret, over its selection, as one undo step,
    // without taking the focus from wherever it is.
    void insertIntoPrescription(const QString &text);

    QLabel *LBbt;
    QLineEdit *name1;
    QComboBox *sex;
    QLineEdit *Old;
    QLineEdit *date1;
    QLineEdit *Tel1;
    QLineEdit *address;
    QLineEdit *Lczz1;
    QLineEdit *Jws1;
    QLineEdit *zd;
    QCheckBox *CB1;
    QTextEdit *Memo1;
    QPlainTextEdit *Bz;
    QLineEdit *Price;
    QLineEdit *Doctor;

    // Pick-list open buttons at the right end of their fields.
    QToolButton *BtnListDz;
    QToolButton *BtnListA1;
    QToolButton *BtnListJws;
    QToolButton *BtnListZd;
    QToolButton *BtnListYz;

    // The field a pick-list button fills.
    QWidget *fieldOf(const QToolButton *listButton) const;

    // The red line under Rp naming what the caution check found (its whole
    // text as the tool tip); hidden when empty.
    void setCautionLine(const QString &line);
    QLabel *LbCautions;

    // Where the prescription text lies on the slip; the pick-list opens over it.
    QRect prescriptionBody() const;
};

} // namespace qm
