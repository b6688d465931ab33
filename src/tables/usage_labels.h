#pragma once

#include <QList>
#include <QString>

namespace qm {

// A clickable usage word: what a click adds to the text, and its hint.
struct UsageLabel {
    QString caption;
    QString hint; // empty: none
};

// The prescription abbreviations in their three rows; the formula editor
// shows the first two.
const QList<QList<UsageLabel>> &usageAbbreviationRows();
// The formula editor's phrases.
const QList<UsageLabel> &usagePhrases();

} // namespace qm
