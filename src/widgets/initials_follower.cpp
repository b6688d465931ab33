/*
 * Watches one line edit through an event filter and rewrites a second one with PyHeadOf() of its
 * text after key releases and input method events.
 */
#include "widgets/initials_follower.h"

#include "pinyin/hzspell.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace qm {

namespace {

class InitialsFollower : public QObject {
  public:
    InitialsFollower(QLineEdit *name, QLineEdit *initials)
        : QObject(name), name_(name), initials_(initials) {}

    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyRelease) {
            follow();
        } else if (event->type() == QEvent::InputMethod) {
            // The name box takes the composed text after this filter.
            QMetaObject::invokeMethod(this, &InitialsFollower::follow, Qt::QueuedConnection);
        }
        // Only observes: true would keep the event from the name box.
        return false;
    }

  private:
    void follow() {
        // Null once the initials box is destroyed.
        if (initials_)
            initials_->setText(PyHeadOf(name_->text()));
    }

    QLineEdit *name_;
    QPointer<QLineEdit> initials_;
};

} // namespace

// The name box is the filter's parent and deletes it.
void fillInitialsFromName(QLineEdit *name, QLineEdit *initials) {
    name->installEventFilter(new InitialsFollower(name, initials));
}

} // namespace qm
