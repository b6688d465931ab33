/*
 * Lets the user enter the printer's offsets and scale and choose whether printed slips are
 * archived. The constructor builds the form and fills it from rules_.load(); from then on typed()
 * is the one way values leave the controls, for the test page as well as for saving. Offsets are
 * held to whole steps both when editing ends and when they are read. The scale is shown in percent
 * but stored as a fraction.
 */
#include "admin/ui/print_settings_dialog.h"

#include "app/session.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qm {

namespace {

// Makes one offset field with the same limit in both directions, so that a negative figure moves
// the print the other way.
QDoubleSpinBox *offsetBox(QWidget *parent, const char *name) {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(-kMaxPrintOffsetMm, kMaxPrintOffsetMm);
    box->setSingleStep(kPrintOffsetStepMm);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" 毫米"));
    // Typed figures snap to the half millimetre the setting keeps.
    QObject::connect(box, &QDoubleSpinBox::editingFinished, box, [box] {
        // With a step of 0.5, a typed 1.3 gives 2.6 steps, rounds to 3 and becomes 1.5. setValue()
        // does not emit editingFinished, so this does not call itself.
        box->setValue(qRound(box->value() / kPrintOffsetStepMm) * kPrintOffsetStepMm);
    });
    return box;
}

} // namespace

PrintSettingsDialog::PrintSettingsDialog(Session &session, ReportViewer &viewer, QWidget *parent)
    : QDialog(parent), rules_(session, viewer) {
    setObjectName(QStringLiteral("TFrmPrintSet"));
    setWindowTitle(QStringLiteral("打印设置"));
    setModal(true);

    auto *group = new QGroupBox(QStringLiteral("本机打印校准"), this);
    offsetX_ = offsetBox(group, "EdtOffsetX");
    offsetX_->setToolTip(QStringLiteral("正数向右移，负数向左移"));
    offsetY_ = offsetBox(group, "EdtOffsetY");
    offsetY_->setToolTip(QStringLiteral("正数向下移，负数向上移"));
    scale_ = new QSpinBox(group);
    scale_->setObjectName(QStringLiteral("EdtScale"));
    scale_->setRange(kMinPrintScalePercent, kMaxPrintScalePercent);
    scale_->setSuffix(QStringLiteral(" %"));
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("水平偏移"), offsetX_);
    form->addRow(QStringLiteral("垂直偏移"), offsetY_);
    form->addRow(QStringLiteral("缩放"), scale_);
    auto *note = new QLabel(QStringLiteral("先打印测试页，用直尺量出刻度偏了多少，再填入这里。\n"
                                           "这些设置只对本机有效，保存在本机的 quenmori.ini 中。"),
                            group);
    form->addRow(note);

    archivePrints_ =
        new QCheckBox(QStringLiteral("打印存档：每张打印的处方另存一份PDF（在“打印存档”文件夹中）"), this);
    archivePrints_->setObjectName(QStringLiteral("ChkArchive"));

    testPageButton_ = new QPushButton(QStringLiteral("打印测试页"), this);
    testPageButton_->setObjectName(QStringLiteral("BtnTestPage"));
    saveButton_ = new QPushButton(QStringLiteral("保存(&S)"), this);
    saveButton_->setObjectName(QStringLiteral("BtnSave"));
    exitButton_ = new QPushButton(QStringLiteral("返回(&X)"), this);
    exitButton_->setObjectName(QStringLiteral("BtnExit"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(testPageButton_);
    buttons->addStretch();
    // The test button is already in the row, left of the stretch; the loop adds the other two to
    // its right.
    for (QPushButton *b : {testPageButton_, saveButton_, exitButton_}) {
        b->setAutoDefault(false);
        if (b != testPageButton_)
            buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(archivePrints_);
    layout->addLayout(buttons);
    // The window keeps to the size its contents ask for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The test page takes the figures now in the form, so a correction can be tried before it is
    // saved.
    connect(testPageButton_, &QPushButton::clicked, this,
            [this] { rules_.showTestPage(this, typed().calibration); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { rules_.save(this, typed()); });
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);

    // Filled after the ranges are set, because a spin box clamps to the range it has at that
    // moment; stored figures outside the limits appear as the nearest limit.
    const PrintSettings stored = rules_.load();
    offsetX_->setValue(stored.calibration.offsetXmm);
    offsetY_->setValue(stored.calibration.offsetYmm);
    // Rounded, not truncated: 1.15 * 100 comes out just below 115 in floating point and would
    // otherwise show as 114.
    scale_->setValue(qRound(stored.calibration.scale * 100));
    archivePrints_->setChecked(stored.keepArchive);
}

// Snaps the offsets again, so the result is in whole steps even if a field's editing has not
// finished. With a step of 0.5, -0.7 is -1.4 steps and becomes -0.5. A scale of 97 is returned as
// 0.97.
PrintSettings PrintSettingsDialog::typed() const {
    const auto snap = [](qreal mm) { return qRound(mm / kPrintOffsetStepMm) * kPrintOffsetStepMm + 0.0; };
    PrintSettings s;
    s.calibration.offsetXmm = snap(offsetX_->value());
    s.calibration.offsetYmm = snap(offsetY_->value());
    s.calibration.scale = scale_->value() / 100.0;
    s.keepArchive = archivePrints_->isChecked();
    return s;
}

// The dialog lives on the stack and is gone when exec() returns; its result is not needed, because
// saving happens inside.
void openPrintSettings(Session &session, ReportViewer &viewer, QWidget *parent) {
    PrintSettingsDialog dialog(session, viewer, parent);
    session.services().dialogs->exec(dialog);
}

} // namespace qm
