#pragma once

#include <QObject>
#include <QString>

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

// A box for figures: Enter moves to the next field; of the typed characters
// only the allowed ones (digits, ".", "-" unless told otherwise) and
// Backspace get through, control characters and Ctrl combinations included
// among the refused. Keys that type nothing (arrows, Delete, Tab) pass.
class NumericKeyFilter : public QObject {
    Q_OBJECT
  public:
    explicit NumericKeyFilter(QObject *parent = nullptr, QString allowed = kNumericChars)
        : QObject(parent), allowed_(std::move(allowed)) {}
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QString allowed_;
};

// Installs a filter owned by the widget.
void enterMovesToNext(QWidget *widget);
void numericKeysOnly(QWidget *widget, const QString &allowed = kNumericChars);

} // namespace qm
