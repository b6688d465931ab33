/*
 * Edits the clinic's general settings in a modal form. The constructor builds the fields and loads
 * the stored values into them; save() hands all the fields to the rules object, which checks and
 * stores them, and then puts the cursor in the field it found missing. Choosing or clearing the
 * template path changes the form alone, so leaving without saving drops it. A DbError thrown while
 * loading leaves the constructor and is caught in openSettings().
 */
#include "admin/ui/settings_dialog.h"

#include "app/session.h"
#include "platform/db/database.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/ui/gbk_limit.h"
#include "platform/ui/key_filters.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// A limit of 0 means the length is not restricted, as for the path, which is not typed by hand.
QLineEdit *limitedEdit(QWidget *parent, const char *name, int limit) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (limit > 0)
        limitGb2312(edit, limit);
    // Enter moves on like Tab and never saves.
    enterMovesToNext(edit);
    return edit;
}

QToolButton *pathButton(QWidget *parent, const char *name, QStyle::StandardPixmap picture,
                        const QString &hint) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(picture));
    button->setToolTip(hint);
    // Without focus of its own, the button is skipped by Tab and a click leaves the cursor in the
    // field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The leading spaces line up continued lines under the text of their first line, so they are part
// of the layout. An empty string makes a blank line.
QStringList SettingsDialog::noteLines() {
    return {
        QStringLiteral("本机号：指的是为了区分多台电脑所开处方的不同，本机号可分别设置成：01、02、"),
        QStringLiteral("        03、04表示有四台电脑分别开据各自的处方，本机号设置完后，就不允许"),
        QStringLiteral("        更改。然后可以通过\"选项\"菜单中的“导入处方数据”功能将其它电脑中"),
        QStringLiteral("        导出的电子表格处方数据导入到一台电脑中。"),
        QString(),
        QStringLiteral("处方笺路径：指的是可以定制新的处方笺打印模板，不选择按默认处方模板打印。"),
        QString(),
        QStringLiteral("指定医师：如果指定医师则以当前医师作为处方"),
        QStringLiteral("          医师。否则，以登录者作为医师。"),
    };
}

// rules_.load() comes last and may throw; the controls made so far are children of the dialog and
// are destroyed with its base class.
SettingsDialog::SettingsDialog(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), rules_(session) {
    setObjectName(QStringLiteral("TFrmset"));
    setWindowTitle(QStringLiteral("综合设置"));
    setModal(true);

    auto *group = new QGroupBox(QStringLiteral("基本设置"), this);
    clinicName_ = limitedEdit(group, "Mc", 50);
    slipTitle_ = limitedEdit(group, "Bt", 50);
    machineNo_ = limitedEdit(group, "EdtJh", 50);
    fixedDoctor_ = limitedEdit(group, "Doctor1", 50);
    templatePath_ = limitedEdit(group, "EdtPath", 0);
    // The path changes only through its two buttons; Tab passes it by.
    templatePath_->setReadOnly(true);
    // A click still gives the path focus, so it can be selected and copied though not typed over.
    templatePath_->setFocusPolicy(Qt::ClickFocus);
    QPalette grey = templatePath_->palette();
    grey.setColor(QPalette::Base, QColor(0xD4, 0xD0, 0xC8));
    templatePath_->setPalette(grey);
    chooseTemplate_ =
        pathButton(group, "OpenPathF", QStyle::SP_DirOpenIcon, QStringLiteral("打开处方笺模板路径"));
    clearTemplate_ =
        pathButton(group, "SpeedButton1", QStyle::SP_DialogResetButton, QStringLiteral("清除处方笺模板路径"));

    auto *fields = new QGridLayout(group);
    // The order of this table is the order on screen: the first entry goes in grid row 0, the last
    // in row 4.
    const struct {
        const char *label;
        QLineEdit *edit;
    } rows[] = {{"诊所名称", clinicName_},
                {"处方笺打印标题", slipTitle_},
                {"本机号", machineNo_},
                {"指定医师", fixedDoctor_},
                {"处方笺路径", templatePath_}};
    int row = 0;
    for (const auto &r : rows) {
        auto *label = new QLabel(QString::fromUtf8(r.label), group);
        // Ties the label to its field for mnemonics and for screen readers.
        label->setBuddy(r.edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(r.edit, row, 1);
        ++row;
    }
    auto *pathButtons = new QHBoxLayout;
    pathButtons->addWidget(chooseTemplate_);
    pathButtons->addWidget(clearTemplate_);
    // Row 4 is the template path's place in the table above; adding or moving a row there means
    // changing this number too.
    fields->addLayout(pathButtons, 4, 2);

    notes_ = new QLabel(noteLines().join(QLatin1Char('\n')), this);
    notes_->setObjectName(QStringLiteral("Label1"));
    // Plain text keeps the line breaks and runs of spaces, which rich text would collapse.
    notes_->setTextFormat(Qt::PlainText);
    QPalette red = notes_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    notes_->setPalette(red);

    saveButton_ = new QPushButton(QStringLiteral("保存(&S)"), this);
    saveButton_->setObjectName(QStringLiteral("BtnSave"));
    exitButton_ = new QPushButton(QStringLiteral("返回(&X)"), this);
    exitButton_->setObjectName(QStringLiteral("BtnExit"));
    // Neither button reacts to Enter by default, in keeping with the fields, where Enter goes to
    // the next one.
    for (QPushButton *b : {saveButton_, exitButton_})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(exitButton_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(notes_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(saveButton_, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(chooseTemplate_, &QToolButton::clicked, this, &SettingsDialog::choosePath);
    connect(clearTemplate_, &QToolButton::clicked, this, &SettingsDialog::clearPath);

    const Options stored = rules_.load();
    clinicName_->setText(stored.clinicName);
    slipTitle_->setText(stored.title);
    machineNo_->setText(stored.machineNo);
    fixedDoctor_->setText(stored.defaultDoctor);
    templatePath_->setText(stored.templatePath);
    clinicName_->setFocus();
}

// The values fill Options by position. They are all strings, so two swapped here would still
// compile and be stored under each other's setting.
Options SettingsDialog::typed() const {
    return {clinicName_->text(), slipTitle_->text(), machineNo_->text(), fixedDoctor_->text(),
            templatePath_->text()};
}

// The outcome serves to choose the focus. The window stays open in each case, after a successful
// save too, until the user leaves it.
void SettingsDialog::save() {
    switch (rules_.save(this, typed())) {
    case SettingsOutcome::MissingClinicName:
        clinicName_->setFocus();
        break;
    case SettingsOutcome::MissingTitle:
        slipTitle_->setFocus();
        break;
    case SettingsOutcome::MissingMachineNo:
        machineNo_->setFocus();
        break;
    // No single field is at fault in these two cases, so the focus stays where it is.
    case SettingsOutcome::Saved:
    case SettingsOutcome::DbFailed:
        break;
    }
}

// An empty answer means no file was chosen and keeps the path already shown. A new path is stored
// when the user saves.
void SettingsDialog::choosePath() {
    const QString path = session_.services().files->openFile(
        this, QStringLiteral("选择处方笺打印模板文件"), QString(), QStringLiteral("处方笺打印模板(*.rmf)"));
    if (!path.isEmpty())
        templatePath_->setText(path);
}

// An empty path stands for the default template, as the red note tells the user.
void SettingsDialog::clearPath() {
    templatePath_->clear();
}

// The try covers construction as well as exec(), since loading happens in the constructor. The
// dialog is already destroyed when the handler runs, so the message is parented to the caller's
// window.
void openSettings(Session &session, QWidget *parent) {
    try {
        SettingsDialog dialog(session, parent);
        session.services().dialogs->exec(dialog);
    } catch (const DbError &e) {
        session.prompter().show(parent, {programTitle(), Icon::Critical, e.explained(), Ok});
    }
}

} // namespace qm
