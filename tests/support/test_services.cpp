/*
 * Stands in for the user: message boxes, secret prompts and dialogs are recorded and then answered
 * from queues the test fills beforehand. An empty queue has a fixed answer, so a test cannot hang
 * on an unexpected box.
 */
#include "support/test_services.h"

#include <QCoreApplication>

namespace qm::test {

Button RecordingPrompter::show(QWidget *, const Message &message) {
    shown.append(message);
    // Runs before the queue is read, so the callback can still add the answer for this very box.
    if (onShow)
        onShow(message);
    if (!answers.isEmpty())
        return answers.dequeue();
    if (message.buttons & Ok)
        return Ok;
    if (message.buttons & No)
        return No;
    return Cancel;
}

std::optional<QString> RecordingPrompter::askSecret(QWidget *, const QString &caption, const QString &text) {
    shown.append({caption, Icon::None, text, Ok | Cancel});
    if (secrets.isEmpty())
        return std::nullopt;
    return secrets.dequeue();
}

QStringList RecordingPrompter::texts() const {
    QStringList list;
    for (const Message &m : shown)
        list.append(m.text);
    return list;
}

int ScriptedDialogs::exec(QDialog &dialog) {
    seen.append(dialog.objectName());
    // A step that closes nothing thus ends as rejected.
    dialog.setResult(QDialog::Rejected);
    if (steps.isEmpty())
        return QDialog::Rejected;
    dialog.show();
    // The step leaves the queue before it runs, so a dialog opened from inside it takes the next
    // one.
    steps.dequeue()(dialog);
    const int result = dialog.result();
    dialog.hide();
    return result;
}

} // namespace qm::test
