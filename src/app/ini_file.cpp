/*
 * Reads the settings file into a table of sections and entries, answers typed questions from it
 * and writes entries back. read() does all the parsing, and the getters look only at what it
 * stored, so an IniFile is a snapshot. The write functions go straight to the file and leave an
 * IniFile read earlier unchanged; read again to see the new values. engine() turns the entries
 * into either a server target, an error or neither, the last meaning the local file.
 */
#include "app/ini_file.h"

#include "platform/db/database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"
#include "platform/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace qm {

namespace {

const QString kSection = QStringLiteral("database");
const QString kServerSection = QStringLiteral("server");
const QString kKey = QStringLiteral("password");
const QString kPending = QStringLiteral("pending-password");
// An hour at most, which also keeps the conversion to milliseconds within an int: 3600 * 1000 is
// 3,600,000.
constexpr int kLongestBusyTimeoutSeconds = 3600;

} // namespace

IniFile IniFile::of(const ProgramFolder &folder) {
    IniFile ini = read(folder.settingsPath());
    // Replaces the directory read() took from the path, so that relative certificate names are
    // resolved against the program folder.
    ini.dir_ = folder.dir();
    return ini;
}

IniFile IniFile::read(const QString &path) {
    IniFile ini;
    ini.dir_ = QFileInfo(path).absolutePath();
    QString section;
    // Entries ahead of the first section heading are filed under an empty section name, where
    // databaseEntry() and serverEntry() do not look. A section that appears twice is merged into
    // one.
    for (const QString &line : settingsFileLines(path)) {
        if (const auto s = settingsSectionOf(line)) {
            section = *s;
            continue;
        }
        const auto entry = settingsEntryOf(line);
        if (!entry)
            continue;
        // An entry written empty makes the section there, but sets nothing.
        ini.sectionsWithEntries_.insert(section);
        QHash<QString, QString> &entries = ini.sections_[section];
        // The first value that is not empty wins: of "port=", "port=1" and "port=2", in that
        // order, 1 is kept.
        if (!entry->second.isEmpty() && !entries.contains(entry->first))
            entries.insert(entry->first, entry->second);
    }
    return ini;
}

// An entry written empty is never stored, so it gives nothing, just like a missing one, and a
// value found here is not empty.
std::optional<QString> IniFile::entry(const QString &section, const QString &name) const {
    const auto found = sections_.constFind(section);
    if (found == sections_.cend())
        return std::nullopt;
    const auto value = found->constFind(name);
    if (value == found->cend())
        return std::nullopt;
    return *value;
}

bool IniFile::hasServerSection() const {
    // A bare heading does not count, but a single entry below it does, even one with an empty
    // value.
    return sectionsWithEntries_.contains(kServerSection);
}

std::optional<QString> IniFile::databaseEntry(const QString &name) const {
    return entry(kSection, name);
}

std::optional<QString> IniFile::serverEntry(const QString &name) const {
    // The choice is made for the section as a whole, not for each name: once [server] has an
    // entry, a port given only in [database] is not found.
    return entry(hasServerSection() ? kServerSection : kSection, name);
}

KeySetting IniFile::keySetting() const {
    return {databaseEntry(kKey), databaseEntry(kPending)};
}

std::optional<int> IniFile::busyTimeoutSeconds() const {
    const std::optional<QString> value = databaseEntry(QStringLiteral("busy-timeout"));
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int seconds = value->toInt(&ok);
    // Text such as "30s", or a number outside the range such as 0 or 3601, is treated as if
    // nothing were set.
    if (ok && seconds >= 1 && seconds <= kLongestBusyTimeoutSeconds)
        return seconds;
    return std::nullopt;
}

EngineSetting IniFile::engine() const {
    EngineSetting setting;
    const bool serverSection = hasServerSection();
    // A [server] section alone selects the server, but a written engine goes first:
    // engine=sqlcipher keeps the local file even beside a filled [server]. Case does not matter.
    const QString engine = databaseEntry(QStringLiteral("engine"))
                               .value_or(serverSection ? QStringLiteral("postgresql") : QString())
                               .toLower();
    if (engine.isEmpty() || engine == QLatin1String("sqlcipher"))
        return setting;
    if (engine != QLatin1String("postgresql")) {
        setting.error = QStringLiteral("设置文件 quenmori.ini 中 [database] 的 engine=%1 无法识别："
                                       "只能是 postgresql（数据库服务器），或者不写（本机的 data.mdb）。")
                            .arg(engine);
        return setting;
    }
    ServerTarget t;
    // [server] holds them apart from the file's key ([database] password=,
    // which `server push` still needs); files written before have them in
    // [database].
    auto value = [this](const char *name) {
        return serverEntry(QString::fromLatin1(name)).value_or(QString());
    };
    t.host = value("host");
    t.port = value("port");
    t.dbname = value("dbname");
    t.user = value("user");
    t.password = value("password");
    t.passfile = value("passfile");
    t.sslmode = value("sslmode");
    // Certificate files named as in the folder (or anywhere by a full path);
    // the clinic's authority, copied into the folder, is found unnamed.
    const QDir dir(dir_);
    const auto inFolder = [&dir](const QString &name) {
        // An empty name must stay empty, as absoluteFilePath() would make it the path of the
        // folder itself. A full path comes back unchanged.
        return name.isEmpty() ? name : dir.absoluteFilePath(name);
    };
    t.sslrootcert = inFolder(value("sslrootcert"));
    // The authority file in the folder is used only when the settings name none.
    if (t.sslrootcert.isEmpty() && QFileInfo::exists(dir.absoluteFilePath(kClinicAuthorityFile)))
        t.sslrootcert = dir.absoluteFilePath(kClinicAuthorityFile);
    t.sslcert = inFolder(value("sslcert"));
    t.sslkey = inFolder(value("sslkey"));
    if (t.dbname.isEmpty())
        t.dbname = QStringLiteral("quenmori");
    setting.server = std::move(t);
    return setting;
}

bool writeKeySetting(const ProgramFolder &folder, const QString &key, const std::optional<QString> &pending,
                     QString *error) {
    QStringList entries{kKey + QLatin1Char('=') + key};
    if (pending)
        entries << kPending + QLatin1Char('=') + *pending;
    // Both names are replaced in one call, so leaving out the pending key removes an old one
    // instead of keeping it beside the new password.
    return replaceSettingsEntries(folder.settingsPath(), kSection, {kKey, kPending}, entries, error);
}

bool writeDatabaseSetting(const ProgramFolder &folder, const QString &name, const QString &value,
                          QString *error) {
    // The name to replace is passed in lower case, while the new line keeps the caller's spelling.
    return replaceSettingsEntries(folder.settingsPath(), kSection, {name.toLower()},
                                  {name + QLatin1Char('=') + value}, error);
}

bool writeServerSettings(const ProgramFolder &folder, const QList<std::pair<QString, QString>> &entries,
                         QString *error) {
    // Every entry of ours is written afresh; one the clinic added stays.
    QStringList names{QStringLiteral("host"),    QStringLiteral("port"),     QStringLiteral("dbname"),
                      QStringLiteral("user"),    QStringLiteral("password"), QStringLiteral("passfile"),
                      QStringLiteral("owner"),   QStringLiteral("sslmode"),  QStringLiteral("sslrootcert"),
                      QStringLiteral("sslcert"), QStringLiteral("sslkey")};
    QStringList written;
    for (const auto &[name, value] : entries) {
        // The caller's names join the list, so their old lines go too. An empty value therefore
        // removes an entry, and so does leaving out one of the names above: passing only host
        // drops a stored port.
        names << name;
        if (!value.isEmpty())
            written << name + QLatin1Char('=') + value;
    }
    return replaceSettingsEntries(folder.settingsPath(), kServerSection, names, written, error);
}

void applyBusyTimeoutSetting(const IniFile &ini) {
    const std::optional<int> seconds = ini.busyTimeoutSeconds();
    // A missing or unusable setting puts the default back, so a value applied earlier does not
    // linger.
    setBusyTimeoutMs(seconds ? *seconds * 1000 : kDefaultBusyTimeoutMs);
}

} // namespace qm
