#pragma once

#include "platform/program_title.h"

#include <QString>

#include <optional>

class QWidget;

namespace qm {

enum class Icon { None, Information, Warning, Question, Critical };

enum Button { Ok = 0x1, Yes = 0x2, No = 0x4, Cancel = 0x8 };
using Buttons = int;

// One modal message as the user sees it.
struct Message {
    QString caption;
    Icon icon = Icon::None;
    QString text;
    Buttons buttons = Ok;
    // The button Enter presses; none given, the box's first.
    Button defaultButton = Button(0);
    // Captions of Yes and No other than the standard ones ("仍然保存", "返回修改").
    QString yesText = {};
    QString noText = {};
};

// Every modal message box of the program goes through here, so tests can see
// what was shown and answer for the user.
class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual Button show(QWidget *parent, const Message &message) = 0;

    // A modal box with a password field (characters shown as "*"), OK and
    // Cancel; the text typed, or nothing when cancelled. A prompter that
    // cannot ask answers nothing.
    virtual std::optional<QString> askSecret(QWidget *parent, const QString &caption, const QString &text) {
        Q_UNUSED(parent);
        Q_UNUSED(caption);
        Q_UNUSED(text);
        return std::nullopt;
    }

    void notice(QWidget *parent, const QString &caption, const QString &text, Icon icon = Icon::Information) {
        show(parent, {caption, icon, text, Ok});
    }
    void warn(QWidget *parent, const QString &caption, const QString &text) {
        show(parent, {caption, Icon::Warning, text, Ok});
    }
    // A database error in the engine's words (DbError::explained()), under
    // the program's title.
    void databaseError(QWidget *parent, const QString &message) {
        show(parent, {programTitle(), Icon::Critical, message, Ok});
    }
    // A Yes/No question with the question icon; true for Yes.
    bool ask(QWidget *parent, const QString &caption, const QString &text) {
        return show(parent, {caption, Icon::Question, text, Yes | No}) == Yes;
    }
    // A Yes/No question whose Yes deletes, clears, overwrites or restores:
    // No is the default button, so one Enter never loses data.
    bool askBeforeLoss(QWidget *parent, const QString &caption, const QString &text) {
        return show(parent, {caption, Icon::Question, text, Yes | No, No}) == Yes;
    }
};

} // namespace qm
