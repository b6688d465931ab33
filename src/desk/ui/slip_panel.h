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

    // The field a pick-list button fills.
    QWidget *fieldOf(const QToolButton *listButton) const;

    // The red line under Rp naming what the caution check found (its whole
    // text as the tool tip); hidden when empty.
    void setCautionLine(const QString &line);

    // Where the prescription text lies on the slip; the pick-list opens over it.
    QRect prescriptionBody() const;

    // The slip's fields and pick-list buttons, for the desk's other parts.
    QLabel *title() const { return title_; }
    QLineEdit *patientName() const { return patientName_; }
    QComboBox *sex() const { return sex_; }
    QLineEdit *age() const { return age_; }
    QLineEdit *visitDay() const { return visitDay_; }
    QLineEdit *phone() const { return phone_; }
    QLineEdit *address() const { return address_; }
    QLineEdit *symptoms() const { return symptoms_; }
    QLineEdit *history() const { return history_; }
    QLineEdit *diagnosis() const { return diagnosis_; }
    QCheckBox *herbal() const { return herbal_; }
    QTextEdit *prescription() const { return prescription_; }
    QPlainTextEdit *advice() const { return advice_; }
    QLineEdit *fee() const { return fee_; }
    QLineEdit *doctor() const { return doctor_; }
    QToolButton *addressList() const { return addressList_; }
    QToolButton *symptomList() const { return symptomList_; }
    QToolButton *historyList() const { return historyList_; }
    QToolButton *diagnosisList() const { return diagnosisList_; }
    QToolButton *adviceList() const { return adviceList_; }

  private:
    QLabel *title_;           // LBbt
    QLineEdit *patientName_;  // name1
    QComboBox *sex_;          // sex
    QLineEdit *age_;          // Old
    QLineEdit *visitDay_;     // date1
    QLineEdit *phone_;        // Tel1
    QLineEdit *address_;      // address
    QLineEdit *symptoms_;     // Lczz1
    QLineEdit *history_;      // Jws1
    QLineEdit *diagnosis_;    // zd
    QCheckBox *herbal_;       // CB1
    QTextEdit *prescription_; // Memo1
    QPlainTextEdit *advice_;  // Bz
    QLineEdit *fee_;          // Price
    QLineEdit *doctor_;       // Doctor

    // Pick-list open buttons at the right end of their fields.
    QToolButton *addressList_;   // BtnListDz
    QToolButton *symptomList_;   // BtnListA1
    QToolButton *historyList_;   // BtnListJws
    QToolButton *diagnosisList_; // BtnListZd
    QToolButton *adviceList_;    // BtnListYz
    QLabel *cautionLine_;        // LbCautions
};

} // namespace qm
