/*
 * Holds the whole desktop behind a full-screen window until the current user's password is
 * accepted or the user confirms ending the program. lockScreen() logs the lock, runs the window
 * modally and turns its result code into a LockOutcome. Showing the window puts covers on the
 * other screens and takes the keyboard; hiding it undoes both and wipes the typed password. The
 * grabbed_ flag records whether the keyboard is really held, and showMessage() lends the keyboard
 * to message boxes. Enter and the unlock button both end in unlock(), which leaves the window up
 * on a wrong password or a database error.
 */
#include "admin/ui/lock_window.h"

#include "admin/ui/lock_picture.h"
#include "admin/unlock_check.h"
#include "app/session.h"
#include "platform/db/database.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/ui/key_filters.h"
#include "store/audit_log.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace qm {

namespace {

// Sizes are in pixels, not points, because the panel has a fixed pixel size and the labels sit at
// fixed places on it. adjustSize() comes last, as it measures the text in the font set above.
QLabel *panelLabel(QWidget *panel, const char *name, const QString &text, int pixels, bool italic,
                   const QColor &colour, const QPoint &at) {
    auto *label = new QLabel(text, panel);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(true);
    font.setItalic(italic);
    label->setFont(font);
    // A disabled label keeps the palette's greyed colour.
    QPalette palette = label->palette();
    // Active and Inactive are set separately so the colour stays when another window, such as a
    // message box, has the focus.
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(palette);
    label->move(at);
    label->adjustSize();
    return label;
}

QScreen *lockedScreen() {
    return QGuiApplication::primaryScreen();
}

// The further screens get a plain cover; a click on one hands the keyboard
// back to the lock.
class ScreenCover : public QWidget {
  public:
    // The lock is the cover's parent, so a cover still open is destroyed with it, while Qt::Window
    // keeps it a top-level window that can sit on another screen.
    ScreenCover(QWidget *lock, QScreen *screen)
        : QWidget(lock, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), lock_(lock) {
        setObjectName(QStringLiteral("ScreenCover"));
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, LockWindow::desktopColour());
        setPalette(palette);
        setGeometry(screen->geometry());
        setWindowState(Qt::WindowFullScreen);
    }

  protected:
    // Activating the lock sends it WindowActivate, where event() tries the keyboard grab again if
    // it is not held.
    void mousePressEvent(QMouseEvent *) override { lock_->activateWindow(); }

  private:
    QWidget *lock_;
};

} // namespace

// On a 1920 × 1080 screen the 800 × 600 panel goes to (560, 240). A screen smaller than the panel
// gives negative coordinates, so the panel is cut off equally on opposite sides.
QPoint LockWindow::panelPosition(const QSize &screen) {
    return {(screen.width() - kPanelSize.width()) / 2, (screen.height() - kPanelSize.height()) / 2};
}

QColor LockWindow::desktopColour() {
    // The classic desktop blue-grey.
    return QColor(0x3A, 0x6E, 0xA5);
}

LockWindow::LockWindow(Session &session, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), session_(session) {
    setObjectName(QStringLiteral("TFrmLock"));
    setWindowTitle(programTitle());
    setModal(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, desktopColour());
    setPalette(palette);

    // The panel is placed from the screen's size, taken once here, and does not move if the
    // resolution changes while the lock is up.
    const QRect screen = lockedScreen()->geometry();
    setGeometry(screen);
    setWindowState(Qt::WindowFullScreen);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("Pn1"));
    panel_->setGeometry(QRect(panelPosition(screen.size()), kPanelSize));
    picture_ = new QLabel(panel_);
    picture_->setObjectName(QStringLiteral("Image1"));
    picture_->setGeometry(0, 0, kPanelSize.width(), kPanelSize.height());
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setPixmap(QPixmap::fromImage(lockPicture()));

    programTitle_ = panelLabel(panel_, "Label2", programTitle() + QStringLiteral("\u3000   "), 35, true,
                               Qt::blue, {40, 36});
    // Being disabled, this label shows the palette's grey and not the blue passed above.
    programTitle_->setEnabled(false);
    lockedLine_ = panelLabel(panel_, "Label1", QStringLiteral("锁屏中......"), 48, true, Qt::red, {250, 110});
    clockLine_ = panelLabel(panel_, "timer", QStringLiteral("Time"), 32, false, Qt::blue, {230, 200});
    // adjustSize() measured the short placeholder; without the fixed width the 19 characters of
    // the date and time would be cut off.
    clockLine_->setFixedWidth(400);
    doctorLine_ = panelLabel(panel_, "lbl2", QStringLiteral("锁屏医生：") + session_.user().name, 19, false,
                             Qt::blue, {260, 270});
    instructions_ =
        panelLabel(panel_, "lbl3", QStringLiteral("请输入锁屏密码，单击'解屏返回'按钮，返回到系统"), 15,
                   false, Qt::black, {180, 320});
    passwordCaption_ = new QLabel(QStringLiteral("请输入当前锁屏医生密码"), panel_);
    passwordCaption_->setObjectName(QStringLiteral("PassLabel"));
    passwordCaption_->move(260, 366);
    passwordCaption_->adjustSize();

    password_ = new QLineEdit(panel_);
    password_->setObjectName(QStringLiteral("PassEdit"));
    password_->setGeometry(260, 390, 280, 28);
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    password_->setContextMenuPolicy(Qt::NoContextMenu);
    passwordCaption_->setBuddy(password_);

    unlockButton_ = new QPushButton(QStringLiteral("返回系统(Enter)"), panel_);
    unlockButton_->setObjectName(QStringLiteral("btnOK"));
    unlockButton_->setGeometry(260, 436, 130, 32);
    exitButton_ = new QPushButton(QStringLiteral("退出系统(&X)"), panel_);
    exitButton_->setObjectName(QStringLiteral("btnExit"));
    exitButton_->setGeometry(410, 436, 130, 32);
    for (QPushButton *b : {unlockButton_, exitButton_})
        b->setAutoDefault(false);
    connect(unlockButton_, &QPushButton::clicked, this, &LockWindow::unlock);
    connect(exitButton_, &QPushButton::clicked, this, &LockWindow::endProgram);

    // The window sees every key before its controls.
    windowKeysFirst(this, {password_, unlockButton_, exitButton_},
                    [this](QKeyEvent *key) { return handleKey(key); });

    clockTimer_ = new QTimer(this);
    clockTimer_->setObjectName(QStringLiteral("tmr1"));
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &LockWindow::tick);
    // The first timeout comes after a full second, so the placeholder text stands until then.
    clockTimer_->start();
    password_->setFocus();
}

// Frees the keyboard if the window is destroyed while still shown: by the time the base class
// hides it, this class's hideEvent() is no longer reached. After an ordinary hide this does
// nothing.
LockWindow::~LockWindow() {
    setKeyboardGrab(false);
}

void LockWindow::tick() {
    clockLine_->setText(session_.clock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Accepting closes the dialog with QDialog::Accepted, which is 1 and so distinct from kEndProgram.
// A DbError counts as no answer: it is shown, and the lock stays with the typed text untouched.
void LockWindow::unlock() {
    bool accepted = false;
    try {
        accepted = UnlockCheck(session_.db(), session_.user()).accepts(password_->text());
    } catch (const DbError &e) {
        showMessage({programTitle(), Icon::Critical, e.explained(), Ok});
        password_->setFocus();
        return;
    }
    if (accepted) {
        accept();
        return;
    }
    showMessage({QStringLiteral("提示"), Icon::Question, QStringLiteral("密码输入错误，请重新输入。"), Ok});
    // The wrong password stays, selected, so the next one typed replaces it.
    password_->setFocus();
    password_->selectAll();
}

// Leaves through done() with its own result code, since reject() is overridden to do nothing and
// accept() would mean unlocked.
void LockWindow::endProgram() {
    if (showMessage({QStringLiteral("提醒"), Icon::Question, QStringLiteral("你确定要退出本系统吗？"),
                     Yes | No}) == Yes)
        done(kEndProgram);
}

// Each message of this window goes through here. The grab is taken back afterwards if it was held
// before and the lock is still visible; if it was not held, event() retries when the lock becomes
// active again.
Button LockWindow::showMessage(const Message &message) {
    // While the lock holds the keyboard, a message box over it would get no keys.
    const bool held = grabbed_;
    setKeyboardGrab(false);
    const Button answer = session_.prompter().show(this, message);
    if (held && isVisible())
        setKeyboardGrab(true);
    return answer;
}

// True swallows the key, false passes it on to the focused control. Enter, on the main keys or the
// keypad, therefore tries the password even when the exit button has the focus.
bool LockWindow::handleKey(QKeyEvent *key) {
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        unlock();
        return true;
    // F4 without Alt passes through like an ordinary key.
    case Qt::Key_F4:
        // The system's close key never closes the lock.
        return key->modifiers() & Qt::AltModifier;
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

void LockWindow::closeEvent(QCloseEvent *event) {
    // The window system's close (Alt+F4 on most desktops) is refused.
    event->ignore();
}

// The base class goes first, then the covers, so that the grab and the focus are requested after
// the other windows have been shown.
void LockWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    coverOtherScreens();
    setKeyboardGrab(true);
    password_->setFocus();
}

bool LockWindow::event(QEvent *event) {
    // A grab fails until the window is on screen; try again once it is active.
    if (event->type() == QEvent::WindowActivate && !grabbed_ && isVisible())
        setKeyboardGrab(true);
    return QDialog::event(event);
}

// Runs for each way the dialog ends, since both accept() and done() hide it.
void LockWindow::hideEvent(QHideEvent *event) {
    setKeyboardGrab(false);
    // Setting the text, unlike clear(), leaves nothing in the undo history.
    password_->setText(QString());
    for (QWidget *cover : covers_)
        delete cover;
    // The pointers are dangling after the deletes, and a list left filled would make
    // coverOtherScreens() skip its work at the next show.
    covers_.clear();
    QDialog::hideEvent(event);
}

// Does nothing before the native window exists or when the state is already as asked. A refused
// grab leaves grabbed_ false, so a later call tries again; a release sets it false whatever the
// window system answers.
void LockWindow::setKeyboardGrab(bool on) {
    QWindow *window = windowHandle();
    if (!window || on == grabbed_)
        return;
    const bool done = window->setKeyboardGrabEnabled(on);
    grabbed_ = on && done;
}

// A filled list means the covers are already up, so a repeated show event adds no second set. With
// a single screen the list stays empty.
void LockWindow::coverOtherScreens() {
    if (!covers_.empty())
        return;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen == lockedScreen())
            continue;
        auto *cover = new ScreenCover(this, screen);
        cover->show();
        covers_.push_back(cover);
    }
}

// The lock entry is written before the window appears. Ending the program returns before the
// second entry, so the log then shows a lock with no unlock after it.
LockOutcome lockScreen(Session &session, QWidget *parent) {
    LockWindow lock(session, parent);
    noteEvent(session.db(), {audit_action::Lock, {}, {}, QStringLiteral("屏幕已锁定")});
    if (session.services().dialogs->exec(lock) == LockWindow::kEndProgram)
        return LockOutcome::EndProgram;
    noteEvent(session.db(), {audit_action::Unlock, {}, {}, QStringLiteral("屏幕已解锁")});
    return LockOutcome::Unlocked;
}

} // namespace qm
