/*
 * Builds the slip's controls and reads them back as one SlipText. The constructor creates the
 * controls first, under fixed object names, and then lays them out as labelled rows, some with a
 * small list button at the right end. Every control is reached through a public pointer and
 * belongs to the panel's widget tree, so it lives as long as the panel. text() takes a fresh
 * snapshot on each call and trims nothing.
 */
#include "slip_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QToolButton *listButton(QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("…"));
    // A click on the button leaves the keyboard focus where it was, so the field being typed in
    // keeps it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Puts a field and its button side by side in one widget, since a form row takes a single field
// widget. The layout makes both children of the row, whatever parent they were created with.
QWidget *withButton(QWidget *parent, QWidget *field, QToolButton *button)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(field);
    h->addWidget(button);
    return row;
}

} // namespace

SlipPanel::SlipPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlMain"));
    setFixedSize(435, 554);
    // A plain child widget does not paint its own background; this makes it fill with the white
    // set below.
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

    name1 = edit(this, "name1");
    sex = new QComboBox(this);
    sex->setObjectName(QStringLiteral("sex"));
    // Adding items to an empty combo box selects the first, so a fresh panel already reads 男.
    sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    Old = edit(this, "Old");
    date1 = edit(this, "date1");
    Tel1 = edit(this, "Tel1");
    address = edit(this, "address");
    Lczz1 = edit(this, "Lczz1");
    Jws1 = edit(this, "Jws1");
    zd = edit(this, "zd");
    CB1 = new QCheckBox(QStringLiteral("中药处方"), this);
    CB1->setObjectName(QStringLiteral("CB1"));
    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Bz = new QPlainTextEdit(this);
    Bz->setObjectName(QStringLiteral("Bz"));
    Price = edit(this, "Price");
    Doctor = edit(this, "Doctor");
    BtnListDz = listButton(this, "BtnListDz");
    BtnListA1 = listButton(this, "BtnListA1");
    BtnListJws = listButton(this, "BtnListJws");
    BtnListZd = listButton(this, "BtnListZd");
    BtnListYz = listButton(this, "BtnListYz");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("姓名:"), name1);
    form->addRow(QStringLiteral("性别:"), sex);
    form->addRow(QStringLiteral("年龄:"), Old);
    form->addRow(QStringLiteral("就诊日期:"), date1);
    form->addRow(QStringLiteral("电话:"), Tel1);
    form->addRow(QStringLiteral("住址:"), withButton(this, address, BtnListDz));
    form->addRow(QStringLiteral("临床症状:"), withButton(this, Lczz1, BtnListA1));
    form->addRow(QStringLiteral("既往史:"), withButton(this, Jws1, BtnListJws));
    form->addRow(QStringLiteral("诊断:"), withButton(this, zd, BtnListZd));
    form->addRow(CB1);
    form->addRow(QStringLiteral("Rp"), Memo1);
    form->addRow(QStringLiteral("医嘱:"), withButton(this, Bz, BtnListYz));
    form->addRow(QStringLiteral("划价:"), Price);
    form->addRow(QStringLiteral("药师:"), Doctor);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LBbt);
    layout->addLayout(form);
}

// SlipText is filled by position, and nearly all its members are strings, so a swapped pair would
// compile and put texts under the wrong names. Keep this order equal to the struct's. The check
// box CB1 is not part of the result. Memo1 can hold formatted text, of which only the plain
// characters and line breaks are taken.
SlipText SlipPanel::text() const
{
    return {LBbt->text(),          name1->text(),   sex->currentText(), Old->text(),  date1->text(),
            Tel1->text(),          address->text(), Lczz1->text(),      Jws1->text(), zd->text(),
            Memo1->toPlainText(), Bz->toPlainText(), Price->text(),      Doctor->text()};
}

} // namespace qm
