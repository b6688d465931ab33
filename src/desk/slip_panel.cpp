#include "slip_panel.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm {

SlipPanel::SlipPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlMain"));
    setFixedSize(435, 554);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    LBbt = new QLabel(this);
    LBbt->setObjectName(QStringLiteral("LBbt"));
    LBbt->setAlignment(Qt::AlignCenter);
    QFont bold = LBbt->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    LBbt->setFont(bold);

    Doctor = new QLineEdit(this);
    Doctor->setObjectName(QStringLiteral("Doctor"));
    Doctor->setMaxLength(10);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("药师:"), Doctor);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LBbt);
    layout->addStretch();
    layout->addLayout(form);
}

} // namespace qm
