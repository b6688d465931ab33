/*
 * Moves the print settings between a PrintSettings value and the [printing] section of the
 * settings file. Reading starts from the defaults and replaces them entry by entry, and writing
 * puts out all four entries together under the same key names.
 */
#include "printing/print_settings.h"

#include "platform/program_folder.h"
#include "platform/settings_file.h"

namespace qm {

namespace {

const QString kSection = QStringLiteral("printing");
const QString kOffsetX = QStringLiteral("offset-x");
const QString kOffsetY = QStringLiteral("offset-y");
const QString kScale = QStringLiteral("scale");
const QString kArchive = QStringLiteral("archive");

} // namespace

PrintSettings readPrintSettings(const ProgramFolder &folder) {
    const QString path = folder.settingsPath();
    PrintSettings settings;
    // The parsers' error texts end here unread, because a bad value falls back to its default
    // instead of being reported.
    QString ignored;
    const auto read = [&](const QString &name) { return readSettingsEntry(path, kSection, name); };
    if (const auto v = read(kOffsetX))
        settings.calibration.offsetXmm = parsePrintOffset(*v, &ignored).value_or(0);
    if (const auto v = read(kOffsetY))
        settings.calibration.offsetYmm = parsePrintOffset(*v, &ignored).value_or(0);
    // The file holds a percentage and the struct a factor: 98 becomes 0.98, and an unreadable
    // entry gives 100, so 1.0.
    if (const auto v = read(kScale))
        settings.calibration.scale = parsePrintScalePercent(*v, &ignored).value_or(100) / 100.0;
    if (const auto v = read(kArchive)) {
        const QString word = v->toLower();
        // Only these four words, in either case, turn the archive off; other text leaves it on.
        settings.keepArchive = !(word == QLatin1String("no") || word == QLatin1String("off") ||
                                 word == QLatin1String("false") || word == QLatin1String("0"));
    }
    return settings;
}

bool writePrintSettings(const ProgramFolder &folder, const PrintSettings &settings, QString *error) {
    const PrintCalibration &c = settings.calibration;
    // The scale is written as a whole percent, so 0.98 goes out as 98 and finer steps are rounded
    // away.
    const QStringList lines{kOffsetX + QLatin1Char('=') + QString::number(c.offsetXmm),
                            kOffsetY + QLatin1Char('=') + QString::number(c.offsetYmm),
                            kScale + QLatin1Char('=') + QString::number(qRound(c.scale * 100)),
                            kArchive + QLatin1Char('=') +
                                (settings.keepArchive ? QStringLiteral("yes") : QStringLiteral("no"))};
    return replaceSettingsEntries(folder.settingsPath(), kSection, {kOffsetX, kOffsetY, kScale, kArchive},
                                  lines, error);
}

} // namespace qm
