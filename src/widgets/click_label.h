#pragma once

#include <QLabel>

namespace qm {

// A label that acts like a link: hand cursor, and a click on it is a command.
// It never takes the focus, so the focus stays where the user was typing.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ClickLabel(const QString &text, QWidget *parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace qm
