/*
 * Makes the buttons, labels, line edits and rows of clickable words that the table editors are put
 * together from. Each widget is a child of the parent passed in, so Qt frees it together with that
 * parent, and no state is kept here between calls.
 */
#include "tables/ui/editor_widgets.h"

#include "platform/ui/gbk_limit.h"
#include "widgets/click_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

QPushButton *editorButton(QWidget *parent, const QString &text, const char *name, const QString &hint) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

QLabel *fieldLabel(QWidget *parent, const QString &text, QWidget *buddy, bool bold) {
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    if (bold) {
        // font() is read-only, so a copy is changed and set back; the label's family and size stay
        // as they were.
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLineEdit *fieldEdit(QWidget *parent, const char *name, int limit) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (limit > 0)
        limitGb2312(edit, limit);
    return edit;
}

QWidget *usagePanel(QWidget *parent, const QList<QList<UsageLabel>> &rows, const QString &hint,
                    const std::function<void(const QString &caption)> &onClick) {
    auto *panel = new QWidget(parent);
    panel->setToolTip(hint);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    for (const QList<UsageLabel> &row : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        for (const UsageLabel &word : row) {
            auto *label = new ClickLabel(word.caption, panel);
            if (!word.hint.isEmpty())
                label->setToolTip(word.hint);
            // The lambda keeps its own copies of onClick and the caption, because the references
            // end with this call and the loop. With panel as the context, the connection ends when
            // the panel goes.
            QObject::connect(label, &ClickLabel::clicked, panel,
                             [onClick, caption = word.caption] { onClick(caption); });
            line->addWidget(label);
        }
        line->addStretch(1);
        layout->addLayout(line);
    }
    return panel;
}

} // namespace qm
