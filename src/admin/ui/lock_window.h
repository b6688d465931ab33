#pragma once

#include "platform/prompter.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace qm {

class Session;

// How the lock ended.
enum class LockOutcome { Unlocked, EndProgram };

// TFrmLock: covers the screens and stays above every window until the
// logged-in user types the password again or chooses to end the program.
class LockWindow : public QDialog {
    Q_OBJECT
  public:
    // The result exec() gives when the user chose to end the program.
    static constexpr int kEndProgram = 2;
    // The panel in the middle of the primary screen.
    static constexpr QSize kPanelSize{800, 600};

    LockWindow(Session &session, QWidget *parent = nullptr);
    ~LockWindow() override;

    // Checks the typed password; closes the lock when it is right.
    void unlock();
    // Asks, then ends the program.
    void endProgram();
    void tick();

    // Whether the window system let the lock take the keyboard.
    bool keyboardGrabbed() const { return grabbed_; }

    // Where the panel goes on a screen of this size: centred.
    static QPoint panelPosition(const QSize &screen);

    // The desktop's colour behind the panel.
    static QColor desktopColour();

  public slots:
    // Nothing rejects the lock: Esc and the window system's close do nothing.
    void reject() override {}

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

  private:
    QWidget *panel_;                      // Pn1
    QLabel *picture_ = nullptr;           // Image1
    QLabel *programTitle_ = nullptr;      // Label2
    QLabel *lockedLine_ = nullptr;        // Label1
    QLabel *clockLine_ = nullptr;         // timer
    QLabel *doctorLine_ = nullptr;        // lbl2
    QLabel *instructions_ = nullptr;      // lbl3
    QLabel *passwordCaption_ = nullptr;   // PassLabel
    QLineEdit *password_;                 // PassEdit
    QPushButton *unlockButton_ = nullptr; // btnOK
    QPushButton *exitButton_ = nullptr;   // btnExit
    QTimer *clockTimer_;                  // tmr1

    bool handleKey(QKeyEvent *key);
    void setKeyboardGrab(bool on);
    void coverOtherScreens();
    // A message box over the lock, with the keyboard let go while it is up.
    Button showMessage(const Message &message);

    Session &session_;
    bool grabbed_ = false;
    std::vector<QWidget *> covers_;
};

// The desk's 锁屏 command: shows the lock modally until it ends.
LockOutcome lockScreen(Session &session, QWidget *parent);

} // namespace qm
