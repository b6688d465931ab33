// The file engine behind Database and Statement (SQLCipher).

#include "platform/db/file/file_database.h"

#include "platform/core_dumps.h"
#include "platform/db/file/caseless_like.h"
#include "platform/db/statement.h"
#include "platform/native_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>
#include <cctype>

#include <unistd.h>

namespace qm {

// Extended result codes keep their primary code in the low byte, so the mask lets one case cover a
// whole family: SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR.
DbErrorKind kindOfEngineCode(int code) {
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return DbErrorKind::NotADatabase;
    case SQLITE_CANTOPEN:
        return DbErrorKind::CantOpen;
    case SQLITE_CORRUPT:
        return DbErrorKind::Corrupt;
    case SQLITE_FULL:
        return DbErrorKind::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DbErrorKind::Denied;
    case SQLITE_IOERR:
        return DbErrorKind::InputOutput;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbErrorKind::Busy;
    case SQLITE_CONSTRAINT:
        return DbErrorKind::Constraint;
    default:
        return DbErrorKind::Other;
    }
}

namespace {

// A database of ours always holds the users table; a blank or foreign SQLite
// file would open without complaint otherwise. Table names match without
// regard to case, as the engine itself matches them.
constexpr const char *kProbe =
    "select count(*) from sqlite_master where type='table' and lower(name)='manager'";

QString engineText(sqlite3 *db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// Reads the latest failure of the connection, so it has to run before another call replaces that
// failure and before the connection is closed. A null handle is what sqlite3_open_v2 leaves when
// it could not allocate one.
DbError engineError(sqlite3 *db) {
    return DbError(engineText(db), db ? kindOfEngineCode(sqlite3_extended_errcode(db)) : DbErrorKind::Other);
}

// A file the engine opened read-only, or one whose folder takes no new files
// (the rollback journal is made beside the database at every write).
bool writable(sqlite3 *db, const QString &path) {
    if (sqlite3_db_readonly(db, "main") != 0)
        return false;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    // Making a file in a folder takes both write and search permission on it, hence X_OK beside
    // W_OK.
    return ::access(file.constData(), W_OK) == 0 && ::access(dir.constData(), W_OK | X_OK) == 0;
}

// Owns one prepared statement and finalizes it when destroyed; a copy would finalize it twice, so
// copying is off. Column reads refer to the row the last next() stopped on.
class FileStatement final : public StatementForm {
  public:
    explicit FileStatement(sqlite3_stmt *stmt) : stmt_(stmt) {}
    ~FileStatement() override { sqlite3_finalize(stmt_); }
    FileStatement(const FileStatement &) = delete;
    FileStatement &operator=(const FileStatement &) = delete;

    void bind(const QString &name, const QVariant &value) override;
    bool next() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail();
    }
    qint64 exec() override;
    void reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void runEach(const QString &name, std::span<const qint64> values,
                 const std::function<void(bool found)> &row) override {
        // Rewound without clearing: the statement's other values stay bound,
        // as on the server.
        for (const qint64 value : values) {
            bind(name, value);
            row(next());
            // The row callback has to be done by now, because the rewind ends access to the row's
            // columns. Without the rewind the next bind() would fail: the engine refuses to bind
            // to a statement that is still being stepped.
            sqlite3_reset(stmt_);
        }
    }
    int columnCount() override { return sqlite3_column_count(stmt_); }
    QString columnName(int column) override { return QString::fromUtf8(sqlite3_column_name(stmt_, column)); }
    QVariant value(int column) const override;
    bool isNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    qint64 int64(int column) const override { return sqlite3_column_int64(stmt_, column); }
    // The view points into the engine's memory and lasts until the statement is stepped, reset or
    // finalized, or the column is converted to another type. The size is asked after the text, so
    // it is that of the UTF-16 form: 6 bytes are 3 units.
    QStringView utf16(int column) const override {
        const auto *units = static_cast<const QChar *>(sqlite3_column_text16(stmt_, column));
        if (!units)
            return {};
        return QStringView(units, sqlite3_column_bytes16(stmt_, column) / 2);
    }
    QByteArrayView utf8(int column) const override {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        if (!bytes)
            return {};
        return QByteArrayView(bytes, sqlite3_column_bytes(stmt_, column));
    }

  private:
    [[noreturn]] void fail() const { throw engineError(sqlite3_db_handle(stmt_)); }

    sqlite3_stmt *stmt_ = nullptr;
};

// The name may come with or without its colon: id and :id both look up :id. The engine counts
// parameters from 1, so index 0 means an unknown name.
void FileStatement::bind(const QString &name, const QVariant &value) {
    const QByteArray key =
        name.startsWith(QLatin1Char(':')) ? name.toUtf8() : (QLatin1Char(':') + name).toUtf8();
    const int index = sqlite3_bind_parameter_index(stmt_, key.constData());
    if (index == 0)
        throw DbError(QStringLiteral("statement has no parameter ") + name);
    int rc;
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes the engine copy the bytes during the call; the local array is
            // gone before the statement is stepped.
            rc = sqlite3_bind_blob(stmt_, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt_, index, text.constData(), text.size(), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail();
}

// Rows are stepped over, since the statement has finished only at SQLITE_DONE. The count is that
// of the connection's latest insert, update or delete, so after a statement of another kind, such
// as BEGIN, it is still the earlier one.
qint64 FileStatement::exec() {
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail();
    return sqlite3_changes(sqlite3_db_handle(stmt_));
}

QVariant FileStatement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, column)),
                                   sqlite3_column_bytes(stmt_, column)));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column)),
                                          sqlite3_column_bytes(stmt_, column)));
    }
}

} // namespace

bool isRawKey(const QString &key) {
    // The engine's own test, on the bytes it is handed: the length, "x'" in
    // either case, then hex digits; it does not look at the closing quote.
    QByteArray bytes = key.toUtf8();
    // The 3 are the x and the two quotes: 67 bytes leave 64, 99 leave 96, and 64 bare digits leave
    // 61, a password. An empty key gives -3 and fails the length test below before its bytes are
    // looked at.
    const qsizetype digits = bytes.size() - 3;
    bool raw = (digits == 64 || digits == 96) && (bytes[0] == 'x' || bytes[0] == 'X') && bytes[1] == '\'';
    for (qsizetype i = 2; raw && i < 2 + digits; ++i)
        raw = std::isxdigit(static_cast<unsigned char>(bytes[i])) != 0;
    wipeBytes(bytes.data(), std::size_t(bytes.size()));
    return raw;
}

// Byte i fills places 2 + 2i and 3 + 2i, high half first: 0xaf as byte 1 puts a at 4 and f at 5.
// Byte 31 ends at 65, and the closing quote takes 66.
QString rawKeyOf(const unsigned char (&bytes)[32]) {
    static constexpr char kHex[] = "0123456789abcdef";
    QString key(2 + 64 + 1, Qt::Uninitialized);
    key[0] = u'x';
    key[1] = u'\'';
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        key[qsizetype(2 + 2 * i)] = QLatin1Char(kHex[bytes[i] >> 4]);
        key[qsizetype(3 + 2 * i)] = QLatin1Char(kHex[bytes[i] & 0xf]);
    }
    key[66] = u'\'';
    return key;
}

FileDatabase::FileDatabase(QString path, QString key) : Database(std::move(path), std::move(key)) {}

FileDatabase::~FileDatabase() {
    close();
}

FileDatabase &fileDatabase(Database &db) {
    auto *file = dynamic_cast<FileDatabase *>(&db);
    if (!file)
        throw DbError(QStringLiteral("not a database file"));
    return *file;
}

std::unique_ptr<Database> FileDatabase::another() const {
    return std::make_unique<FileDatabase>(path_, key_);
}

// prepare(), rekey(), changeStamp() and inTransaction() come through here, so a closed database
// opens itself at their first call, with the checks of open(), or throws.
sqlite3 *FileDatabase::handle() {
    if (!db_)
        open();
    return db_;
}

void FileDatabase::openWith(int flags) {
    sqlite3 *db = nullptr;
    const QByteArray file = path_.toUtf8();
    // A connection is used by one thread at a time (a worker opens its own),
    // so the engine's lock around every call is not needed.
    int rc = sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle that must be closed, and the error text belongs
        // to that handle, so the error is taken first.
        const DbError error = engineError(db);
        sqlite3_close(db);
        throw error;
    }
    db_ = db;
    // Unique across the process, so a cache shared by several connections (as
    // tests open them) never takes one connection's rows for another's.
    static std::atomic<quint64> opens{0};
    generation_ = ++opens;
    try {
        configure();
    } catch (...) {
        // With db_ null again after a failure, isOpen() answers false and the next handle() tries
        // afresh.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void FileDatabase::configure() {
    // Before anything reads the file: a lock met while opening waits too.
    sqlite3_busy_timeout(db_, busyTimeoutMs());
    QByteArray key = key_.toUtf8();
    const int rc = sqlite3_key(db_, key.constData(), int(key.size()));
    // The engine keeps its own copy; ours does not linger in freed memory.
    wipeBytes(key.data(), std::size_t(key.size()));
    if (rc != SQLITE_OK)
        throw engineError(db_);
    auto pragma = [this](const char *sql) {
        char *err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(db_);
            const QString text = err ? QString::fromUtf8(err) : engineText(db_);
            sqlite3_free(err);
            throw DbError(text, kindOfEngineCode(code));
        }
    };
    // The cipher settings go in after the key and before the first page is read, because the
    // cipher key is derived at that read with the settings then in force. A file written with
    // other values would not decrypt.
    pragma(QByteArray("PRAGMA cipher_page_size = " + QByteArray::number(kCipherPageSize)).constData());
    pragma(QByteArray("PRAGMA kdf_iter = " + QByteArray::number(kCipherKdfIter)).constData());
    // A negative size counts KiB rather than pages: 32000 KiB is room for about 8000 pages of 4096
    // bytes.
    pragma("PRAGMA cache_size = -32000");
    // This holds per connection. renumberTableKeys() drops a whole table, and with enforcement on
    // the engine would first delete its rows under the foreign key rules.
    pragma("PRAGMA foreign_keys = OFF");
    if (!installCaselessLike(db_))
        throw engineError(db_);
    log_.clear();
    sqlite3_update_hook(db_, &FileDatabase::rowChanged, this);
}

void FileDatabase::rowChanged(void *self, int op, const char *, const char *table, long long rowid) {
    auto *db = static_cast<FileDatabase *>(self);
    std::string name(table);
    // Lower case puts Manager and manager under one name in the log. The cast matters for UTF-8
    // bytes above 127: as negative chars they would be outside what tolower accepts.
    for (char &c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const RowOp kind = op == SQLITE_INSERT   ? RowOp::Insert
                       : op == SQLITE_DELETE ? RowOp::Delete
                                             : RowOp::Update;
    db->log_.add(name, kind, rowid);
}

void FileDatabase::open() {
    if (db_)
        return;
    // Without SQLITE_OPEN_CREATE a missing file is an error, never a new database.
    if (!QFileInfo(path_).isFile())
        throw DbError(QStringLiteral("unable to open database file: ") + path_, DbErrorKind::CantOpen);
    openWith(SQLITE_OPEN_READWRITE);
    sqlite3_stmt *stmt = nullptr;
    // sqlite3_open_v2 and sqlite3_key can both succeed with a wrong key, which shows when a page
    // is decrypted. The probe forces such a read and looks for the table in one go.
    int rc = sqlite3_prepare_v2(db_, kProbe, -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const bool ours = rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 1;
    const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    const DbError error = failed
                              ? engineError(db_)
                              : DbError(QStringLiteral("no such table: manager"), DbErrorKind::NotADatabase);
    // The error is built by now, since it is read from the connection. The statement goes before
    // the connection because sqlite3_close refuses while one remains.
    sqlite3_finalize(stmt);
    if (!ours) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    readOnly_ = !writable(db_, path_);
}

// Skips the probe and the write test, so a file without the manager table opens too and readOnly_
// keeps its earlier value. A missing file still fails, as SQLITE_OPEN_CREATE is not given.
void FileDatabase::openUnchecked() {
    if (!db_)
        openWith(SQLITE_OPEN_READWRITE);
}

void FileDatabase::rekey(const QString &newKey) {
    QByteArray key = newKey.toUtf8();
    sqlite3 *db = handle();
    const int rc = sqlite3_rekey(db, key.constData(), int(key.size()));
    wipeBytes(key.data(), std::size_t(key.size()));
    if (rc != SQLITE_OK)
        throw engineError(db);
    // The engine reports some failures only on the next statement.
    scalar(QStringLiteral("select count(*) from sqlite_master"));
    // Replaced once the check has passed: after a failure key_ still holds the old key, and from
    // here on another() and a later open use the new one.
    key_ = newKey;
}

// A sound file yields the single row ok. Other results throw, with at most the first five rows as
// the message, so of eight findings five are shown.
void FileDatabase::quickCheck() {
    Statement st = prepare(QStringLiteral("PRAGMA quick_check"));
    QStringList findings;
    while (st.next())
        findings << st.value(0).toString();
    // Findings are damage, whatever the engine's own result code said.
    if (findings != QStringList{QStringLiteral("ok")})
        throw DbError(findings.mid(0, 5).join(QLatin1Char('\n')), DbErrorKind::Corrupt);
}

std::unique_ptr<FileDatabase> FileDatabase::create(const QString &path, const QString &key) {
    // The empty file is made first, exclusively and private: the engine would
    // make it readable by everyone, and it gives its journals the file's mode.
    NativeFile file = NativeFile::createOwnerOnly(path);
    if (!file.isOpen()) {
        if (file.existed())
            throw DbError(QStringLiteral("file already exists: ") + path);
        throw DbError(QStringLiteral("unable to create database file: ") + path + QStringLiteral(": ") +
                      file.error());
    }
    // Closed before the engine opens the file: under POSIX, closing a descriptor drops the locks
    // the process holds on that file, the engine's included.
    file.close();
    auto db = std::make_unique<FileDatabase>(path, key);
    try {
        // open() would not do here: its probe refuses a file that has no manager table yet.
        db->openWith(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    } catch (...) {
        // Reached only after this call made the file itself, so one that was there before is not
        // removed.
        QFile::remove(path);
        throw;
    }
    return db;
}

void FileDatabase::close() {
    if (!db_)
        return;
    // sqlite3_close_v2 lets statements outlive the call: the connection is released when the last
    // of them is finalized, so a Statement still held can be destroyed later.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

Statement FileDatabase::prepare(const QString &sql) {
    sqlite3 *db = handle();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK)
        throw engineError(db);
    if (!stmt)
        throw DbError(QStringLiteral("empty statement"));
    return Statement(std::make_unique<FileStatement>(stmt));
}

// handle() comes first, as opening sets generation_. Each number catches what the others miss:
// ownChanges counts rows changed here, data_version moves when another connection commits,
// schema_version when the schema changes.
Database::ChangeStamp FileDatabase::changeStamp() {
    ChangeStamp s;
    s.ownChanges = sqlite3_total_changes(handle());
    s.generation = generation_;
    s.dataVersion = scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    s.schemaVersion = scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
    return s;
}

qint64 FileDatabase::lastInsertId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

bool FileDatabase::inTransaction() {
    return sqlite3_get_autocommit(handle()) == 0;
}

// 1024 KiB in place of the 32000 from configure(). It lasts until the connection closes, since
// configure() runs again at the next open.
void FileDatabase::cacheFewPages() {
    exec(QStringLiteral("PRAGMA cache_size = -1024"));
}

void FileDatabase::beginRead() {
    exec(QStringLiteral("BEGIN"));
    // BEGIN takes no lock until the first read: the snapshot starts here.
    scalar(QStringLiteral("select count(*) from sqlite_master"));
}

bool FileDatabase::hasTable(const QString &name) {
    return scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and lower(name) = "
                                 "lower(:name)"),
                  {{QStringLiteral(":name"), name}})
               .toLongLong() > 0;
}

int FileDatabase::userVersion() {
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void FileDatabase::setUserVersion(int version) {
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

} // namespace qm
