#include "admin/ui/lock_window.h"

#include "admin/ui/lock_picture.h"
#include "admin/unlock_check.h"
#include "app/session.h"
#include "platform/database.h"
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
    void mousePressEvent(QMouseEvent *) override { lock_->activateWindow(); }

  private:
    QWidget *lock_;
};

} // namespace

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

    const QRect screen = lockedScreen()->geometry();
    setGeometry(screen);
    setWindowState(Qt::WindowFullScreen);

    Pn1 = new QWidget(this);
    Pn1->setObjectName(QStringLiteral("Pn1"));
    Pn1->setGeometry(QRect(panelPosition(screen.size()), kPanelSize));
    Image1 = new QLabel(Pn1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kPanelSize.width(), kPanelSize.height());
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QPixmap::fromImage(lockPicture()));

    Label2 =
        panelLabel(Pn1, "Label2", programTitle() + QStringLiteral("\u3000   "), 35, true, Qt::blue, {40, 36});
    Label2->setEnabled(false);
    Label1 = panelLabel(Pn1, "Label1", QStringLiteral("锁屏中......"), 48, true, Qt::red, {250, 110});
    timer = panelLabel(Pn1, "timer", QStringLiteral("Time"), 32, false, Qt::blue, {230, 200});
    timer->setFixedWidth(400);
    lbl2 = panelLabel(Pn1, "lbl2", QStringLiteral("锁屏医生：") + session_.user().name, 19, false, Qt::blue,
                      {260, 270});
    lbl3 = panelLabel(Pn1, "lbl3", QStringLiteral("请输入锁屏密码，单击'解屏返回'按钮，返回到系统"), 15,
                      false, Qt::black, {180, 320});
    PassLabel = new QLabel(QStringLiteral("请输入当前锁屏医生密码"), Pn1);
    PassLabel->setObjectName(QStringLiteral("PassLabel"));
    PassLabel->move(260, 366);
    PassLabel->adjustSize();

    PassEdit = new QLineEdit(Pn1);
    PassEdit->setObjectName(QStringLiteral("PassEdit"));
    PassEdit->setGeometry(260, 390, 280, 28);
    PassEdit->setEchoMode(QLineEdit::Password);
    PassEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    PassEdit->setContextMenuPolicy(Qt::NoContextMenu);
    PassLabel->setBuddy(PassEdit);

    btnOK = new QPushButton(QStringLiteral("返回系统(Enter)"), Pn1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(260, 436, 130, 32);
    btnExit = new QPushButton(QStringLiteral("退出系统(&X)"), Pn1);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setGeometry(410, 436, 130, 32);
    for (QPushButton *b : {btnOK, btnExit})
        b->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &LockWindow::unlock);
    connect(btnExit, &QPushButton::clicked, this, &LockWindow::endProgram);

    // The window sees every key before its controls.
    windowKeysFirst(this, {PassEdit, btnOK, btnExit}, [this](QKeyEvent *key) { return handleKey(key); });

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(1000);
    connect(tmr1, &QTimer::timeout, this, &LockWindow::tick);
    tmr1->start();
    PassEdit->setFocus();
}

LockWindow::~LockWindow() {
    setKeyboardGrab(false);
}

void LockWindow::tick() {
    timer->setText(session_.clock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void LockWindow::unlock() {
    bool accepted = false;
    try {
        accepted = UnlockCheck(session_.db(), session_.user()).accepts(PassEdit->text());
    } catch (const DbError &e) {
        showMessage({programTitle(), Icon::Critical, e.explained(), Ok});
        PassEdit->setFocus();
        return;
    }
    if (accepted) {
        accept();
        return;
    }
    showMessage({QStringLiteral("提示"), Icon::Question, QStringLiteral("密码输入错误，请重新输入。"), Ok});
    // The wrong password stays, selected, so the next one typed replaces it.
    PassEdit->setFocus();
    PassEdit->selectAll();
}

void LockWindow::endProgram() {
    if (showMessage({QStringLiteral("提醒"), Icon::Question, QStringLiteral("你确定要退出本系统吗？"),
                     Yes | No}) == Yes)
        done(kEndProgram);
}

Button LockWindow::showMessage(const Message &message) {
    // While the lock holds the keyboard, a message box over it would get no keys.
    const bool held = grabbed_;
    setKeyboardGrab(false);
    const Button answer = session_.prompter().show(this, message);
    if (held && isVisible())
        setKeyboardGrab(true);
    return answer;
}

bool LockWindow::handleKey(QKeyEvent *key) {
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        unlock();
        return true;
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

void LockWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    coverOtherScreens();
    setKeyboardGrab(true);
    PassEdit->setFocus();
}

bool LockWindow::event(QEvent *event) {
    // A grab fails until the window is on screen; try again once it is active.
    if (event->type() == QEvent::WindowActivate && !grabbed_ && isVisible())
        setKeyboardGrab(true);
    return QDialog::event(event);
}

void LockWindow::hideEvent(QHideEvent *event) {
    setKeyboardGrab(false);
    // Setting the text, unlike clear(), leaves nothing in the undo history.
    PassEdit->setText(QString());
    for (QWidget *cover : covers_)
        delete cover;
    covers_.clear();
    QDialog::hideEvent(event);
}

void LockWindow::setKeyboardGrab(bool on) {
    QWindow *window = windowHandle();
    if (!window || on == grabbed_)
        return;
    const bool done = window->setKeyboardGrabEnabled(on);
    grabbed_ = on && done;
}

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

LockOutcome lockScreen(Session &session, QWidget *parent) {
    LockWindow lock(session, parent);
    noteEvent(session.db(), {audit_action::Lock, {}, {}, QStringLiteral("屏幕已锁定")});
    if (session.services().dialogs->exec(lock) == LockWindow::kEndProgram)
        return LockOutcome::EndProgram;
    noteEvent(session.db(), {audit_action::Unlock, {}, {}, QStringLiteral("屏幕已解锁")});
    return LockOutcome::Unlocked;
}

} // namespace qm
