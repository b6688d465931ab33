#include "platform/db/database.h"

#include "platform/db/change_log.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

#include <atomic>

namespace qm {

namespace {

WriteActor &theProcessActor() {
    static WriteActor actor;
    return actor;
}

// One setting for the process: every connection, the workers' own included,
// waits as long as the desk's.
std::atomic<int> busyTimeout{kDefaultBusyTimeoutMs};
std::atomic<int> serverSilenceLimit{0};

} // namespace

void setBusyTimeoutMs(int ms) {
    busyTimeout = ms;
}

int busyTimeoutMs() {
    return busyTimeout;
}

void setServerSilenceLimitMs(int ms) {
    serverSilenceLimit = ms;
}

int serverSilenceLimitMs() {
    return serverSilenceLimit;
}

void Database::setProcessActor(WriteActor actor) {
    theProcessActor() = std::move(actor);
}

const WriteActor &Database::processActor() {
    return theProcessActor();
}

Database::Database(QString path, QString key)
    : path_(std::move(path)), key_(std::move(key)), actor_(processActor()) {}

Database::~Database() = default;

qint64 Database::loggedChanges() const {
    return changeLog().logged();
}

qint64 Database::tableChangeCount(const QString &table) const {
    return changeLog().count(table);
}

bool Database::tableChanges(const QString &table, qint64 from, std::vector<RowChange> &out) const {
    return changeLog().changes(table, from, out);
}

Statement Database::prepareScan(const QString &sql) {
    return prepare(sql);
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

Statement::Statement(std::unique_ptr<StatementForm> form) : form_(std::move(form)) {}

Statement::Statement(Statement &&other) noexcept = default;

Statement &Statement::operator=(Statement &&other) noexcept = default;

Statement::~Statement() = default;

Statement &Statement::bindAll(const Params &params) {
    for (const auto &[name, value] : params)
        bind(name, value);
    return *this;
}

int Statement::columnIndex(const QString &name) const {
    if (columns_.isEmpty()) {
        for (int i = 0, n = columnCount(); i < n; ++i)
            columns_.insert(columnName(i).toLower(), i);
    }
    return columns_.value(name.toLower(), -1);
}

QVariant Statement::value(const QString &name) const {
    const int index = columnIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("no such column: ") + name);
    return value(index);
}

ReadTransaction::ReadTransaction(Database &db) : db_(db) {
    if (!db_.inTransaction()) {
        db_.beginRead();
        began_ = true;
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
