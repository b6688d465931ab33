#pragma once

#include "tables/usage_labels.h"

#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qm {

// The small pieces the table editors build their windows from.
QPushButton *editorButton(QWidget *parent, const QString &text, const char *name, const QString &hint = {});
// A label for a control, bold when asked.
QLabel *fieldLabel(QWidget *parent, const QString &text, QWidget *buddy, bool bold = false);
// A line edit named after its control; with a limit in GB2312 bytes when limit > 0.
QLineEdit *fieldEdit(QWidget *parent, const char *name, int limit = 0);
// Rows of clickable usage words; a click hands the word's caption to onClick.
// The panel carries the hint.
QWidget *usagePanel(QWidget *parent, const QList<QList<UsageLabel>> &rows, const QString &hint,
                    const std::function<void(const QString &caption)> &onClick);

} // namespace qm
