/*
 * Lets an administrator browse the user accounts, and add, change or delete them together with
 * their permission ticks. Selecting a row in the list on the left fills the read-only boxes on the
 * right; adding or changing opens an edit panel over those boxes. The panel's entries go with
 * mode_ to rules_, which decides the outcome, and save() turns that outcome into focus, panel and
 * list changes. After a change the list is loaded again through listAndSelect(), whose change
 * signal brings the display boxes up to date.
 */
#include "admin/ui/users_dialog.h"

#include "app/session.h"
#include "platform/db/database.h"
#include "platform/line_breaks.h"
#include "platform/prompter.h"
#include "platform/ui/gbk_limit.h"
#include "platform/ui/key_filters.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"
#include "widgets/row_list.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

namespace qm {

namespace {

QLabel *label(QWidget *parent, const QString &text, const QRect &at) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(at);
    return l;
}

// Auto-default is switched off because a push button in a QDialog has it on by default, and Enter
// in a text box could then click a button.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &at) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(at);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *lineEdit(QWidget *parent, const char *name, const QRect &at) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(at);
    return e;
}

// A box that shows the selected row and never takes the focus.
QLineEdit *displayBox(QWidget *parent, const char *name, const QRect &at) {
    QLineEdit *e = lineEdit(parent, name, at);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// The column name is a UTF-8 literal and has to match a column of the row query.
QString field(const LazyRowModel &rows, int row, const char *name) {
    return textOrNull(rows.value(row, QString::fromUtf8(name)));
}

} // namespace

// The build order matters. The edit panel is created after the display boxes, so it stacks above
// them, and listAll() comes last because loading the list leads to showSelected(), which writes to
// widgets from the earlier steps.
UsersDialog::UsersDialog(Session &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), session_(session),
      rules_(session.db(), session.prompter(), session.user().number) {
    setObjectName(QStringLiteral("TFrmUserSet"));
    setWindowTitle(QStringLiteral("管理员设置"));
    setModal(true);
    // The widgets are placed by fixed coordinates without a layout, so the window must not be
    // resized.
    setFixedSize(740, 522);
    buildList();
    buildDisplay();
    buildEditPanel();
    listAll();
}

DataGrid *UsersDialog::grid() const {
    return list_->grid();
}

LazyRowModel *UsersDialog::rows() const {
    return list_->rows();
}

void UsersDialog::buildList() {
    // The grid shows three columns, while showSelected() also reads 备注 from the same rows, so the
    // query has to supply more than the headings here suggest.
    list_ = new RowList(session_.db(), session_.prompter(), userRowSql(),
                        {{QStringLiteral("用户名"), {}, 80},
                         {QStringLiteral("编号"), {}, 36},
                         {QStringLiteral("联系电话"), {}, 100}},
                        "DBGrid1", this);
    grid()->setGeometry(8, 38, 300, 448);
    connect(list_, &RowList::changed, this, &UsersDialog::showSelected);

    // Each entry holds the address of a button field, so the loop below can create the button and
    // store it in that field.
    const struct {
        QToolButton **button;
        const char *name;
        QStyle::StandardPixmap picture;
    } navigator[] = {{&toFirst_, "NavFirst", QStyle::SP_MediaSkipBackward},
                     {&toPrior_, "NavPrior", QStyle::SP_MediaSeekBackward},
                     {&toNext_, "NavNext", QStyle::SP_MediaSeekForward},
                     {&toLast_, "NavLast", QStyle::SP_MediaSkipForward}};
    // Buttons 28 wide start at 8, 36, 64 and 92. x ends at 120, which puts 全显 at 128 with a gap of
    // 8.
    int x = 8;
    for (const auto &n : navigator) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(n.name));
        b->setIcon(style()->standardIcon(n.picture));
        b->setGeometry(x, 8, 28, 24);
        x += 28;
        *n.button = b;
    }
    // list_ is the context object of these connections, so they end when it is destroyed.
    connect(toFirst_, &QToolButton::clicked, list_, [this] { list_->moveTo(0); });
    connect(toPrior_, &QToolButton::clicked, list_, [this] { list_->moveBy(-1); });
    connect(toNext_, &QToolButton::clicked, list_, [this] { list_->moveBy(1); });
    connect(toLast_, &QToolButton::clicked, list_, [this] { list_->moveTo(list_->count() - 1); });
    showAllButton_ = button(this, "btnListAll", QStringLiteral("全显"), {x + 8, 8, 60, 24});
    connect(showAllButton_, &QPushButton::clicked, this, &UsersDialog::listAll);

    for (int i = 0; i < 2; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        status_[i]->setFrameShape(QFrame::Panel);
        status_[i]->setFrameShadow(QFrame::Sunken);
    }
    // The two panels share the bottom edge: 300 + 440 is the window's width of 740, and 498 + 24
    // its height of 522.
    status_[0]->setGeometry(0, 498, 300, 24);
    status_[1]->setGeometry(300, 498, 440, 24);
}

void UsersDialog::buildDisplay() {
    const int x = 324, boxX = 392, w = 240;
    label(this, QStringLiteral("用户名"), {x, 42, 64, 20});
    shownName_ = displayBox(this, "ShowName", {boxX, 40, w, 24});
    label(this, QStringLiteral("编号"), {x, 74, 64, 20});
    shownNumber_ = displayBox(this, "ShowBh", {boxX, 72, w, 24});
    label(this, QStringLiteral("联系电话"), {x, 106, 64, 20});
    shownPhone_ = displayBox(this, "ShowTel", {boxX, 104, w, 24});
    label(this, QStringLiteral("备注信息"), {x, 138, 64, 20});
    shownNote_ = new QPlainTextEdit(this);
    shownNote_->setObjectName(QStringLiteral("ShowMemo"));
    shownNote_->setGeometry(boxX, 136, w, 120);
    shownNote_->setReadOnly(true);
    shownNote_->setFocusPolicy(Qt::NoFocus);

    QLabel *note =
        label(this,
              QStringLiteral("注意：请不要删除编号为001的用户，也不要修改他的权限。你可以自己新建一个"
                             "用户，再给他分配权限。"),
              {x, 270, 308, 60});
    note->setObjectName(QStringLiteral("Note"));
    note->setWordWrap(true);
    // palette() gives a read-only reference, so a copy is changed and then set back on the label.
    QPalette blue = note->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    note->setPalette(blue);

    addButton_ = button(this, "Bt_Add", QStringLiteral("添加"), {650, 40, 80, 30});
    editButton_ = button(this, "Bt_edit", QStringLiteral("修改"), {650, 80, 80, 30});
    deleteButton_ = button(this, "Bt_Del", QStringLiteral("删除"), {650, 120, 80, 30});
    exitButton_ = button(this, "Btexit", QStringLiteral("返回"), {650, 160, 80, 30});
    connect(addButton_, &QPushButton::clicked, this, &UsersDialog::startAdding);
    connect(editButton_, &QPushButton::clicked, this, &UsersDialog::startEditing);
    connect(deleteButton_, &QPushButton::clicked, this, &UsersDialog::deleteSelected);
    // Leaving goes through reject(), the same way Esc closes a QDialog.
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void UsersDialog::buildEditPanel() {
    // Over the display boxes, hidden until 添加 or 修改.
    editPanel_ = new QFrame(this);
    editPanel_->setObjectName(QStringLiteral("EditPanel"));
    static_cast<QFrame *>(editPanel_)->setFrameShape(QFrame::StyledPanel);
    // Without a filled background the display boxes underneath would show through the panel.
    editPanel_->setAutoFillBackground(true);
    // The panel spans x 316 to 646. That covers the display boxes, which end at 632, but leaves
    // the buttons at 650 and the list on the left within reach while it is open.
    editPanel_->setGeometry(316, 4, 330, 490);
    QWidget *p = editPanel_;

    editCaption_ = label(p, QString(), {8, 4, 300, 20});
    editCaption_->setObjectName(QStringLiteral("Flag"));
    label(p, QStringLiteral("用记名"), {8, 32, 48, 20});
    name_ = lineEdit(p, "Name1", {60, 30, 120, 24});
    label(p, QStringLiteral("编号"), {8, 62, 48, 20});
    number_ = lineEdit(p, "Bh", {60, 60, 120, 24});
    label(p, QStringLiteral("电话"), {8, 92, 48, 20});
    phone_ = lineEdit(p, "Tel", {60, 90, 160, 24});
    label(p, QStringLiteral("密码"), {8, 122, 48, 20});
    password_ = lineEdit(p, "Pass1", {60, 120, 120, 24});
    showPassword_ = new QCheckBox(QStringLiteral("显示密码"), p);
    showPassword_->setObjectName(QStringLiteral("chk1"));
    showPassword_->setGeometry(190, 122, 100, 20);
    label(p, QStringLiteral("备注"), {8, 152, 48, 20});
    note_ = new QPlainTextEdit(p);
    note_->setObjectName(QStringLiteral("mmo1"));
    note_->setGeometry(60, 150, 260, 64);
    note_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    note_->setTabChangesFocus(true);
    saveButton_ = button(p, "BtnSave", QStringLiteral("保存(&S)"), {60, 220, 80, 28});
    cancelButton_ = button(p, "Btn2", QStringLiteral("取消"), {150, 220, 80, 28});

    limitGb2312(name_, 10);
    limitGb2312(number_, 10);
    limitGb2312(phone_, 20, kTelChars);
    limitGb2312(password_, 10);
    // The phone box is left out here and gets its own key filter below, with the same character
    // set as its limit.
    for (QLineEdit *e : {name_, number_, password_})
        enterMovesToNext(e);
    numericKeysOnly(phone_, kTelChars);
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    connect(showPassword_, &QCheckBox::toggled, this,
            [this](bool shown) { password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });

    // This has to run before the tab order and the ticks are set below, since it creates
    // permissionTabs_ and fills boxes_.
    buildPermissionTabs(p);

    QWidget *order[] = {name_,       number_,       phone_,        password_,      note_,
                        saveButton_, cancelButton_, showPassword_, permissionTabs_};
    // setTabOrder() links one pair at a time, so the pairs must be made from front to back: name
    // to number, number to phone, and so on. The permission boxes are then chained on after the
    // tab widget.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    QWidget *previous = permissionTabs_;
    for (QCheckBox *box : boxes_) {
        QWidget::setTabOrder(previous, box);
        previous = box;
    }

    connect(saveButton_, &QPushButton::clicked, this, &UsersDialog::save);
    connect(cancelButton_, &QPushButton::clicked, this, &UsersDialog::cancelEdit);
    // The starting ticks are set once, while the dialog is built; startEditing() later replaces
    // them with the chosen user's permissions.
    const std::bitset<kPermissionCount> ticks = initialPermissionTicks();
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setChecked(ticks.test(i));
    editPanel_->hide();
}

// Permission numbers run from 1 to 27 over the two tabs, and number n is kept at boxes_[n - 1].
// entries() and startEditing() use that index as the bit position, so the ranges must stay without
// gaps or overlaps.
void UsersDialog::buildPermissionTabs(QWidget *panel) {
    permissionTabs_ = new QTabWidget(panel);
    permissionTabs_->setObjectName(QStringLiteral("PermissionTabs"));
    permissionTabs_->setGeometry(8, 256, 314, 226);
    const struct {
        const char *title;
        int first, last;
    } tabs[] = {{"基本权限(浏览表 )", 1, 16}, {"扩展权限(操作表)", 17, 27}};
    for (const auto &tab : tabs) {
        // The page starts without a parent; addTab() below hands it to the tab widget, which then
        // owns it.
        auto *page = new QWidget;
        for (int n = tab.first; n <= tab.last; ++n) {
            const int i = n - tab.first;
            auto *box = new QCheckBox(permissionCaption(Permission(n)), page);
            box->setObjectName(QStringLiteral("qx%1").arg(n));
            // Boxes fill a column of eight before starting the next. Permission 10 on the first
            // tab has i = 9, so it lands in column 1, row 1, at x 158 and y 29.
            box->setGeometry(8 + (i / 8) * 150, 6 + (i % 8) * 23, 146, 22);
            boxes_[std::size_t(n - 1)] = box;
        }
        permissionTabs_->addTab(page, QString::fromUtf8(tab.title));
    }
}

// Runs when the list reports a change. With no current row the boxes are blanked, so a user who
// has left the list does not stay on show.
void UsersDialog::showSelected() {
    const int row = list_->currentRow();
    const auto show = [&](const char *name) { return row < 0 ? QString() : field(*rows(), row, name); };
    shownName_->setText(show("用户名"));
    shownNumber_->setText(show("编号"));
    shownPhone_->setText(show("联系电话"));
    shownNote_->setPlainText(editorLineBreaks(show("备注")));
    status_[0]->setText(QStringLiteral("列表共有记录数：%1").arg(list_->count()));
}

void UsersDialog::listAll() {
    listAndSelect(std::nullopt, 0);
}

// With a key, the reload is asked to return to that user; without one, the fallback row is the
// position to select.
void UsersDialog::listAndSelect(std::optional<qint64> key, int fallbackRow) {
    list_->showKeeping([this] { return rules_.listAll(); }, key, fallbackRow);
}

void UsersDialog::startAdding() {
    editPanel_->show();
    for (QLineEdit *e : {name_, number_, phone_, password_})
        e->setText(QString());
    note_->clear();
    showPassword_->setChecked(false);
    // The mode must be set before the caption is read from it.
    mode_.startAdding();
    editCaption_->setText(mode_.statusText());
    // startEditing() disables the number box, so it has to be enabled again for a new user.
    number_->setEnabled(true);
    name_->setFocus();
}

// There are three results. Nothing comes back when no row is selected or the read fails, the
// failure having been reported here. A key with an empty user means the listed row could not be
// found in the database. Otherwise both are filled in.
std::optional<std::pair<qint64, std::optional<UserRow>>> UsersDialog::selectedUser() {
    const int row = list_->currentRow();
    if (row < 0)
        return std::nullopt;
    const qint64 key = rows()->keyAt(row);
    try {
        return std::make_pair(key, readUser(session_.db(), key));
    } catch (const DbError &e) {
        showDbError(e.explained());
        return std::nullopt;
    }
}

void UsersDialog::startEditing() {
    const auto selected = selectedUser();
    if (!selected)
        return;
    // The checks come before any widget is touched, so a refused edit leaves the panel and its
    // entries as they were.
    const auto &[key, user] = *selected;
    if (!user || !rules_.mayEdit(this, *user))
        return;
    editPanel_->show();
    showPassword_->setChecked(false);
    number_->setEnabled(false);
    // The key is stored in mode_, so the edit keeps its own record of the user even if another row
    // is selected while the panel is open.
    mode_.startEditing(key);
    editCaption_->setText(mode_.statusText());
    name_->setText(user->name);
    number_->setText(user->number);
    phone_->setText(user->tel);
    // The stored password is never shown.
    password_->setText(QString());
    note_->setPlainText(editorLineBreaks(user->remark));
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setChecked(user->permissions.test(i));
}

void UsersDialog::deleteSelected() {
    // The position is taken before the deletion, because the reload afterwards needs it as the
    // fallback row.
    const int row = list_->currentRow();
    const auto selected = selectedUser();
    if (!selected)
        return;
    const auto &[key, user] = *selected;
    // A user already missing from the database skips remove() and goes straight to the reload,
    // which brings the list up to date. If remove() returns false the list is left alone.
    if (user && !rules_.remove(this, key, *user))
        return;
    // The neighbour takes the deleted row's place; after the last row, the one before.
    listAndSelect(std::nullopt, row);
}

// Gathers the entries as typed, leaving the checks to rules_.save(). The initializer follows the
// member order of UserEntries, and bit i stands for permission i + 1, so box qx17 sets bit 16.
UserEntries UsersDialog::entries() const {
    UserEntries e{name_->text(),     number_->text(),      phone_->text(),
                  password_->text(), note_->toPlainText(), {}};
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        e.permissions.set(i, boxes_[i]->isChecked());
    return e;
}

// The rules do the checking and storing; this method reacts to the outcome. The switch has no
// default, which lets a compiler warn when a new outcome is not handled.
void UsersDialog::save() {
    const UserSaveResult result = rules_.save(this, mode_, entries());
    switch (result.outcome) {
    case UserSaveOutcome::Added:
        // The panel stays in add mode with its entries.
        listAndSelect(result.key, list_->currentRow());
        break;
    // The panel closes first, then the list is reloaded and the edited user selected by key, since
    // the row may have moved.
    case UserSaveOutcome::Edited:
        cancelEdit();
        listAndSelect(result.key, list_->currentRow());
        break;
    // The edited user no longer exists, so there is no key to look for and the list stays near the
    // same position.
    case UserSaveOutcome::RowGone:
        cancelEdit();
        listAndSelect(std::nullopt, list_->currentRow());
        break;
    // For a missing or clashing entry the panel stays open with what was typed, and the focus
    // moves to the box to correct.
    case UserSaveOutcome::MissingPassword:
        password_->setFocus();
        break;
    case UserSaveOutcome::MissingName:
    case UserSaveOutcome::NameInUse:
        name_->setFocus();
        break;
    // The panel stays open and the focus is left where it is.
    case UserSaveOutcome::Incomplete:
    case UserSaveOutcome::NumberInUse:
    case UserSaveOutcome::DbFailed:
        break;
    }
}

// Serves both the 取消 button and save() once an edit is over. mode_ is left as it is, because
// startAdding() and startEditing() set it anew when the panel opens.
void UsersDialog::cancelEdit() {
    // A typed password does not stay behind in the hidden panel.
    password_->setText(QString());
    editPanel_->hide();
}

void UsersDialog::showDbError(const QString &message) {
    session_.prompter().databaseError(this, message);
}

// The dialog lives on the stack, so it is destroyed, with its child widgets, as soon as exec()
// returns.
void openUsersEditor(Session &session, QWidget *parent) {
    UsersDialog dialog(session, parent);
    session.services().dialogs->exec(dialog);
}

} // namespace qm
