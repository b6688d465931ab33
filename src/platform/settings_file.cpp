/*
 * Reads and edits an ini file as a list of lines. Two small parsers recognise headings and
 * entries; reading and replacing both walk the lines while remembering the current section. Names
 * come out of the parsers in lower case, so callers must pass section and entry names in lower
 * case.
 */
#include "platform/settings_file.h"

#include "platform/atomic_file.h"

#include <QFile>

namespace qm {

QStringList settingsFileLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // A mark left in place would keep a heading on the first line from being recognised.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // A final line end leaves one empty piece: "a\r\nb\r\n" gives "a" and "b". Only that piece
    // goes, so blank lines before it survive.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> settingsSectionOf(const QString &line) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed().toLower();
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> settingsEntryOf(const QString &line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // Covers both a missing "=" (-1) and a missing name (0). Only the first "=" divides, so "Key =
    // a=b" gives "key" and "a=b".
    if (eq <= 0)
        return std::nullopt;
    return std::pair{t.left(eq).trimmed().toLower(), t.mid(eq + 1).trimmed()};
}

std::optional<QString> readSettingsEntry(const QString &path, const QString &section, const QString &name) {
    QString current;
    for (const QString &line : settingsFileLines(path)) {
        if (const auto s = settingsSectionOf(line)) {
            current = *s;
            continue;
        }
        const auto entry = settingsEntryOf(line);
        // An empty value is passed over, so with "a=" followed by "a=3" the answer is 3.
        if (current == section && entry && entry->first == name && !entry->second.isEmpty())
            return entry->second;
    }
    return std::nullopt;
}

bool replaceSettingsEntries(const QString &path, const QString &section, const QStringList &names,
                            const QStringList &entryLines, QString *error) {
    QStringList out;
    QString current;
    bool written = false;
    for (const QString &line : settingsFileLines(path)) {
        if (const auto s = settingsSectionOf(line)) {
            current = *s;
            out << line;
            // Only the first heading of that name receives the new lines, but old entries are
            // dropped under repeated headings too.
            if (current == section && !written) {
                out << entryLines;
                written = true;
            }
            continue;
        }
        const auto entry = settingsEntryOf(line);
        if (current == section && entry && names.contains(entry->first))
            continue;
        out << line;
    }
    if (!written)
        out << QLatin1Char('[') + section + QLatin1Char(']') << entryLines;
    // Lines are joined with "\n", whichever line ends the file had.
    return replaceFileAtomically(path, (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), error);
}

} // namespace qm
