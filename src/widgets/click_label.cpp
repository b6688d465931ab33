/*
 * Turns a QLabel into a command: a left button released inside its bounds emits clicked(), one
 * dragged off before release does not.
 */
#include "widgets/click_label.h"

#include <QMouseEvent>

namespace qm {

ClickLabel::ClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace qm
