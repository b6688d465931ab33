// The server engine behind Database and Statement (libpq).

#include "platform/db/server/server_database.h"

#include "platform/core_dumps.h"
#include "platform/db/server/server_library.h"
#include "platform/db/server/server_link.h"
#include "platform/db/statement.h"
#include "platform/socket_ready.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

namespace qm {

namespace {

// Result column types, as the server numbers them.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

// The kinds of failure the server's classes of error codes name.
DbErrorKind kindOf(const char *state) {
    if (!state)
        return DbErrorKind::InputOutput;
    const QByteArray s(state);
    if (s.startsWith("08") || s.startsWith("57P"))
        return DbErrorKind::LostConnection;
    if (s.startsWith("28") || s == "42501")
        return DbErrorKind::Denied;
    if (s.startsWith("23"))
        return DbErrorKind::Constraint;
    if (s == "40001" || s == "40P01" || s == "55P03" || s == "57014")
        return DbErrorKind::Busy;
    if (s == "53100")
        return DbErrorKind::Full;
    if (s.startsWith("XX"))
        return DbErrorKind::Corrupt;
    return DbErrorKind::Other;
}

QString trimmedMessage(const char *text) {
    return QString::fromUtf8(text ? text : "").trimmed();
}

// Rows a scan takes from its cursor at a time: few round trips, and a batch
// of a few megabytes at most.
constexpr int kScanBatch = 8192;

// Waits for the answer to what was just sent. After the silence limit
// without a byte from the server the connection is shut, so what follows
// reads it as lost, as after any other loss.
// The connection the silence limit shut at this thread's last wait.
thread_local const PGconn *silenced = nullptr;

void awaitAnswer(PGconn *conn) {
    silenced = nullptr;
    const int limit = FollowUpBound::current() > 0 ? FollowUpBound::current() : serverSilenceLimitMs();
    if (limit <= 0)
        return;
    const int fd = PQsocket(conn);
    while (PQisBusy(conn)) {
        const int n = waitForReading(fd, limit);
        if (n == 0) {
            silenced = conn;
            shutDownSocket(fd);
            PQconsumeInput(conn);
            return;
        }
        if ((n > 0 || errno != EINTR) && !PQconsumeInput(conn))
            return;
    }
}

// The answer as PQexec gives it: the first failure, else the last result.
PGresult *answerOf(PGconn *conn) {
    awaitAnswer(conn);
    PGresult *kept = nullptr;
    while (PGresult *r = PQgetResult(conn)) {
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(r);
            continue;
        }
        PQclear(kept);
        kept = r;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
            break;
    }
    return kept;
}

} // namespace

namespace {
thread_local int followUpLimit = 0;
}

FollowUpBound::FollowUpBound() : before_(followUpLimit) {
    followUpLimit = kFollowUpSilenceMs;
}

FollowUpBound::~FollowUpBound() {
    followUpLimit = before_;
}

int FollowUpBound::current() {
    return followUpLimit;
}

PGresult *execBounded(PGconn *conn, const char *text) {
    if (!PQsendQuery(conn, text))
        return nullptr;
    return answerOf(conn);
}

PGresult *execParamsBounded(PGconn *conn, const char *text, int n, const char *const *values,
                            const int *lengths, const int *formats) {
    if (!PQsendQueryParams(conn, text, n, nullptr, values, lengths, formats, 0))
        return nullptr;
    return answerOf(conn);
}

namespace {

// Runs a statement without values; throws on failure.
PGresult *runPlain(PGconn *conn, const QByteArray &text, ExecStatusType expected) {
    PGresult *result = execBounded(conn, text.constData());
    if (!result || PQresultStatus(result) != expected) {
        const DbError error = serverError(conn, result);
        PQclear(result);
        throw error;
    }
    return result;
}

// The scan's next batch in place of the current one.
void fetchBatch(ServerLink &link, ServerQuery &query) {
    PGresult *result =
        runPlain(link.conn, "fetch forward " + QByteArray::number(kScanBatch) + " from " + query.cursor,
                 PGRES_TUPLES_OK);
    if (query.result)
        PQclear(query.result);
    query.result = result;
    query.row = -1;
    query.rows = PQntuples(result);
    if (query.rows < kScanBatch) {
        // The last batch: the server's copy of the rows goes now, not at the
        // end of a transaction that may last.
        PQclear(runPlain(link.conn, "close " + query.cursor, PGRES_COMMAND_OK));
        query.cursor.clear();
    }
}

} // namespace

ServerLink::~ServerLink() {
    disconnect();
    if (coming)
        PQfinish(coming);
}

void ServerLink::disconnect() {
    if (conn)
        PQfinish(conn);
    conn = nullptr;
    transactionOpen = false;
    wroteInTransaction = false;
    keyColumns.clear();
}

ServerQuery::~ServerQuery() {
    clearResult();
}

void ServerQuery::clearResult() {
    if (result)
        PQclear(result);
    result = nullptr;
    row = -1;
    rows = 0;
    ran = false;
    // A cursor left open ends with its transaction.
    cursor.clear();
}

DbError serverError(PGconn *conn, const PGresult *result) {
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const bool lost = (conn && PQstatus(conn) == CONNECTION_BAD) ||
                      (state && (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0));
    QString text = result ? trimmedMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (text.isEmpty() && result)
        text = trimmedMessage(PQresultErrorMessage(result));
    if (text.isEmpty() && conn)
        text = trimmedMessage(PQerrorMessage(conn));
    if (lost)
        return DbError(explanationOf(DbErrorKind::LostConnection) + u'\n' + text,
                       DbErrorKind::LostConnection);
    if (conn && !result && text.isEmpty())
        text = QStringLiteral("out of memory");
    if (result && PQresultStatus(result) == PGRES_FATAL_ERROR)
        return DbError(text, kindOf(state));
    return DbError(conn ? trimmedMessage(PQerrorMessage(conn)) : QStringLiteral("out of memory"));
}

QString ServerTarget::describe() const {
    QString where = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        where += u':' + port;
    return where + u'/' + dbname;
}

bool ServerTarget::local() const {
    return host.isEmpty() || host.startsWith(u'/') || host == QLatin1String("localhost") ||
           host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

QString ServerTarget::effectiveSslMode() const {
    if (!sslmode.isEmpty())
        return sslmode;
    // Another computer's certificate is checked against the clinic's own
    // authority and the name it was made for: an encrypted connection to
    // whoever answers would hand an impostor the password.
    return local() ? QStringLiteral("prefer") : QStringLiteral("verify-full");
}

QString ServerTarget::effectiveChannelBinding() const {
    return local() ? QString() : QStringLiteral("require");
}

std::vector<ServerConnectionSetting> serverConnectionSettings(const ServerTarget &target) {
    std::vector<ServerConnectionSetting> out;
    auto add = [&out](const char *keyword, const char *environment, const QString &value) {
        if (!value.isEmpty())
            out.push_back({keyword, environment, value});
    };
    add("host", "PGHOST", target.host);
    add("port", "PGPORT", target.port);
    add("dbname", "PGDATABASE", target.dbname);
    add("user", "PGUSER", target.user);
    add("password", "PGPASSWORD", target.password);
    add("passfile", "PGPASSFILE", target.passfile);
    add("sslmode", "PGSSLMODE", target.effectiveSslMode());
    add("sslrootcert", "PGSSLROOTCERT", target.sslrootcert);
    add("sslcert", "PGSSLCERT", target.sslcert);
    add("sslkey", "PGSSLKEY", target.sslkey);
    add("channel_binding", "PGCHANNELBINDING", target.effectiveChannelBinding());
    add("application_name", "PGAPPNAME", serverApplicationName());
    add("connect_timeout", "PGCONNECT_TIMEOUT", QStringLiteral("10"));
    add("client_encoding", "PGCLIENTENCODING", QStringLiteral("UTF8"));
    return out;
}

namespace {

// The connection's keywords and values, apart, never one connection string: a
// password with blanks or quotes stays one value, and no text holds it whole.
// The values are wiped when the connection has taken them.
class ConnectionParameters {
  public:
    explicit ConnectionParameters(const ServerTarget &target) {
        for (const ServerConnectionSetting &setting : serverConnectionSettings(target)) {
            keys_.emplace_back(setting.keyword);
            values_.push_back(setting.value.toUtf8());
        }
        // Our caseless `like` is found before the server's own (see the
        // schema), and a statement waits for rows another computer holds no
        // longer than the busy timeout.
        keys_.emplace_back("options");
        values_.push_back(QStringLiteral("-c search_path=public,pg_catalog -c lock_timeout=%1")
                              .arg(busyTimeoutMs())
                              .toUtf8());
        // A network that went away unnoticed (a desk left open overnight) is
        // found out within half a minute, not hours, and what was sent
        // without the other end taking it within 15 s counts as lost.
        const std::pair<const char *, const char *> alive[] = {{"keepalives", "1"},
                                                               {"keepalives_idle", "10"},
                                                               {"keepalives_interval", "5"},
                                                               {"keepalives_count", "3"},
                                                               {"tcp_user_timeout", "15000"}};
        for (const auto &[key, value] : alive) {
            keys_.emplace_back(key);
            values_.emplace_back(value);
        }
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            k_.push_back(keys_[i].constData());
            v_.push_back(values_[i].constData());
        }
        k_.push_back(nullptr);
        v_.push_back(nullptr);
    }
    ~ConnectionParameters() {
        for (QByteArray &value : values_)
            wipeBytes(value.data(), std::size_t(value.size()));
    }
    ConnectionParameters(const ConnectionParameters &) = delete;
    ConnectionParameters &operator=(const ConnectionParameters &) = delete;
    const char *const *keywords() const { return k_.data(); }
    const char *const *values() const { return v_.data(); }

  private:
    std::vector<QByteArray> keys_, values_;
    std::vector<const char *> k_, v_;
};

} // namespace

QString serverApplicationName() {
    // The server keeps 63 bytes of it; the process number comes first so a
    // long computer name cannot cut it off.
    return QStringLiteral("quenmori %1 %2")
        .arg(QCoreApplication::applicationPid())
        .arg(QSysInfo::machineHostName());
}

PGconn *startConnectingToServer(const ServerTarget &target) {
    const ConnectionParameters parameters(target);
    PGconn *conn = PQconnectStartParams(parameters.keywords(), parameters.values(), 0);
    if (conn && PQstatus(conn) == CONNECTION_BAD) {
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

PGconn *connectToServer(const ServerTarget &target) {
    if (const QString problem = serverLibraryProblem(); !problem.isEmpty())
        throw DbError(
            QStringLiteral("无法连接数据库服务器 %1：找不到 PostgreSQL 的客户端库 %2，请安装 libpq5。\n%3")
                .arg(target.describe(), QString::fromLatin1(kServerLibraryName), problem),
            DbErrorKind::CantOpen);
    PGconn *conn = nullptr;
    {
        const ConnectionParameters parameters(target);
        conn = PQconnectdbParams(parameters.keywords(), parameters.values(), 0);
    }
    if (!conn)
        throw DbError(QStringLiteral("无法连接数据库服务器 %1：内存不足。").arg(target.describe()));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString reason = trimmedMessage(PQerrorMessage(conn));
        PQfinish(conn);
        throw DbError(connectionFailureText(target, reason) + u'\n' + reason, DbErrorKind::CantOpen);
    }
    return conn;
}

QString connectionFailureText(const ServerTarget &target, const QString &reason) {
    const QString where = target.describe();
    if (reason.contains(QLatin1String("root certificate file")))
        return QStringLiteral("无法确认数据库服务器 %1 的身份：这台电脑上没有本诊所的证书颁发机构文件。"
                              "请把 quenmori-admin server certificate 生成的 server-ca.crt 复制到程序文件夹"
                              "（或在 quenmori.ini 中用 sslrootcert= 指明它的位置），密码没有发出。")
            .arg(where);
    if (reason.contains(QLatin1String("certificate")) ||
        reason.contains(QLatin1String("does not match host")))
        return QStringLiteral("无法确认数据库服务器 %1 的身份：它出示的证书不是本诊所的证书颁发机构为这个"
                              "服务器签发的。为安全起见没有连接，密码也没有发出。可能有别的机器冒充服务器，"
                              "请与管理服务器的人联系；若服务器刚换了证书，请把新的 server-ca.crt 复制到程序"
                              "文件夹。")
            .arg(where);
    if (reason.contains(QLatin1String("no password supplied")))
        return QStringLiteral(
                   "数据库服务器 %1 要求 %2 的密码，但没有提供。程序角色的密码写在 quenmori.ini 的 "
                   "[server] 中（password= 或 passfile=，可用 quenmori-admin server connect 写入）；"
                   "数据库所有者的密码由环境变量 QUENMORI_SERVER_OWNER_PASSWORD 或密码文件提供，"
                   "在终端上运行 quenmori-admin 时也会询问。")
            .arg(where, target.user);
    if (reason.contains(QLatin1String("channel binding")))
        return QStringLiteral(
                   "数据库服务器 %1 没有用通道绑定（channel binding）核对密码，为安全起见没有连接。"
                   "请确认服务器开启了 SSL，并以 scram-sha-256 认证这台电脑。")
            .arg(where);
    return QStringLiteral("无法连接数据库服务器 %1。请确认服务器已开启、网络畅通，"
                          "并检查 quenmori.ini 中的连接设置、用户名和密码。")
        .arg(where);
}

void bindServerValue(ServerQuery &query, const QString &name, const QVariant &value) {
    const QString key = name.startsWith(u':') ? name.mid(1) : name;
    const qsizetype index = query.sql.params.indexOf(key);
    if (index < 0)
        throw DbError(QStringLiteral("statement has no parameter ") + name);
    const auto at = std::size_t(index);
    // New values make a new run: what an earlier run gave (a column count
    // asked before binding) no longer stands.
    query.clearResult();
    query.bound[at] = !(value.isNull() || !value.isValid());
    query.binary[at] = false;
    if (!query.bound[at]) {
        query.values[at].clear();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        query.values[at] = value.toBool() ? "1" : "0";
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        query.values[at] = QByteArray::number(value.toLongLong());
        break;
    case QMetaType::Double:
        query.values[at] = QByteArray::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QByteArray:
        query.values[at] = value.toByteArray();
        query.binary[at] = true;
        break;
    default:
        query.values[at] = value.toString().toUtf8();
    }
}

void runServerQuery(Database &, ServerLink &link, ServerQuery &query,
                    const std::function<void(const std::string &, Database::RowOp, qint64)> &log) {
    query.clearResult();
    const std::size_t n = query.values.size();
    std::vector<const char *> values(n);
    std::vector<int> lengths(n), formats(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = query.bound[i] ? query.values[i].constData() : nullptr;
        lengths[i] = int(query.values[i].size());
        formats[i] = query.binary[i] ? 1 : 0;
    }
    QByteArray text = query.sql.text;
    const bool logged = !query.keyColumn.isEmpty();
    if (logged)
        text += " returning " + query.keyColumn.toUtf8();
    const bool cursor =
        query.scan && query.sql.verb == SqlVerb::Other && PQtransactionStatus(link.conn) == PQTRANS_INTRANS;
    if (cursor) {
        const QByteArray name = "qm_scan_" + QByteArray::number(++link.cursors);
        text = "declare " + name + " no scroll cursor for " + text;
        PGresult *declared = execParamsBounded(link.conn, text.constData(), int(n), values.data(),
                                               lengths.data(), formats.data());
        if (!declared || PQresultStatus(declared) != PGRES_COMMAND_OK) {
            const DbError error = serverError(link.conn, declared);
            PQclear(declared);
            throw error;
        }
        PQclear(declared);
        query.cursor = name;
        fetchBatch(link, query);
        query.ran = true;
        query.texts.assign(std::size_t(PQnfields(query.result)), QString());
        query.textsHeld.assign(std::size_t(PQnfields(query.result)), false);
        return;
    }
    PGresult *result =
        execParamsBounded(link.conn, text.constData(), int(n), values.data(), lengths.data(), formats.data());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const DbError error = serverError(link.conn, result);
        PQclear(result);
        throw error;
    }
    query.result = result;
    query.ran = true;
    query.texts.assign(std::size_t(PQnfields(result)), QString());
    query.textsHeld.assign(std::size_t(PQnfields(result)), false);
    if (query.sql.verb == SqlVerb::Other || query.sql.returns) {
        query.rows = PQntuples(result);
        if (query.sql.verb != SqlVerb::Other) {
            const char *count = PQcmdTuples(result);
            link.changes += count && *count ? std::atoll(count) : 0;
        }
        return;
    }
    const char *count = PQcmdTuples(result);
    const qint64 changed = count && *count ? std::atoll(count) : 0;
    link.changes += changed;
    if (logged) {
        const Database::RowOp op = query.sql.verb == SqlVerb::Insert   ? Database::RowOp::Insert
                                   : query.sql.verb == SqlVerb::Delete ? Database::RowOp::Delete
                                                                       : Database::RowOp::Update;
        const std::string table = query.sql.table.toStdString();
        for (int r = 0, rows = PQntuples(result); r < rows; ++r) {
            const qint64 key = std::atoll(PQgetvalue(result, r, 0));
            log(table, op, key);
            if (op == Database::RowOp::Insert)
                link.lastInsert = key;
        }
    }
    // A write gives no rows, as on the file engine.
    query.rows = 0;
}

void runServerEach(ServerLink &link, ServerQuery &query, const QString &name, std::span<const qint64> values,
                   const std::function<void(bool found)> &row) {
    const qsizetype slot = query.sql.params.indexOf(name.startsWith(u':') ? name.mid(1) : name);
    if (slot < 0)
        throw DbError(QStringLiteral("statement has no parameter ") + name);
    query.clearResult();
    const std::size_t n = query.values.size();
    std::vector<const char *> params(n);
    std::vector<int> lengths(n), formats(n);
    for (std::size_t i = 0; i < n; ++i) {
        params[i] = query.bound[i] ? query.values[i].constData() : nullptr;
        lengths[i] = int(query.values[i].size());
        formats[i] = query.binary[i] ? 1 : 0;
    }
    PGconn *conn = link.conn;
    // A few dozen small statements at a time: what they send and what comes
    // back fits the sockets' buffers, so sending all first cannot stall.
    constexpr std::size_t kTogether = 64;
    std::vector<PGresult *> results;
    const auto clearAll = [&results] {
        for (PGresult *r : results)
            PQclear(r);
        results.clear();
    };
    for (std::size_t from = 0; from < values.size(); from += kTogether) {
        const std::size_t to = std::min(values.size(), from + kTogether);
        if (!PQenterPipelineMode(conn))
            throw serverError(conn, nullptr);
        // Parsed once for all of them: the unnamed statement lasts until the
        // next one is parsed.
        bool sent = PQsendPrepare(conn, "", query.sql.text.constData(), int(n), nullptr) == 1;
        std::vector<QByteArray> texts;
        texts.reserve(to - from);
        for (std::size_t i = from; i < to && sent; ++i) {
            texts.push_back(QByteArray::number(values[i]));
            params[std::size_t(slot)] = texts.back().constData();
            lengths[std::size_t(slot)] = int(texts.back().size());
            formats[std::size_t(slot)] = 0;
            sent =
                PQsendQueryPrepared(conn, "", int(n), params.data(), lengths.data(), formats.data(), 0) == 1;
        }
        sent = sent && PQpipelineSync(conn) == 1;
        // Every answer is read, up to the sync, even after a failure: only
        // then does the connection take statements again.
        std::optional<DbError> failed;
        if (!sent)
            failed = serverError(conn, nullptr);
        while (sent) {
            PGresult *r = PQgetResult(conn);
            if (!r) {
                if (PQstatus(conn) == CONNECTION_BAD) {
                    failed = failed.value_or(serverError(conn, nullptr));
                    break;
                }
                continue; // the end of one statement's answer
            }
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (status == PGRES_TUPLES_OK) {
                results.push_back(r);
                continue;
            }
            if (status == PGRES_COMMAND_OK) {
                PQclear(r); // the statement parsed
                continue;
            }
            if (!failed)
                failed = serverError(conn, status == PGRES_PIPELINE_ABORTED ? nullptr : r);
            PQclear(r);
        }
        PQexitPipelineMode(conn);
        if (failed) {
            clearAll();
            throw *failed;
        }
    }
    // The results stay the list's; the statement borrows each in turn.
    const auto giveBack = [&] {
        query.result = nullptr;
        query.clearResult();
        clearAll();
    };
    try {
        for (PGresult *r : results) {
            query.result = r;
            query.ran = true;
            query.rows = PQntuples(r);
            query.row = query.rows > 0 ? 0 : -1;
            query.texts.assign(std::size_t(PQnfields(r)), QString());
            query.textsHeld.assign(std::size_t(PQnfields(r)), false);
            row(query.rows > 0);
        }
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

bool nextServerRow(ServerLink &link, ServerQuery &query) {
    if (query.row + 1 >= query.rows && !query.cursor.isEmpty())
        fetchBatch(link, query);
    if (query.row < query.rows)
        ++query.row;
    std::fill(query.textsHeld.begin(), query.textsHeld.end(), false);
    return query.row < query.rows;
}

QVariant serverValue(const ServerQuery &query, int column) {
    const PGresult *r = query.result;
    if (!r || query.row < 0 || query.row >= query.rows || PQgetisnull(r, query.row, column))
        return {};
    const char *text = PQgetvalue(r, query.row, column);
    const int length = PQgetlength(r, query.row, column);
    switch (PQftype(r, column)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return QVariant(static_cast<qint64>(std::atoll(text)));
    case kBool:
        return QVariant(static_cast<qint64>(text[0] == 't' ? 1 : 0));
    case kFloat4:
    case kFloat8:
        return QVariant(std::strtod(text, nullptr));
    case kNumeric: {
        // sum() and the like of whole numbers: exact as an integer.
        if (!std::strchr(text, '.') && !std::strchr(text, 'e') && !std::strchr(text, 'N'))
            return QVariant(static_cast<qint64>(std::atoll(text)));
        return QVariant(std::strtod(text, nullptr));
    }
    case kBytea: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

QStringView serverText(const ServerQuery &query, int column) {
    const PGresult *r = query.result;
    if (!r || query.row < 0 || query.row >= query.rows || PQgetisnull(r, query.row, column))
        return {};
    const auto at = std::size_t(column);
    if (!query.textsHeld[at]) {
        query.texts[at] =
            QString::fromUtf8(PQgetvalue(r, query.row, column), PQgetlength(r, query.row, column));
        query.textsHeld[at] = true;
    }
    return query.texts[at];
}

// --- Database, server side ---

ServerDatabase::ServerDatabase(ServerTarget target)
    : Database(target.describe(), QString()), server_(std::make_unique<ServerLink>()) {
    server_->target = std::move(target);
}

ServerDatabase::~ServerDatabase() {
    close();
}

ServerDatabase &serverDatabase(Database &db) {
    auto *server = dynamic_cast<ServerDatabase *>(&db);
    if (!server)
        throw DbError(QStringLiteral("not a server connection"));
    return *server;
}

const ServerTarget *ServerDatabase::serverTarget() const {
    return &server_->target;
}

std::unique_ptr<Database> ServerDatabase::another() const {
    return std::make_unique<ServerDatabase>(server_->target);
}

pg_conn *ServerDatabase::serverHandle() {
    // A connection the server dropped (a restart, the network) is made
    // again at the next statement; what was cached for it is read afresh.
    // Inside a transaction the statement fails instead: the server rolled
    // back what came before, and the rest must not be written without it.
    if (server_->conn && PQstatus(server_->conn) == CONNECTION_BAD) {
        const bool inTransaction = server_->transactionOpen;
        close();
        server_->dropped = true;
        if (inTransaction) {
            server_->transactionLost = true;
            throw lostConnectionError();
        }
    }
    if (!server_->conn)
        openServer(true);
    return server_->conn;
}

void ServerDatabase::openServer(bool checked) {
    if (server_->coming) {
        PQfinish(server_->coming);
        server_->coming = nullptr;
    }
    adoptServerConnection(connectToServer(server_->target), checked);
}

void ServerDatabase::adoptServerConnection(PGconn *conn, bool checked) {
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    server_->conn = conn;
    server_->dropped = false;
    server_->ownPids.push_back(PQbackendPID(conn));
    if (server_->ownPids.size() > 8)
        server_->ownPids.erase(server_->ownPids.begin());
    // The database reached: the one of before a loss, or another (restored
    // from a backup under the same name, another server) whose rows no cache
    // of this connection may take for its own.
    quint32 oid = 0;
    try {
        oid = scalar(QStringLiteral("select oid from pg_catalog.pg_database where datname = "
                                    "pg_catalog.current_database()"))
                  .toUInt();
    } catch (...) {
        close();
        server_->dropped = true;
        throw;
    }
    ChangeFeed &feed = server_->feed;
    if (oid != 0 && oid == feed.databaseOid) {
        // Made again after a loss: what the caches hold stands, and what
        // others wrote meanwhile is read at the next look.
        feed.listening = false;
        feed.catchUp = feed.present;
    } else {
        static std::atomic<quint64> opens{1u << 30};
        generation_ = ++opens;
        log_.clear();
        server_->changes = 0;
        // Made again onto another database of the name (a restore swapped
        // it in meanwhile): nothing read before stands.
        const bool replaced = feed.databaseOid != 0;
        feed = ChangeFeed();
        feed.databaseOid = oid;
        feed.everything = replaced;
    }
    if (!checked)
        return;
    if (!hasTable(QStringLiteral("manager"))) {
        close();
        throw DbError(QStringLiteral("数据库服务器 %1 上还没有本系统的数据表。请先在服务器上运行"
                                     " quenmori-admin server init（或 server push）。")
                          .arg(server_->target.describe()),
                      DbErrorKind::NotADatabase);
    }
}

bool ServerDatabase::hasTable(const QString &name) {
    // The catalog itself: the information schema's views take the server
    // tens of milliseconds, at every login.
    return scalar(
               QStringLiteral("select count(*) from pg_catalog.pg_tables where schemaname = current_schema() "
                              "and lower(tablename) = lower(:name)"),
               {{QStringLiteral(":name"), name}})
               .toLongLong() > 0;
}

namespace {
const QString kVersionTable = QStringLiteral("qm_schema_version");
}

int ServerDatabase::userVersion() {
    if (!hasTable(kVersionTable))
        return 0;
    return scalar(QStringLiteral("select max(version) from ") + kVersionTable).toInt();
}

void ServerDatabase::setUserVersion(int version) {
    exec(QStringLiteral("create table if not exists ") + kVersionTable +
         QStringLiteral(" (version integer not null)"));
    exec(QStringLiteral("delete from ") + kVersionTable);
    exec(QStringLiteral("insert into ") + kVersionTable + QStringLiteral(" (version) values (:v)"),
         {{QStringLiteral(":v"), version}});
}

} // namespace qm

namespace qm {

DbError lostConnectionError() {
    return DbError(explanationOf(DbErrorKind::LostConnection), DbErrorKind::LostConnection);
}

namespace {

enum class Outcome { Committed, Aborted, Unknown };

// How the transaction xid of the lost connection (whose server process was
// pid) ended, asked on a new connection. One still in progress is the old
// process not yet aware that its client is gone: it is ended (our own
// role's process), which settles the question.
Outcome outcomeOf(const ServerTarget &target, const QByteArray &xid, int pid) {
    PGconn *asker = nullptr;
    try {
        asker = connectToServer(target);
    } catch (const DbError &) {
        return Outcome::Unknown;
    }
    Outcome outcome = Outcome::Unknown;
    const QByteArray pidText = QByteArray::number(pid);
    const char *values[] = {xid.constData(), pidText.constData()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        PGresult *r = execParamsBounded(asker, "select pg_catalog.pg_xact_status($1::xid8)", 1, values,
                                        nullptr, nullptr);
        const bool answered = r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
        const QByteArray status = answered ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
        PQclear(r);
        if (!answered)
            break;
        if (status == "committed" || status == "aborted") {
            outcome = status == "committed" ? Outcome::Committed : Outcome::Aborted;
            break;
        }
        if (status != "in progress")
            break;
        if (attempt == 10)
            PQclear(execParamsBounded(asker,
                                      "select pg_catalog.pg_terminate_backend(pid) from "
                                      "pg_catalog.pg_stat_activity where pid = $2::integer and backend_xid = "
                                      "$1::xid8::xid",
                                      2, values, nullptr, nullptr));
        QThread::msleep(100);
    }
    PQfinish(asker);
    return outcome;
}

DbError unknownOutcomeError() {
    return DbError(QStringLiteral("与数据库服务器的连接在提交时断开，无法确定本次操作是否已经保存。"
                                  "请在连接恢复后先查看列表：没有这条记录时再保存一次。"),
                   DbErrorKind::LostConnection);
}

QByteArray currentXid(PGconn *conn, const char *sql) {
    PGresult *r = runPlain(conn, sql, PGRES_TUPLES_OK);
    const QByteArray xid =
        PQntuples(r) == 1 && !PQgetisnull(r, 0, 0) ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
    PQclear(r);
    return xid;
}

// Runs commit, the end of transaction xid (empty where it wrote nothing).
// When the connection goes before the answer comes, the commit may or may
// not have happened: the server is asked which, so a save that was stored
// is not reported lost (and then stored twice by a retry).
void commitFindingOut(ServerDatabase &db, ServerLink &link, const QByteArray &xid,
                      const std::function<void()> &commit) {
    const int pid = PQbackendPID(link.conn);
    try {
        commit();
    } catch (const DbError &) {
        if (xid.isEmpty() || PQstatus(link.conn) != CONNECTION_BAD)
            throw;
        db.close();
        link.dropped = true;
        switch (outcomeOf(link.target, xid, pid)) {
        case Outcome::Committed:
            return;
        case Outcome::Aborted:
            throw lostConnectionError();
        case Outcome::Unknown:
            throw unknownOutcomeError();
        }
    }
}

} // namespace

void ServerStatement::runServer() {
    ServerLink &link = *db_->server_;
    // Nothing of a transaction whose connection was lost runs on the next
    // one, until its end (see ServerDatabase::prepare).
    if (link.transactionLost)
        throw lostConnectionError();
    db_->serverHandle();
    const ServerSql &sql = query_->sql;
    const auto run = [this, &link] {
        runServerQuery(*db_, link, *query_, [this](const std::string &table, Database::RowOp op, qint64 key) {
            db_->log_.add(table, op, key);
        });
    };
    const bool write = sql.verb != SqlVerb::Other;
    const bool commits = sql.bound == ServerSql::Bound::Ends && !sql.text.toLower().startsWith("rollback");
    if (commits && link.transactionOpen && link.wroteInTransaction) {
        const QByteArray xid = currentXid(link.conn, "select pg_catalog.pg_current_xact_id_if_assigned()");
        link.transactionOpen = false;
        link.wroteInTransaction = false;
        commitFindingOut(*db_, link, xid, run);
        return;
    }
    const bool idle = !link.transactionOpen && PQtransactionStatus(link.conn) == PQTRANS_IDLE;
    // A connection that died while idle (the server restarted a moment ago)
    // is noticed only now; work that cannot have taken effect on it (a read,
    // a begin, a write of ours not yet committed) is done again, once, on a
    // new one.
    const auto onceMore = [this, &link, idle](const std::function<void()> &work) {
        try {
            work();
        } catch (const DbError &) {
            // One the server did not answer for the whole limit is not
            // tried again: the limit is all the window waits.
            if (!idle || PQstatus(link.conn) != CONNECTION_BAD || silenced == link.conn)
                throw;
            db_->close();
            link.dropped = true;
            db_->serverHandle();
            work();
        }
    };
    if (write && idle) {
        // A write on its own commits as it ends, with no chance to learn its
        // transaction first: it runs in one of ours instead, its id taken
        // as it begins.
        QByteArray xid;
        onceMore([&] {
            xid = currentXid(link.conn, "begin; select pg_catalog.pg_current_xact_id()");
            try {
                run();
            } catch (...) {
                if (PQstatus(link.conn) != CONNECTION_BAD)
                    PQclear(execBounded(link.conn, "rollback"));
                throw;
            }
        });
        commitFindingOut(*db_, link, xid,
                         [&link] { PQclear(runPlain(link.conn, "commit", PGRES_COMMAND_OK)); });
        return;
    }
    const QByteArray lower = sql.text.left(8).toLower();
    if (idle && (lower.startsWith("select") || sql.bound == ServerSql::Bound::Begins))
        onceMore(run);
    else
        run();
    if (sql.bound == ServerSql::Bound::Begins) {
        link.transactionOpen = true;
        link.wroteInTransaction = false;
    } else if (sql.bound == ServerSql::Bound::Ends) {
        link.transactionOpen = false;
        link.wroteInTransaction = false;
    } else if (write && link.transactionOpen) {
        link.wroteInTransaction = true;
    }
}

bool ServerDatabase::isOpen() const {
    return server_->conn != nullptr;
}

void ServerDatabase::open() {
    serverHandle();
}

void ServerDatabase::openUnchecked() {
    if (!server_->conn)
        openServer(false);
}

void ServerDatabase::close() {
    server_->disconnect();
}

void ServerDatabase::rekey(const QString &) {
    throw DbError(QStringLiteral("数据库在服务器上，没有文件密码可改；请在服务器上更改连接用户的密码。"));
}

void ServerDatabase::quickCheck() {
    // The server checks its own pages; a statement tells it is there.
    scalar(QStringLiteral("select 1"));
}

Statement ServerDatabase::prepare(const QString &sql) {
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
            const QVariant key =
                scalar(QStringLiteral(
                           "select min(a.attname::text) from pg_catalog.pg_attribute a join "
                           "pg_catalog.pg_class c on c.oid = a.attrelid join pg_catalog.pg_namespace n on "
                           "n.oid = c.relnamespace where n.nspname = current_schema() and c.relname = :t "
                           "and a.attname in ('序号', 'rowid') and not a.attisdropped"),
                       {{QStringLiteral(":t"), query->sql.table}});
            known = server_->keyColumns.insert(query->sql.table, key.toString());
        }
        query->keyColumn = *known;
    }
    return Statement(std::make_unique<ServerStatement>(this, std::move(query)));
}

Statement ServerDatabase::prepareScan(const QString &sql) {
    Statement st = prepare(sql);
    static_cast<ServerStatement &>(st.form()).query().scan = true;
    return st;
}

Database::ChangeStamp ServerDatabase::changeStamp() {
    // Other computers' writes count as this connection's once they are in
    // its log; those it could not tell row by row count as the file engine's
    // commits of another program do.
    serverHandle();
    pullServerChanges();
    ChangeStamp s;
    s.ownChanges = server_->changes + server_->feed.logged;
    s.dataVersion = server_->feed.untold;
    s.generation = generation_;
    return s;
}

qint64 ServerDatabase::lastInsertId() const {
    return server_->lastInsert;
}

bool ServerDatabase::inTransaction() {
    const PGTransactionStatusType status = PQtransactionStatus(serverHandle());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void ServerDatabase::beginRead() {
    // One snapshot for every statement until the end.
    exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
}

void ServerStatement::bind(const QString &name, const QVariant &value) {
    bindServerValue(*query_, name, value);
}

bool ServerStatement::next() {
    if (!query_->ran)
        runServer();
    return nextServerRow(*db_->server_, *query_);
}

qint64 ServerStatement::exec() {
    runServer();
    if (!query_->result)
        return 0;
    const char *count = PQcmdTuples(query_->result);
    return count && *count ? std::atoll(count) : 0;
}

void ServerStatement::reset() {
    query_->clearResult();
    std::fill(query_->bound.begin(), query_->bound.end(), false);
}

void ServerStatement::runEach(const QString &name, std::span<const qint64> values,
                              const std::function<void(bool found)> &row) {
    if (query_->sql.verb == SqlVerb::Other) {
        db_->serverHandle();
        runServerEach(*db_->server_, *query_, name, values, row);
        return;
    }
    for (const qint64 value : values) {
        bind(name, value);
        row(next());
    }
}

int ServerStatement::columnCount() {
    if (!query_->ran)
        runServer();
    return PQnfields(query_->result);
}

QString ServerStatement::columnName(int column) {
    if (!query_->ran)
        runServer();
    return QString::fromUtf8(PQfname(query_->result, column));
}

bool ServerStatement::isNull(int column) const {
    return !query_->result || query_->row >= query_->rows || PQgetisnull(query_->result, query_->row, column);
}

qint64 ServerStatement::int64(int column) const {
    return isNull(column) ? 0 : std::atoll(PQgetvalue(query_->result, query_->row, column));
}

QByteArrayView ServerStatement::utf8(int column) const {
    if (isNull(column))
        return {};
    return QByteArrayView(PQgetvalue(query_->result, query_->row, column),
                          PQgetlength(query_->result, query_->row, column));
}

} // namespace qm
