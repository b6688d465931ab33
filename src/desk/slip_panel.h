#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace qm {

// The prescription slip, drawn like the paper form.
class SlipPanel : public QWidget {
    Q_OBJECT
public:
    explicit SlipPanel(QWidget *parent = nullptr);

    QLabel *LBbt;
    QLineEdit *Doctor;
};

} // namespace qm
