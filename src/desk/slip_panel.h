#pragma once

#include "slip_text.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QToolButton;

namespace qm {

// The prescription slip, drawn like the paper form. Its controls keep the
// names the rest of the desk knows them by.
class SlipPanel : public QWidget {
    Q_OBJECT
public:
    explicit SlipPanel(QWidget *parent = nullptr);

    // The slip is open while it is shown; lists and print act only then.
    bool isOpen() const { return !isHidden(); }
    SlipText text() const;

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
};

} // namespace qm
