#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>

class QAbstractItemView;
class QKeyEvent;
class QLineEdit;

class QWidget;

namespace qm {

// Moves the focus from a control to the next one of its window's tab order
// that can take it, as Tab would.
void focusNextControl(QWidget *from);

// Enter in a one-line box moves to the next field instead of doing nothing;
// every other key passes.
class EnterToNextFilter : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The characters a figure box holds, for its paste check.
inline const QString kNumericChars = QStringLiteral("0123456789.-");

// The telephone boxes take digits and "-".
inline const QString kTelChars = QStringLiteral("0123456789-");

// Whether a key press would type a character into a box: keys that type
// nothing (Tab, Esc, arrows, Home/End) and shortcuts (Ctrl+A, Ctrl+V, Alt+X)
// do not.
bool typesCharacter(const QKeyEvent *key);

// The text with only the allowed characters kept, for what a paste or a drop
// brings into a figure box.
QString keepAllowed(const QString &text, const QString &allowed);

// A box for figures: Enter moves to the next field; a typed character gets in
// only when allowed (digits, ".", "-" unless told otherwise). Every other key
// works as in any box, and what a paste brings is cut to the allowed
// characters.
class NumericKeyFilter : public QObject {
    Q_OBJECT
  public:
    explicit NumericKeyFilter(QObject *parent = nullptr, QString allowed = kNumericChars)
        : QObject(parent), allowed_(std::move(allowed)) {}
    bool eventFilter(QObject *watched, QEvent *event) override;
    const QString &allowed() const { return allowed_; }

  private:
    QString allowed_;
};

// A filter box over a pick-list: Down in the box moves into the list (its
// first row current when none is), and Enter on a row picks it, as a click does.
class PickListKeys : public QObject {
    Q_OBJECT
  public:
    PickListKeys(QLineEdit *filter, QAbstractItemView *list, std::function<void()> pick);
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QLineEdit *filter_;
    QAbstractItemView *list_;
    std::function<void()> pick_;
};

// A window that answers some keys itself, whichever of its controls has the
// focus: handler sees every key pressed on the window or on one of controls
// before they do, and gives whether it used the key (then nobody else sees it).
void windowKeysFirst(QWidget *window, std::initializer_list<QWidget *> controls,
                     std::function<bool(QKeyEvent *)> handler);

// Installs a filter owned by the widget.
void enterMovesToNext(QWidget *widget);
void numericKeysOnly(QWidget *widget, const QString &allowed = kNumericChars);
void pickListKeys(QLineEdit *filter, QAbstractItemView *list, std::function<void()> pick);

} // namespace qm
