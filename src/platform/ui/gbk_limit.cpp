#include "platform/ui/gbk_limit.h"

#include "platform/ui/key_filters.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTextCursor>

namespace qm {

Gb2312LimitValidator::Gb2312LimitValidator(QLineEdit *edit, int limit, QString allowedChars)
    : QValidator(edit), accepted_(edit->text()), limit_(limit), allowed_(std::move(allowedChars)) {
    // The line edit asks the validator after it has taken the change in, so
    // the text before the change is remembered here.
    connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString &text) {
        accepted_ = text;
        // Text the program put there past the limit was judged invalid on its
        // way in, and a line edit stops refusing keys while its text stands
        // invalid. An empty insertion has the edit judge the text again, now
        // against itself, which it passes; later keys are judged as usual.
        if (gb2312Length(text) > limit_ && !rearming_) {
            rearming_ = true;
            edit->insert(QString());
            rearming_ = false;
        }
    });
}

int Gb2312LimitValidator::strangers(const QString &text) const {
    int count = 0;
    for (QChar c : text)
        count += allowed_.contains(c) ? 0 : 1;
    return count;
}

QValidator::State Gb2312LimitValidator::validate(QString &input, int &pos) const {
    // A paste keeps its allowed characters. Text the program put there may
    // hold other characters; the user can still edit it, but not add more.
    if (!allowed_.isEmpty() && strangers(input) > strangers(accepted_)) {
        if (strangers(accepted_) > 0)
            return Invalid;
        pos = int(keepAllowed(input.left(pos), allowed_).size());
        input = keepAllowed(input, allowed_);
    }
    return fitsGb2312Limit(input, accepted_, limit_) ? Acceptable : Invalid;
}

Gb2312LimitValidator *limitGb2312(QLineEdit *edit, int limit, const QString &allowedChars) {
    auto *validator = new Gb2312LimitValidator(edit, limit, allowedChars);
    edit->setValidator(validator);
    return validator;
}

Gb2312LimitedPlainTextEdit::Gb2312LimitedPlainTextEdit(int limit, QWidget *parent)
    : QPlainTextEdit(parent), limit_(limit) {}

bool Gb2312LimitedPlainTextEdit::admits(const QString &inserted) const {
    const QString old = toPlainText();
    const QTextCursor cursor = textCursor();
    QString next = old;
    next.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), inserted);
    return fitsGb2312Limit(next, old, limit_);
}

void Gb2312LimitedPlainTextEdit::keyPressEvent(QKeyEvent *event) {
    QString typed = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        typed = QStringLiteral("\n");
    const bool inserts = !typed.isEmpty() && (typed.at(0).isPrint() || typed == QLatin1String("\n") ||
                                              typed == QLatin1String("\t"));
    if (inserts && !isReadOnly() && !admits(typed)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Gb2312LimitedPlainTextEdit::inputMethodEvent(QInputMethodEvent *event) {
    if (!event->commitString().isEmpty() && !admits(event->commitString())) {
        // Drop the commit but keep the composition state consistent.
        QInputMethodEvent cleared(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&cleared);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool Gb2312LimitedPlainTextEdit::canInsertFromMimeData(const QMimeData *source) const {
    return source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void Gb2312LimitedPlainTextEdit::insertFromMimeData(const QMimeData *source) {
    if (source->hasText() && !admits(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace qm
