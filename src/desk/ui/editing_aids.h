#pragma once

#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace qm {

// Two rows of prescription abbreviations; a click hands the entry's caption on
// (insertClickedAbbreviation). The entries never take the focus.
class AbbreviationStrip : public QWidget {
    Q_OBJECT
  public:
    explicit AbbreviationStrip(std::function<void(const QString &)> insert, QWidget *parent = nullptr);

    // The entry showing the caption, or null.
    QToolButton *entry(const QString &caption) const;

  private:
    void insertClickedAbbreviation();

    std::function<void(const QString &)> insert_;
};

// The on-screen keypad. Each button delivers one press of its key to the
// control that has the keyboard focus, as if typed there; the buttons never
// take the focus themselves.
class Keypad : public QWidget {
    Q_OBJECT
  public:
    explicit Keypad(QWidget *parent = nullptr);

    QPushButton *digit(int n) const { return digits_[n]; }

  private:
    QPushButton *backspaceButton_; // BtnDel
    QPushButton *enterButton_;     // BtnEnter

    QPushButton *digits_[10] = {};
};

// Sends a press and a release of the key to the focused control.
void typeIntoFocus(Qt::Key key, const QString &text);

} // namespace qm
