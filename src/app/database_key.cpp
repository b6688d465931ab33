/*
 * Finds, makes and explains the keys of the clinic's database and its backups. A change of key
 * keeps the new key as a pending entry beside the current one, and databaseKey() tries both on the
 * file to learn how far a cut-off change got. connectConfiguredDatabase() takes that path only for
 * a local file; a server's backups have a key of their own from serverBackupKey(). The settings
 * are read anew on each call, so a key written by one function is seen by the next.
 */
#include "app/database_key.h"

#include "app/ini_file.h"
#include "platform/atomic_file.h"
#include "platform/db/database.h"
#include "platform/db/file/database_file.h"
#include "platform/db/file/file_database.h"
#include "platform/db/file/file_key.h"
#include "platform/db/server/server_database.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

#include <sodium.h>

namespace qm {

namespace {

bool opensWith(const QString &path, const QString &key) {
    return fileOpensWith(path, key);
}

} // namespace

QString defaultDatabaseKey() {
    return QStringLiteral("qmt_ezc");
}

QString databaseKey(const ProgramFolder &folder) {
    removeStaleReplacements(folder.settingsPath());
    const KeySetting setting = IniFile::of(folder).keySetting();
    const QString recorded = setting.key.value_or(defaultDatabaseKey());
    // With A recorded and B pending: if A opens the file, A is given and B stays; if only B opens
    // it, B is recorded and given; if neither does, A is given and the failure shows when the
    // database is opened.
    const QString path = folder.databasePath();
    // A pending key beside one that still opens the file belongs to a change
    // under way (or to backups that took it): it stays for that change to finish.
    if (!setting.pending || !QFileInfo::exists(path) || opensWith(path, recorded) ||
        !opensWith(path, *setting.pending))
        return recorded;
    // The file took the new key, the settings did not: finish the change.
    // A folder that cannot be written still opens with the key found.
    QString error;
    // Passing no pending key drops that entry as the new password is written. The result is not
    // needed: if the write fails, the next call finds the same key by the same trial.
    writeKeySetting(folder, *setting.pending, std::nullopt, &error);
    return *setting.pending;
}

QStringList otherBackupKeys(const ProgramFolder &folder) {
    const KeySetting setting = IniFile::of(folder).keySetting();
    // A pending key without a recorded one counts as different too, since an empty optional never
    // equals a filled one.
    if (setting.pending && setting.pending != setting.key)
        return {*setting.pending};
    return {};
}

namespace {

const QString kRekeySuggested = QStringLiteral("rekey-suggested");

} // namespace

bool rekeyWouldSpeedUpStart(const ProgramFolder &folder, const Database &db) {
    // Both paths are made absolute, so a relative spelling of the folder's own file still matches;
    // links are not resolved. For the record that it was said, any value will do, as only its
    // presence is tested.
    return db.isLocalFile() && !isRawKey(db.key()) &&
           QFileInfo(db.path()).absoluteFilePath() == QFileInfo(folder.databasePath()).absoluteFilePath() &&
           !IniFile::of(folder).databaseEntry(kRekeySuggested);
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
    const KeySetting setting = IniFile::read(path).keySetting();
    QStringList keys;
    // One of the two entries is enough to treat the file as settings; the first-line reading below
    // is then skipped. The recorded key comes before the pending one.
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
    // A byte order mark is not white space, so trimmed() would leave it as part of the key.
    if (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    line = line.trimmed();
    if (!line.isEmpty())
        keys << line;
    return keys;
}

QString keySettingProblem(const ProgramFolder &folder) {
    const QString path = folder.settingsPath();
    const QFileInfo file(path);
    // The order matters: a missing or unreadable file must be named as such before its contents
    // are judged. A pending key is reported ahead of a missing one, because finishing the change
    // is then the way out.
    if (!file.exists())
        return QStringLiteral("设置文件 %1 不存在，而数据库密码记在其中。请从保存在别处的 quenmori.ini "
                              "副本把它放回本系统的目录。")
            .arg(path);
    if (!file.isReadable())
        return QStringLiteral("设置文件 %1 无法读取（当前用户没有读取它的权限），其中记有数据库密码。"
                              "请让管理员检查文件权限。")
            .arg(path);
    const KeySetting setting = IniFile::of(folder).keySetting();
    if (setting.pending)
        return QStringLiteral("数据库正在更换密码（quenmori-admin rekey 还没有完成）。请等它完成后再试；"
                              "如果它被中断了，请再运行一次 quenmori-admin rekey。");
    if (!setting.key)
        return QStringLiteral("设置文件 %1 中没有数据库密码（[database] 一节的 password=），"
                              "文件可能是空的或已损坏。请从保存在别处的 quenmori.ini 副本恢复它。")
            .arg(path);
    return {};
}

std::unique_ptr<Database> connectConfiguredDatabase(const ProgramFolder &folder) {
    EngineSetting engine = IniFile::of(folder).engine();
    // An unknown engine leaves the server unset as well, so without this check it would fall
    // through to the local file.
    if (!engine.error.isEmpty())
        throw DbError(engine.error);
    if (engine.server)
        return std::make_unique<ServerDatabase>(std::move(*engine.server));
    return std::make_unique<FileDatabase>(folder.databasePath(), databaseKey(folder));
}

QByteArray serverBackupKey(const ProgramFolder &folder, bool make) {
    const QString name = QStringLiteral("server-backup-key");
    if (const std::optional<QString> kept = IniFile::of(folder).databaseEntry(name)) {
        const QByteArray key = QByteArray::fromHex(kept->toLatin1());
        // fromHex() skips characters that are not hex digits, so the text's length is checked too:
        // 64 digits with a blank among them still give 32 bytes, but the text is 65 long and is
        // refused.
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
    // The key is given out only once it is stored; otherwise a backup could be sealed with a key
    // that is lost when the program ends.
    if (!writeDatabaseSetting(folder, name, QString::fromLatin1(key.toHex()), &error))
        throw DbError(QStringLiteral("无法把备份密钥写入 %1：%2").arg(folder.settingsPath(), error));
    return key;
}

QString randomDatabaseKey() {
    // sodium_init() may be called repeatedly: it gives 1 when already initialised, so only a
    // negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 256 random bits need no stretching: as a raw key, no connection spends
    // the key derivation on them.
    QString key = rawKeyOf(bytes);
    // Clears the raw bytes from the stack, which a plain memset might not do once optimised away.
    // The returned string still holds the key.
    sodium_memzero(bytes, sizeof bytes);
    return key;
}

} // namespace qm
