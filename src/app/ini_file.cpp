#include "app/key_setting.h"

#include "platform/atomic_file.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "platform/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sodium.h>

#include <stdexcept>

namespace qm {

namespace {

const QString kSection = QStringLiteral("database");
const QString kKey = QStringLiteral("password");
const QString kPending = QStringLiteral("pending-password");
const QString kBusyTimeout = QStringLiteral("busy-timeout");
constexpr int kLongestBusyTimeoutSeconds = 3600;

} // namespace

QString defaultDatabaseKey() {
    return QStringLiteral("qmt_ezc");
}

KeySetting readKeySetting(const ProgramFolder &folder) {
    return readKeySettingFile(folder.settingsPath());
}

KeySetting readKeySettingFile(const QString &path) {
    KeySetting setting;
    QString section;
    for (const QString &line : settingsFileLines(path)) {
        if (const auto s = settingsSectionOf(line)) {
            section = *s;
            continue;
        }
        const auto entry = settingsEntryOf(line);
        if (section != kSection || !entry || entry->second.isEmpty())
            continue;
        if (entry->first == kKey && !setting.key)
            setting.key = entry->second;
        else if (entry->first == kPending && !setting.pending)
            setting.pending = entry->second;
    }
    return setting;
}

QString keySettingProblem(const ProgramFolder &folder) {
    const QString path = folder.settingsPath();
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("设置文件 %1 不存在，而数据库密码记在其中。请从保存在别处的 quenmori.ini "
                              "副本把它放回本系统的目录。")
            .arg(path);
    if (!file.isReadable())
        return QStringLiteral("设置文件 %1 无法读取（当前用户没有读取它的权限），其中记有数据库密码。"
                              "请让管理员检查文件权限。")
            .arg(path);
    const KeySetting setting = readKeySetting(folder);
    if (setting.pending)
        return QStringLiteral("数据库正在更换密码（quenmori-admin rekey 还没有完成）。请等它完成后再试；"
                              "如果它被中断了，请再运行一次 quenmori-admin rekey。");
    if (!setting.key)
        return QStringLiteral("设置文件 %1 中没有数据库密码（[database] 一节的 password=），"
                              "文件可能是空的或已损坏。请从保存在别处的 quenmori.ini 副本恢复它。")
            .arg(path);
    return {};
}

bool writeKeySetting(const ProgramFolder &folder, const QString &key, const std::optional<QString> &pending,
                     QString *error) {
    QStringList entries{kKey + QLatin1Char('=') + key};
    if (pending)
        entries << kPending + QLatin1Char('=') + *pending;
    return replaceSettingsEntries(folder.settingsPath(), kSection, {kKey, kPending}, entries, error);
}

bool writeDatabaseSetting(const ProgramFolder &folder, const QString &name, const QString &value,
                          QString *error) {
    return replaceSettingsEntries(folder.settingsPath(), kSection, {name.toLower()},
                                  {name + QLatin1Char('=') + value}, error);
}

std::optional<int> readBusyTimeoutSetting(const ProgramFolder &folder) {
    const std::optional<QString> value = readDatabaseSetting(folder, kBusyTimeout);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int seconds = value->toInt(&ok);
    if (ok && seconds >= 1 && seconds <= kLongestBusyTimeoutSeconds)
        return seconds;
    return std::nullopt;
}

namespace {

const QString kServerSection = QStringLiteral("server");

bool hasServerSection(const ProgramFolder &folder) {
    QString section;
    for (const QString &line : settingsFileLines(folder.settingsPath())) {
        if (const auto s = settingsSectionOf(line))
            section = *s;
        else if (section == kServerSection && settingsEntryOf(line))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> readDatabaseSetting(const ProgramFolder &folder, const QString &name) {
    return readSettingsEntry(folder.settingsPath(), kSection, name);
}

std::optional<QString> readServerSetting(const ProgramFolder &folder, const QString &name) {
    return readSettingsEntry(folder.settingsPath(), hasServerSection(folder) ? kServerSection : kSection,
                             name);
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
        names << name;
        if (!value.isEmpty())
            written << name + QLatin1Char('=') + value;
    }
    return replaceSettingsEntries(folder.settingsPath(), kServerSection, names, written, error);
}

EngineSetting readEngineSetting(const ProgramFolder &folder) {
    EngineSetting setting;
    const bool serverSection = hasServerSection(folder);
    const QString engine = readDatabaseSetting(folder, QStringLiteral("engine"))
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
    auto value = [&folder](const char *name) {
        return readServerSetting(folder, QString::fromLatin1(name)).value_or(QString());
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
    const QDir dir(folder.dir());
    const auto inFolder = [&dir](const QString &name) {
        return name.isEmpty() ? name : dir.absoluteFilePath(name);
    };
    t.sslrootcert = inFolder(value("sslrootcert"));
    if (t.sslrootcert.isEmpty() && QFileInfo::exists(dir.absoluteFilePath(kClinicAuthorityFile)))
        t.sslrootcert = dir.absoluteFilePath(kClinicAuthorityFile);
    t.sslcert = inFolder(value("sslcert"));
    t.sslkey = inFolder(value("sslkey"));
    if (t.dbname.isEmpty())
        t.dbname = QStringLiteral("quenmori");
    setting.server = std::move(t);
    return setting;
}

std::unique_ptr<Database> connectConfiguredDatabase(const ProgramFolder &folder) {
    EngineSetting engine = readEngineSetting(folder);
    if (!engine.error.isEmpty())
        throw DbError(engine.error);
    if (engine.server)
        return std::make_unique<Database>(std::move(*engine.server));
    return std::make_unique<Database>(folder.databasePath(), databaseKey(folder));
}

void applyBusyTimeoutSetting(const ProgramFolder &folder) {
    const std::optional<int> seconds = readBusyTimeoutSetting(folder);
    setBusyTimeoutMs(seconds ? *seconds * 1000 : kDefaultBusyTimeoutMs);
}

QByteArray serverBackupKey(const ProgramFolder &folder, bool make) {
    const QString name = QStringLiteral("server-backup-key");
    if (const std::optional<QString> kept = readDatabaseSetting(folder, name)) {
        const QByteArray key = QByteArray::fromHex(kept->toLatin1());
        if (key.size() != 32 || kept->size() != 64)
            throw DbError(
                QStringLiteral("quenmori.ini 中 [database] 的 server-backup-key 不是 64 位十六进制数字，"
                               "备份无法加密或打开。"));
        return key;
    }
    if (!make)
        return {};
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    QByteArray key(32, Qt::Uninitialized);
    randombytes_buf(key.data(), std::size_t(key.size()));
    // Kept as the file's own key is: in [database] of quenmori.ini (owner-only).
    QString error;
    if (!replaceSettingsEntries(folder.settingsPath(), kSection, {name},
                                {name + QLatin1Char('=') + QString::fromLatin1(key.toHex())}, &error))
        throw DbError(QStringLiteral("无法把备份密钥写入 %1：%2").arg(folder.settingsPath(), error));
    return key;
}

QString randomDatabaseKey() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 256 random bits need no stretching: as a raw key, no connection spends
    // the key derivation on them.
    QString key = rawKeyOf(bytes);
    sodium_memzero(bytes, sizeof bytes);
    return key;
}

} // namespace qm
