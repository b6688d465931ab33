#include "app/database_key.h"

#include "app/key_setting.h"
#include "platform/atomic_file.h"
#include "platform/database.h"
#include "platform/database_file.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace qm {

namespace {

bool opensWith(const QString &path, const QString &key) {
    return fileOpensWith(path, key);
}

} // namespace

QString databaseKey(const ProgramFolder &folder) {
    removeStaleReplacements(folder.settingsPath());
    const KeySetting setting = readKeySetting(folder);
    const QString recorded = setting.key.value_or(defaultDatabaseKey());
    const QString path = folder.databasePath();
    // A pending key beside one that still opens the file belongs to a change
    // under way (or to backups that took it): it stays for that change to finish.
    if (!setting.pending || !QFileInfo::exists(path) || opensWith(path, recorded) ||
        !opensWith(path, *setting.pending))
        return recorded;
    // The file took the new key, the settings did not: finish the change.
    // A folder that cannot be written still opens with the key found.
    QString error;
    writeKeySetting(folder, *setting.pending, std::nullopt, &error);
    return *setting.pending;
}

QStringList otherBackupKeys(const ProgramFolder &folder) {
    const KeySetting setting = readKeySetting(folder);
    if (setting.pending && setting.pending != setting.key)
        return {*setting.pending};
    return {};
}

namespace {

const QString kRekeySuggested = QStringLiteral("rekey-suggested");

} // namespace

bool rekeyWouldSpeedUpStart(const ProgramFolder &folder, const Database &db) {
    return !db.onServer() && !isRawKey(db.key()) &&
           QFileInfo(db.path()).absoluteFilePath() == QFileInfo(folder.databasePath()).absoluteFilePath() &&
           !readDatabaseSetting(folder, kRekeySuggested);
}

bool recordRekeySuggested(const ProgramFolder &folder) {
    QString error;
    return writeDatabaseSetting(folder, kRekeySuggested, QStringLiteral("yes"), &error);
}

QString rekeySuggestionText() {
    return QStringLiteral("这个文件夹的数据库仍以口令作为密钥，处方台每次启动都要先由口令推算密钥，"
                          "因而启动较慢。关闭所有电脑上的处方台后，在这台电脑上运行"
                          "“quenmori-admin rekey”，换成随机密钥（备份一并换好），以后启动会更快；"
                          "之后请把新的 quenmori.ini 重新另存一份。此提示只显示一次。");
}

QStringList keysFromKeyFile(const QString &path) {
    const KeySetting setting = readKeySettingFile(path);
    QStringList keys;
    if (setting.key || setting.pending) {
        if (setting.key)
            keys << *setting.key;
        if (setting.pending)
            keys << *setting.pending;
        return keys;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    QString line = QString::fromUtf8(file.readLine());
    if (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    line = line.trimmed();
    if (!line.isEmpty())
        keys << line;
    return keys;
}

} // namespace qm
