/*
 * Builds a program folder's database and adds the files that go beside it. The key is settled and
 * recorded first, then buildDatabase() creates the schema and rows in a hidden temporary file and
 * renames it to its final name, and last come the templates and the backup folder. A lock held on
 * the temporary file tells a running install from a killed one, so that cleaning up removes only
 * abandoned files. Most failures travel as DbError with the path in the message.
 */
#include "app/installer.h"

#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/passwords.h"
#include "platform/atomic_file.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/file/file_key.h"
#include "platform/db/transaction.h"
#include "platform/native_file.h"
#include "platform/program_folder.h"
#include "store/caution_rules.h"
#include "store/options.h"
#include "store/reference_rows.h"
#include "store/schema.h"
#include "store/user_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

// The default print template is built into the program, so init can put it
// into any folder wherever the executable was copied.
inline void initDefaultTemplateResource() {
    // The macro declares a function at global scope, so this helper has to stay outside namespace
    // qm to link.
    Q_INIT_RESOURCE(default_template);
}

namespace qm {

namespace {

// The password is hashed exactly as given, so the caller must have trimmed it; every permission
// bit is set.
void insertAdministrator(Database &db, const InstallOptions &options) {
    UserRow admin;
    admin.number = QStringLiteral("001");
    admin.name = options.adminName;
    admin.password = storePassword(options.adminPassword);
    admin.tel = QStringLiteral("");
    admin.remark = QStringLiteral("系统管理员");
    admin.permissions.set();
    insertUser(db, admin);
}

void insertDemoData(Database &db) {
    struct Drug {
        const char *name, *code, *py, *strength, *unit, *usage;
    };
    // The entries are positional and must follow the member order of Drug: 黄芪 has the strength 饮片,
    // the unit 克 and the usage 煎服.
    const Drug drugs[] = {
        {"阿莫西林胶囊", "YP0001", "amxljn", "0.25g*24粒", "盒", "口服 0.5g tid"},
        {"布洛芬缓释胶囊", "YP0002", "blfhsjn", "0.3g*20粒", "盒", "口服 0.3g bid"},
        {"复方甘草片", "YP0003", "ffgcp", "100片", "瓶", "口服 3片 tid"},
        {"维生素C片", "YP0004", "wssCp", "0.1g*100片", "瓶", "口服 0.1g tid"},
        {"0.9%氯化钠注射液", "YP0005", "0.9%lhnzsy", "250ml", "瓶", "ivg qd"},
        {"黄芪", "ZY0001", "hq", "饮片", "克", "煎服"},
        {"当归", "ZY0002", "dg", "饮片", "克", "煎服"},
        {"甘草", "ZY0003", "gc", "饮片", "克", "煎服"},
    };
    for (const Drug &d : drugs) {
        insertDrug(db,
                   {0, QString::fromUtf8(d.name), QString::fromUtf8(d.code), QString::fromUtf8(d.py),
                    QString::fromUtf8(d.strength), QString::fromUtf8(d.unit), QString::fromUtf8(d.usage)});
    }
    struct Formula {
        const char *name, *py, *diagnosis, *text;
    };
    const Formula formulas[] = {
        {"银翘散", "yqs", "风热感冒",
         "金银花15g 连翘15g 薄荷6g 荆芥9g\r\n淡豆豉9g 牛蒡子9g 桔梗6g 甘草3g\r\n水煎服，日一剂"},
        {"四君子汤", "sjzt", "脾胃气虚", "人参9g 白术9g 茯苓9g 甘草6g\r\n水煎服，日一剂"},
    };
    for (const Formula &f : formulas) {
        insertFormula(db, {0, QString::fromUtf8(f.name), QString::fromUtf8(f.py),
                           QString::fromUtf8(f.diagnosis), QString::fromUtf8(f.text)});
    }
    struct Term {
        const char *name, *py, *kind;
    };
    const Term terms[] = {
        {"上呼吸道感染", "shxdgr", "10"},
        {"急性支气管炎", "jxzqgy", "10"},
        {"风热感冒", "frgm", "10"},
        {"城关镇", "cgz", "20"},
        {"新华路", "xhl", "20"},
        {"发热", "fr", "30"},
        {"咳嗽", "ks", "30"},
        {"咽痛", "yt", "30"},
        {"多饮水，注意休息", "dysyzyxx", "40"},
        {"忌辛辣", "jxl", "40"},
        {"无", "w", "50"},
        {"青霉素过敏", "qmsgm", "50"},
    };
    for (const Term &t : terms) {
        insertTerm(db, {0, QString::fromUtf8(t.name), QString::fromUtf8(t.py), QString::fromUtf8(t.kind)});
    }
}

} // namespace

namespace {

// Marks a temporary database as in use for as long as this install runs: the
// lock goes with the process, so a killed install leaves files no one holds.
// The descriptor stays open until the engine has closed the file (closing
// any descriptor of a file drops the engine's own locks on it).
class TemporaryMark {
  public:
    // The lock is tried without waiting, and failing to open or lock is no error: the install goes
    // on without the mark. The file must already exist, since it is opened for reading.
    explicit TemporaryMark(const QString &path) : file_(NativeFile::openForReading(path)) {
        if (file_.isOpen())
            file_.tryLock();
    }

  private:
    NativeFile file_;
};

// Probes by taking the lock itself; a lock obtained here ends with the local object. A file that
// is missing or can't be opened counts as not held.
bool heldByAnotherInstall(const QString &path) {
    NativeFile file = NativeFile::openForReading(path);
    return file.isOpen() && !file.tryLock();
}

} // namespace

QStringList removeStaleTemporaries(const QString &dir) {
    // Group 1 is the database's own name without the engine's suffix, so for ".data-<id>.tmp-wal"
    // the lock is looked for on ".data-<id>.tmp". The 32 hex digits are what QUuid::Id128 gives in
    // buildDatabase(); the two must change together.
    static const QRegularExpression ours(
        QStringLiteral("^(\\.data-[0-9a-f]{32}\\.tmp)(-journal|-wal|-shm)?$"));
    QStringList removed;
    const QDir folder(dir);
    // Names that begin with a dot are hidden on Unix, so without QDir::Hidden the temporaries
    // would not be listed there.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto m = ours.match(name);
        if (!m.hasMatch() || heldByAnotherInstall(folder.filePath(m.captured(1))))
            continue;
        // Once the database itself is gone, its remaining companions count as not held and can go
        // too. A file that can't be removed is just left out of the result.
        if (QFile::remove(folder.filePath(name)))
            removed << name;
    }
    return removed;
}

void buildDatabase(const QString &path, const QString &key, const std::function<void(Database &)> &fill) {
    // Refuses early, before the work of filling a database; the rename below covers a file that
    // appears later.
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("数据库文件已存在，不会覆盖：") + path);
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw DbError(QStringLiteral("无法创建文件夹：") + target.absolutePath());
    // Being in the target's own folder keeps the rename within one file system, and the random id
    // keeps two installs in one folder apart.
    const QString temp = target.absolutePath() + QStringLiteral("/.data-") +
                         QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    // Companion files that don't exist are no problem: remove() then only returns false, which is
    // ignored.
    const auto removeTemp = [&temp] {
        for (const QString &suffix :
             {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(temp + suffix);
    };
    try {
        {
            // The inner block ends the connection and the mark before the rename, which must move
            // a closed, complete file.
            std::unique_ptr<Database> db = FileDatabase::create(temp, key);
            TemporaryMark mark(temp);
            createSchema(*db);
            // No transaction is opened here; a fill that wants its rows written together opens its
            // own, as initDatabase() does.
            fill(*db);
            // The engine lets go of the file before the mark does.
            db.reset();
        }
        // rename() does not replace an existing file, so a database that appeared
        // meanwhile is never overwritten.
        if (!QFile::rename(temp, path))
            throw DbError(QStringLiteral("无法创建数据库文件：") + path);
        // The new name must survive a power cut right after the install.
        if (!syncFolder(target.absolutePath()))
            throw DbError(QStringLiteral("无法写入文件夹：") + target.absolutePath());
    } catch (...) {
        removeTemp();
        throw;
    }
}

void fillNewDatabase(Database &db, const InstallOptions &options) {
    // The second value is derived from the clinic's name: 我的诊所 gives 我的诊所处方笺.
    writeOptions(db, {options.clinicName, options.clinicName + QStringLiteral("处方笺"), QStringLiteral("01"),
                      QStringLiteral(""), QStringLiteral("")});
    insertAdministrator(db, options);
    addMissingDefaultCautionRules(db);
    if (options.demo)
        insertDemoData(db);
}

void initDatabase(const QString &path, const QString &key, const InstallOptions &options) {
    buildDatabase(path, key, [&options](Database &db) {
        // One transaction covers all the rows. If anything throws before commit(), buildDatabase()
        // discards the whole file anyway.
        Transaction tx(db);
        fillNewDatabase(db, options);
        tx.commit();
    });
}

// Gives an empty array when the resource can't be opened. The resource has to be registered before
// the ":/" path can be found.
QByteArray defaultTemplateBytes() {
    initDefaultTemplateResource();
    QFile file(QStringLiteral(":/Report/xycf.rmf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString prepareNewDatabaseKey(const ProgramFolder &folder) {
    if (!QDir().mkpath(folder.dir()))
        throw DbError(QStringLiteral("无法创建文件夹：") + folder.dir());
    // Checked before the settings are touched: otherwise a fresh key could be recorded that
    // doesn't open the database already there.
    if (QFileInfo::exists(folder.databasePath()))
        throw DbError(QStringLiteral("数据库文件已存在，不会覆盖：") + folder.databasePath());
    removeStaleTemporaries(folder.dir());
    // A key the clinic configured on purpose is kept; otherwise every new
    // database gets its own, recorded before the database exists.
    const KeySetting setting = IniFile::of(folder).keySetting();
    QString key;
    if (setting.key) {
        key = *setting.key;
    } else {
        key = randomDatabaseKey();
        QString error;
        // A failed write stops the install here, before any database carries a key recorded
        // nowhere. If a later step fails, the key stays in the settings and the next attempt picks
        // it up as the configured one.
        if (!writeKeySetting(folder, key, std::nullopt, &error))
            throw DbError(QStringLiteral("无法写入设置文件：") + folder.settingsPath() +
                          QStringLiteral("：") + error);
    }
    return key;
}

QString prepareMigratedDatabaseKey(const ProgramFolder &folder, bool *passwordReplaced) {
    *passwordReplaced = false;
    // With no key configured this already records a fresh one. A configured password "abc" and no
    // *.bak file gives a new raw key and true; with one backup present, "abc" is returned and the
    // flag stays false.
    const QString configured = prepareNewDatabaseKey(folder);
    if (isRawKey(configured) ||
        !QDir(folder.backupDir()).entryList({QStringLiteral("*.bak")}, QDir::Files).isEmpty())
        return configured;
    const QString key = randomDatabaseKey();
    QString error;
    if (!writeKeySetting(folder, key, std::nullopt, &error))
        throw DbError(QStringLiteral("无法写入设置文件：") + folder.settingsPath() + QStringLiteral("：") +
                      error);
    *passwordReplaced = true;
    return key;
}

namespace {

// Other accounts may print with the templates; only the database and its key are private.
constexpr QFile::Permissions kSharedFileMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Existence alone decides, so even an empty file is kept. The text in what opens the error
// message, followed by the path and the reason.
void writeMissingFile(const QString &path, const QByteArray &bytes, const QString &what) {
    if (QFileInfo::exists(path))
        return;
    QString error;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !replaceFileAtomically(path, bytes, &error))
        throw DbError(what + path + QStringLiteral("：") + error);
    QFile::setPermissions(path, kSharedFileMode);
}

// Missing, unreadable and empty files all give an empty array; completeProgramFolder() then falls
// back to the built-in print template.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void completeProgramFolder(const ProgramFolder &folder, const QString &sharedDir) {
    // Treating the shared folder as a program folder gives its templates the same relative paths
    // as in the target.
    const ProgramFolder shared(sharedDir);
    const QByteArray sharedTemplate = fileBytes(shared.defaultTemplatePath());
    writeMissingFile(folder.defaultTemplatePath(),
                     sharedTemplate.isEmpty() ? defaultTemplateBytes() : sharedTemplate,
                     QStringLiteral("无法写入打印模板："));
    const QDir importTemplates(shared.importTemplateDir());
    // Only files directly in the folder are copied, not subfolders; a missing folder lists
    // nothing.
    for (const QString &name : importTemplates.entryList(QDir::Files))
        writeMissingFile(QDir(folder.importTemplateDir()).filePath(name),
                         fileBytes(importTemplates.filePath(name)), QStringLiteral("无法写入导入模板："));
    if (!QDir().mkpath(folder.backupDir()))
        throw DbError(QStringLiteral("无法创建文件夹：") + folder.backupDir());
}

void completeProgramFolder(const ProgramFolder &folder) {
    completeProgramFolder(folder, sharedFilesDir());
}

void installProgramFolder(const ProgramFolder &folder, const InstallOptions &options) {
    // The key is an argument, so it is prepared and recorded before initDatabase() starts. If
    // completing the folder fails afterwards, the database stays, and completeProgramFolder() can
    // be run again by itself because it skips what exists.
    initDatabase(folder.databasePath(), prepareNewDatabaseKey(folder), options);
    completeProgramFolder(folder);
}

} // namespace qm
