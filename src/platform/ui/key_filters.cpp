/*
 * Event filters that deal with single key presses before the watched widget sees them: returning
 * true swallows the key, false passes it on. The functions that install them give each filter a
 * widget as its parent, so it is deleted with that widget and nobody needs to keep a pointer.
 * Typing and pasting in figure boxes are checked along separate ways, the key filter for the first
 * and a validator for the second, and both judge characters with keepAllowed.
 */
#include "platform/ui/key_filters.h"

#include "platform/ui/gbk_limit.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <limits>

namespace qm {

namespace {

bool isEnter(const QKeyEvent *key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// The bit test also holds for StrongFocus and WheelFocus, which contain TabFocus. A widget with a
// focus proxy is passed over, since setFocus on it would go to the proxy instead.
bool canTakeTabFocus(const QWidget *w, const QWidget *window) {
    return w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->focusProxy();
}

} // namespace

void focusNextControl(QWidget *from) {
    const QWidget *window = from->window();
    // The focus chain is a ring, so the walk ends when it is back at from. When no other control
    // qualifies, the focus stays where it is.
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (canTakeTabFocus(w, window)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool EnterToNextFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent *>(event)))
        return false;
    focusNextControl(static_cast<QWidget *>(watched));
    return true;
}

bool typesCharacter(const QKeyEvent *key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString typed = key->text();
    // Backspace, Enter and Esc can carry a control character as their text, so a non-empty text
    // alone does not prove a typed character; isPrint sorts them out.
    return !typed.isEmpty() && typed.at(0).isPrint();
}

QString keepAllowed(const QString &text, const QString &allowed) {
    QString kept;
    for (const QChar c : text)
        if (allowed.contains(c))
            kept += c;
    return kept;
}

bool NumericKeyFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (isEnter(key)) {
        focusNextControl(static_cast<QWidget *>(watched));
        return true;
    }
    if (!typesCharacter(key))
        return false;
    const QString typed = key->text();
    // With the default characters "5" comes back unchanged and passes, while "a" comes back empty,
    // differs and is swallowed.
    return keepAllowed(typed, allowed_) != typed;
}

PickListKeys::PickListKeys(QLineEdit *filter, QAbstractItemView *list, std::function<void()> pick)
    : QObject(filter), filter_(filter), list_(list), pick_(std::move(pick)) {
    filter->installEventFilter(this);
    list->installEventFilter(this);
}

bool PickListKeys::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == filter_ && key->key() == Qt::Key_Down) {
        QAbstractItemModel *rows = list_->model();
        if (!rows || rows->rowCount() == 0)
            return false;
        // A row that is already current is kept, so going back to the box and down again does not
        // lose the place.
        if (!list_->currentIndex().isValid())
            list_->setCurrentIndex(rows->index(0, 0));
        list_->setFocus(Qt::TabFocusReason);
        return true;
    }
    // Without a current row there is nothing to pick, and Enter is left to the list.
    if (watched == list_ && isEnter(key) && list_->currentIndex().isValid()) {
        pick_();
        return true;
    }
    return false;
}

void pickListKeys(QLineEdit *filter, QAbstractItemView *list, std::function<void()> pick) {
    new PickListKeys(filter, list, std::move(pick));
}

void enterMovesToNext(QWidget *widget) {
    widget->installEventFilter(new EnterToNextFilter(widget));
}

void numericKeysOnly(QWidget *widget, const QString &allowed) {
    // The filter sees key presses only, hence the validator below for other ways in. A line edit
    // holds one validator, so one set earlier is left alone; the largest int as limit leaves the
    // characters as the only check.
    widget->installEventFilter(new NumericKeyFilter(widget, allowed));
    // A paste or a drop keeps the allowed characters of what it brings.
    if (auto *edit = qobject_cast<QLineEdit *>(widget); edit && !edit->validator())
        limitGb2312(edit, std::numeric_limits<int>::max(), allowed);
}

namespace {

class WindowKeysFirst : public QObject {
  public:
    WindowKeysFirst(QWidget *window, std::function<bool(QKeyEvent *)> handler)
        : QObject(window), handler_(std::move(handler)) {}
    bool eventFilter(QObject *, QEvent *event) override {
        return event->type() == QEvent::KeyPress && handler_(static_cast<QKeyEvent *>(event));
    }

  private:
    std::function<bool(QKeyEvent *)> handler_;
};

} // namespace

void windowKeysFirst(QWidget *window, std::initializer_list<QWidget *> controls,
                     std::function<bool(QKeyEvent *)> handler) {
    // One filter serves the window and its controls. A key that handler declines and the control
    // ignores travels up to the window, where handler can be asked about the same press again.
    auto *filter = new WindowKeysFirst(window, std::move(handler));
    window->installEventFilter(filter);
    for (QWidget *control : controls)
        control->installEventFilter(filter);
}

} // namespace qm
