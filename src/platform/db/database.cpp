#include "platform/db/database.h"

#include "platform/core_dumps.h"
#include "platform/db/file/caseless_like.h"
#include "platform/db/server/server_link.h"
#include "platform/native_file.h"

#include <QFile>
#include <atomic>
#include <cctype>

#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace qm {

namespace {

// A database of ours always holds the users table; a blank or foreign SQLite
// file would open without complaint otherwise. Table names match without
// regard to case, as the engine itself matches them.
constexpr const char *kProbe =
    "select count(*) from sqlite_master where type='table' and lower(name)='manager'";

QString engineText(sqlite3 *db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

DbError engineError(sqlite3 *db) {
    return DbError(engineText(db), db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

// A file the engine opened read-only, or one whose folder takes no new files
// (the rollback journal is made beside the database at every write).
bool writable(sqlite3 *db, const QString &path) {
    if (sqlite3_db_readonly(db, "main") != 0)
        return false;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(file.constData(), W_OK) == 0 && ::access(dir.constData(), W_OK | X_OK) == 0;
}

} // namespace

DbError::DbError(const QString &message, int code)
    : std::runtime_error(message.toStdString()), message_(message), code_(code) {}

bool DbError::isBusy() const {
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

namespace {

QString explanationOf(int primary) {
    switch (primary) {
    case SQLITE_NOTADB:
        return QStringLiteral(
            "数据库文件无法读取：它不是本系统的数据库，或者与设置文件 quenmori.ini 中的数据库密码不符。"
            "请确认 data.mdb 和 quenmori.ini 来自同一次安装，或从备份恢复数据库。");
    case SQLITE_CANTOPEN:
        return QStringLiteral("数据库文件无法打开：文件不存在，或者当前用户没有读写它的权限。"
                              "请确认 data.mdb 在本系统的目录中，并让管理员检查文件权限。");
    case SQLITE_CORRUPT:
        return QStringLiteral(
            "数据库文件已损坏，本次操作没有完成。请先备份现有文件，再从最近的备份恢复数据库。");
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，本次操作没有保存。请清理磁盘空间后再试。");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("数据库文件不能写入，本次操作没有保存。请让管理员给予写入权限。");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件时出错，本次操作没有完成。请检查磁盘或网络连接后再试。");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被其他程序占用，本次操作没有完成。请稍后再试。");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("数据库拒绝了这次修改，本次操作没有保存。");
    default:
        return QStringLiteral("数据库操作出错，本次操作没有完成。如果再次出现，请与维护本系统的人员联系。");
    }
}

bool isChinese(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80)
            return true;
    return false;
}

} // namespace

bool isRawKey(const QString &key) {
    // The engine's own test, on the bytes it is handed: the length, "x'" in
    // either case, then hex digits; it does not look at the closing quote.
    QByteArray bytes = key.toUtf8();
    const qsizetype digits = bytes.size() - 3;
    bool raw = (digits == 64 || digits == 96) && (bytes[0] == 'x' || bytes[0] == 'X') && bytes[1] == '\'';
    for (qsizetype i = 2; raw && i < 2 + digits; ++i)
        raw = std::isxdigit(static_cast<unsigned char>(bytes[i])) != 0;
    wipeBytes(bytes.data(), std::size_t(bytes.size()));
    return raw;
}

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

QString DbError::explained() const {
    if (isChinese(message_))
        return message_;
    return explanationOf(code_ & 0xff) + u'\n' + message_;
}

namespace {

WriteActor &theProcessActor() {
    static WriteActor actor;
    return actor;
}

} // namespace

void Database::setProcessActor(WriteActor actor) {
    theProcessActor() = std::move(actor);
}

const WriteActor &Database::processActor() {
    return theProcessActor();
}

Database::Database(QString path, QString key)
    : path_(std::move(path)), key_(std::move(key)), actor_(processActor()) {}

Database::~Database() {
    close();
}

bool Database::isOpen() const {
    return server_ ? server_->conn != nullptr : db_ != nullptr;
}

sqlite3 *Database::handle() {
    if (server_)
        throw DbError(QStringLiteral("not a database file"));
    if (!db_)
        open();
    return db_;
}

void Database::openWith(int flags) {
    sqlite3 *db = nullptr;
    const QByteArray file = path_.toUtf8();
    // A connection is used by one thread at a time (a worker opens its own),
    // so the engine's lock around every call is not needed.
    int rc = sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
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
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

namespace {

// One setting for the process: every connection, the workers' own included,
// waits as long as the desk's.
std::atomic<int> busyTimeout{kDefaultBusyTimeoutMs};

} // namespace

void setBusyTimeoutMs(int ms) {
    busyTimeout = ms;
}

int busyTimeoutMs() {
    return busyTimeout;
}

namespace {
std::atomic<int> serverSilenceLimit{0};
}

void setServerSilenceLimitMs(int ms) {
    serverSilenceLimit = ms;
}

int serverSilenceLimitMs() {
    return serverSilenceLimit;
}

void Database::configure() {
    // Before anything reads the file: a lock met while opening waits too.
    sqlite3_busy_timeout(db_, busyTimeout);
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
            throw DbError(text, code);
        }
    };
    pragma(QByteArray("PRAGMA cipher_page_size = " + QByteArray::number(kCipherPageSize)).constData());
    pragma(QByteArray("PRAGMA kdf_iter = " + QByteArray::number(kCipherKdfIter)).constData());
    pragma("PRAGMA cache_size = -32000");
    pragma("PRAGMA foreign_keys = OFF");
    if (!installCaselessLike(db_))
        throw engineError(db_);
    log_.clear();
    logged_ = 0;
    sqlite3_update_hook(db_, &Database::rowChanged, this);
}

void Database::rowChanged(void *self, int op, const char *, const char *table, long long rowid) {
    auto *db = static_cast<Database *>(self);
    std::string name(table);
    for (char &c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const RowOp kind = op == SQLITE_INSERT   ? RowOp::Insert
                       : op == SQLITE_DELETE ? RowOp::Delete
                                             : RowOp::Update;
    db->logChange(name, kind, rowid);
}

void Database::logChange(const std::string &lowerTable, RowOp op, qint64 rowid) {
    TableLog &log = log_[lowerTable];
    if (log.kept.size() >= kKeptChanges) {
        log.kept.clear();
        log.firstKept = log.count;
    }
    log.kept.push_back({op, rowid});
    ++log.count;
    ++logged_;
}

void Database::resetTableLog(const std::string &lowerTable) {
    TableLog &log = log_[lowerTable];
    log.kept.clear();
    ++log.count;
    log.firstKept = log.count;
    ++logged_;
}

namespace {
std::string lowerName(const QString &table) {
    return table.toLower().toStdString();
}
} // namespace

qint64 Database::tableChangeCount(const QString &table) const {
    const auto it = log_.find(lowerName(table));
    return it == log_.end() ? 0 : it->second.count;
}

bool Database::tableChanges(const QString &table, qint64 from, std::vector<RowChange> &out) const {
    const auto it = log_.find(lowerName(table));
    if (it == log_.end())
        return from == 0;
    const TableLog &log = it->second;
    if (from < log.firstKept || from > log.count)
        return false;
    out.insert(out.end(), log.kept.begin() + (from - log.firstKept), log.kept.end());
    return true;
}

void Database::open() {
    if (server_) {
        serverHandle();
        return;
    }
    if (db_)
        return;
    // Without SQLITE_OPEN_CREATE a missing file is an error, never a new database.
    if (!QFileInfo(path_).isFile())
        throw DbError(QStringLiteral("unable to open database file: ") + path_, SQLITE_CANTOPEN);
    openWith(SQLITE_OPEN_READWRITE);
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, kProbe, -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const bool ours = rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 1;
    const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    const DbError error =
        failed ? engineError(db_) : DbError(QStringLiteral("no such table: manager"), SQLITE_NOTADB);
    sqlite3_finalize(stmt);
    if (!ours) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    readOnly_ = !writable(db_, path_);
}

void Database::openUnchecked() {
    if (server_) {
        if (!server_->conn)
            openServer(false);
        return;
    }
    if (!db_)
        openWith(SQLITE_OPEN_READWRITE);
}

void Database::rekey(const QString &newKey) {
    if (server_)
        throw DbError(QStringLiteral("数据库在服务器上，没有文件密码可改；请在服务器上更改连接用户的密码。"));
    QByteArray key = newKey.toUtf8();
    sqlite3 *db = handle();
    const int rc = sqlite3_rekey(db, key.constData(), int(key.size()));
    wipeBytes(key.data(), std::size_t(key.size()));
    if (rc != SQLITE_OK)
        throw engineError(db);
    // The engine reports some failures only on the next statement.
    scalar(QStringLiteral("select count(*) from sqlite_master"));
    key_ = newKey;
}

void Database::quickCheck() {
    if (server_) {
        // The server checks its own pages; a statement tells it is there.
        scalar(QStringLiteral("select 1"));
        return;
    }
    Statement st = prepare(QStringLiteral("PRAGMA quick_check"));
    QStringList findings;
    while (st.next())
        findings << st.value(0).toString();
    // Findings are damage, whatever the engine's own result code said.
    if (findings != QStringList{QStringLiteral("ok")})
        throw DbError(findings.mid(0, 5).join(QLatin1Char('\n')), SQLITE_CORRUPT);
}

std::unique_ptr<Database> Database::create(const QString &path, const QString &key) {
    // The empty file is made first, exclusively and private: the engine would
    // make it readable by everyone, and it gives its journals the file's mode.
    NativeFile file = NativeFile::createOwnerOnly(path);
    if (!file.isOpen()) {
        if (file.existed())
            throw DbError(QStringLiteral("file already exists: ") + path);
        throw DbError(QStringLiteral("unable to create database file: ") + path + QStringLiteral(": ") +
                      file.error());
    }
    file.close();
    auto db = std::make_unique<Database>(path, key);
    try {
        db->openWith(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return db;
}

void Database::close() {
    if (server_) {
        server_->disconnect();
        return;
    }
    if (!db_)
        return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

Statement Database::prepare(const QString &sql) {
    if (server_) {
        auto query = std::make_unique<ServerQuery>();
        query->sql = serverSql(sql);
        while (query->sql.text.endsWith(';'))
            query->sql.text.chop(1);
        if (query->sql.bound == ServerSql::Bound::Ends) {
            // The end of a transaction whose connection was lost: the server
            // rolled it back already. A rollback goes on (harmless on a new
            // connection); a commit must say that nothing was written.
            const bool bad = server_->conn && PQstatus(server_->conn) == CONNECTION_BAD;
            const bool lost = server_->transactionLost || (bad && server_->transactionOpen);
            server_->transactionLost = false;
            if (bad) {
                close();
                server_->dropped = true;
            }
            if (lost && !query->sql.text.trimmed().toLower().startsWith("rollback"))
                throw lostConnectionError();
        }
        serverHandle();
        const std::size_t n = std::size_t(query->sql.params.size());
        query->values.assign(n, QByteArray());
        query->bound.assign(n, false);
        query->binary.assign(n, false);
        if (query->sql.verb != SqlVerb::Other && !query->sql.returns && !query->sql.table.isEmpty()) {
            // Writes name the rows they touch, as the file engine's update
            // hook does: 序号, or the row number of a table without one.
            auto known = server_->keyColumns.constFind(query->sql.table);
            if (known == server_->keyColumns.cend()) {
                const QVariant key = scalar(
                    QStringLiteral(
                        "select min(a.attname::text) from pg_catalog.pg_attribute a join "
                        "pg_catalog.pg_class c on c.oid = a.attrelid join pg_catalog.pg_namespace n on "
                        "n.oid = c.relnamespace where n.nspname = current_schema() and c.relname = :t "
                        "and a.attname in ('序号', 'rowid') and not a.attisdropped"),
                    {{QStringLiteral(":t"), query->sql.table}});
                known = server_->keyColumns.insert(query->sql.table, key.toString());
            }
            query->keyColumn = *known;
        }
        return Statement(this, std::move(query));
    }
    sqlite3 *db = handle();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK)
        throw engineError(db);
    if (!stmt)
        throw DbError(QStringLiteral("empty statement"));
    return Statement(this, stmt);
}

Statement Database::prepareScan(const QString &sql) {
    Statement st = prepare(sql);
    if (st.query_)
        st.query_->scan = true;
    return st;
}

qint64 Database::exec(const QString &sql, const Params &params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    return st.exec();
}

QVariant Database::scalar(const QString &sql, const Params &params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    return st.next() ? st.value(0) : QVariant();
}

Database::ChangeStamp Database::changeStamp() {
    ChangeStamp s;
    if (server_) {
        // Other computers' writes count as this connection's once they are
        // in its log; those it could not tell row by row count as the file
        // engine's commits of another program do.
        serverHandle();
        pullServerChanges();
        s.ownChanges = server_->changes + server_->feed.logged;
        s.dataVersion = server_->feed.untold;
        s.generation = generation_;
        return s;
    }
    s.ownChanges = sqlite3_total_changes(handle());
    s.generation = generation_;
    s.dataVersion = scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    s.schemaVersion = scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
    return s;
}

qint64 Database::lastInsertId() const {
    if (server_)
        return server_->lastInsert;
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

Statement::Statement(Database *db, sqlite3_stmt *stmt) : db_(db), stmt_(stmt) {}

Statement::Statement(Database *db, std::unique_ptr<ServerQuery> query) : db_(db), query_(std::move(query)) {}

Statement::Statement(Statement &&other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      query_(std::move(other.query_)), columns_(std::move(other.columns_)) {}

Statement &Statement::operator=(Statement &&other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        query_ = std::move(other.query_);
        columns_ = std::move(other.columns_);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::fail() const {
    if (query_)
        throw serverError(db_->server_->conn, query_->result);
    throw engineError(sqlite3_db_handle(stmt_));
}

Statement &Statement::bind(const QString &name, const QVariant &value) {
    if (query_) {
        bindServerValue(*query_, name, value);
        return *this;
    }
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
    return *this;
}

Statement &Statement::bindAll(const Params &params) {
    for (const auto &[name, value] : params)
        bind(name, value);
    return *this;
}

bool Statement::next() {
    if (query_) {
        if (!query_->ran)
            runServer();
        return nextServerRow(*db_->server_, *query_);
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail();
}

qint64 Statement::exec() {
    if (query_) {
        runServer();
        if (!query_->result)
            return 0;
        const char *count = PQcmdTuples(query_->result);
        return count && *count ? std::atoll(count) : 0;
    }
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail();
    return sqlite3_changes(sqlite3_db_handle(stmt_));
}

void Statement::reset() {
    if (query_) {
        query_->clearResult();
        std::fill(query_->bound.begin(), query_->bound.end(), false);
        return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::runEach(const QString &name, std::span<const qint64> values,
                        const std::function<void(bool found)> &row) {
    if (query_ && query_->sql.verb == SqlVerb::Other) {
        db_->serverHandle();
        runServerEach(*db_->server_, *query_, name, values, row);
        return;
    }
    // Rewound without clearing: the statement's other values stay bound, as
    // on the server.
    for (const qint64 value : values) {
        bind(name, value);
        row(next());
        sqlite3_reset(stmt_);
    }
}

int Statement::columnCount() const {
    if (query_) {
        if (!query_->ran)
            const_cast<Statement *>(this)->runServer();
        return PQnfields(query_->result);
    }
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int column) const {
    if (query_) {
        if (!query_->ran)
            const_cast<Statement *>(this)->runServer();
        return QString::fromUtf8(PQfname(query_->result, column));
    }
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

int Statement::columnIndex(const QString &name) const {
    if (columns_.isEmpty()) {
        for (int i = 0, n = columnCount(); i < n; ++i)
            columns_.insert(columnName(i).toLower(), i);
    }
    return columns_.value(name.toLower(), -1);
}

QVariant Statement::value(int column) const {
    if (query_)
        return serverValue(*query_, column);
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

bool Statement::isNull(int column) const {
    if (query_)
        return !query_->result || query_->row >= query_->rows ||
               PQgetisnull(query_->result, query_->row, column);
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const {
    if (query_)
        return isNull(column) ? 0 : std::atoll(PQgetvalue(query_->result, query_->row, column));
    return sqlite3_column_int64(stmt_, column);
}

QStringView Statement::utf16(int column) const {
    if (query_)
        return serverText(*query_, column);
    const auto *units = static_cast<const QChar *>(sqlite3_column_text16(stmt_, column));
    if (!units)
        return {};
    return QStringView(units, sqlite3_column_bytes16(stmt_, column) / 2);
}

QByteArrayView Statement::utf8(int column) const {
    if (query_) {
        if (isNull(column))
            return {};
        return QByteArrayView(PQgetvalue(query_->result, query_->row, column),
                              PQgetlength(query_->result, query_->row, column));
    }
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    if (!bytes)
        return {};
    return QByteArrayView(bytes, sqlite3_column_bytes(stmt_, column));
}

QVariant Statement::value(const QString &name) const {
    const int index = columnIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("no such column: ") + name);
    return value(index);
}

bool Database::inTransaction() {
    if (server_) {
        const PGTransactionStatusType status = PQtransactionStatus(serverHandle());
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
    }
    return sqlite3_get_autocommit(handle()) == 0;
}

ReadTransaction::ReadTransaction(Database &db) : db_(db) {
    if (!db_.inTransaction()) {
        if (db_.onServer()) {
            // One snapshot for every statement until the end.
            db_.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
            began_ = true;
            return;
        }
        db_.exec(QStringLiteral("BEGIN"));
        began_ = true;
        // BEGIN takes no lock until the first read: the snapshot starts here.
        db_.scalar(QStringLiteral("select count(*) from sqlite_master"));
    }
}

ReadTransaction::~ReadTransaction() {
    if (!began_)
        return;
    try {
        db_.exec(QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        // Nothing was written; the engine has ended the read already.
    }
}

Transaction::Transaction(Database &db) : db_(db) {
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The engine already rolled back on its own error; nothing is left to undo.
        }
    }
}

void Transaction::commit() {
    db_.exec(QStringLiteral("COMMIT"));
    done_ = true;
}

} // namespace qm
