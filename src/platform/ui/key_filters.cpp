#include "platform/ui/key_filters.h"

#include <QKeyEvent>
#include <QWidget>

namespace qm {

namespace {

bool isEnter(const QKeyEvent *key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool canTakeTabFocus(const QWidget *w, const QWidget *window) {
    return w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->focusProxy();
}

} // namespace

void focusNextControl(QWidget *from) {
    const QWidget *window = from->window();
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

bool NumericKeyFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (isEnter(key)) {
        focusNextControl(static_cast<QWidget *>(watched));
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false;
    default:
        break;
    }
    const QString typed = key->text();
    if (typed.isEmpty())
        return (key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z;
    return !(typed.size() == 1 && allowed_.contains(typed.at(0)));
}

void enterMovesToNext(QWidget *widget) {
    widget->installEventFilter(new EnterToNextFilter(widget));
}

void numericKeysOnly(QWidget *widget, const QString &allowed) {
    widget->installEventFilter(new NumericKeyFilter(widget, allowed));
}

} // namespace qm
