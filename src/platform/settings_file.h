#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace qm {

// quenmori.ini is read and written line by line, not through QSettings: the
// file is edited by hand, and its comments, order and values (a key may hold
// commas or quotes) must survive a write as they stand.

// The file's lines without their line ends; empty when there is no file.
QStringList settingsFileLines(const QString &path);
// The section a "[name]" line opens, in lower case.
std::optional<QString> settingsSectionOf(const QString &line);
// The entry's name in lower case and its trimmed value, for a "name = value" line.
std::optional<std::pair<QString, QString>> settingsEntryOf(const QString &line);

// The first non-empty value of name in section; nothing when unset or empty.
std::optional<QString> readSettingsEntry(const QString &path, const QString &section, const QString &name);

// Removes the entries called one of names from section and puts entryLines
// ("name=value") right after its heading, or in a new section at the end;
// every other line stays. Atomic; an existing file keeps its mode, a new one
// is its owner's only. False with a reason on failure.
bool replaceSettingsEntries(const QString &path, const QString &section, const QStringList &names,
                            const QStringList &entryLines, QString *error);

} // namespace qm
