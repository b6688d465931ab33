#pragma once

#include "platform/gb2312_text.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QValidator>

class QLineEdit;
class QMimeData;

namespace qm {

// The entry limit of a one-line edit box, for typing, pasting and dropping
// alike: an edit that would pass the limit is refused whole. With allowed
// characters set, text holding any other character is refused too.
class Gb2312LimitValidator : public QValidator {
    Q_OBJECT
  public:
    Gb2312LimitValidator(QLineEdit *edit, int limit, QString allowedChars = {});
    State validate(QString &input, int &pos) const override;
    int limit() const { return limit_; }

  private:
    int strangers(const QString &text) const;

    QString accepted_; // the edit's text as last accepted
    int limit_;
    bool rearming_ = false;
    QString allowed_;
};

// Puts the limit on a one-line edit; gives the validator it installed.
Gb2312LimitValidator *limitGb2312(QLineEdit *edit, int limit, const QString &allowedChars = {});

// A multi-line edit with the same limit on typing, input methods, pasting and
// dropping.
class Gb2312LimitedPlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit Gb2312LimitedPlainTextEdit(int limit, QWidget *parent = nullptr);
    int limit() const { return limit_; }

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

  private:
    bool admits(const QString &inserted) const;

    int limit_;
};

} // namespace qm
