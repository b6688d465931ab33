/*
 * Loads rows into a PostgreSQL table through COPY FROM STDIN in its text format. The constructor
 * starts the copy; the add calls append one field each in column order, endRow() closes the row,
 * and the buffer goes out once it reaches 256 KiB. finish() sends the rest and returns the
 * server's row count, while destruction without it abandons the copy. Until one of these has
 * happened, the connection is taken up by the copy.
 */
#include "platform/db/server/server_copy_in.h"

#include "platform/db/server/server_link.h"

#include <cstdlib>
#include <optional>

namespace qm {

namespace {

// Sent to the server in pieces of about this size: large enough that the
// round trips do not count, small enough to stay out of the way of memory.
constexpr qsizetype kSendAt = 1 << 18;

} // namespace

// Stretches without special characters are appended whole, from run up to the character to escape.
// For a, tab, b it appends a, then a backslash and t, then b after the loop.
void appendCopyText(QByteArray &out, QByteArrayView utf8) {
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    const char *run = p;
    for (; p != end; ++p) {
        char escaped;
        switch (*p) {
        case '\\':
            escaped = '\\';
            break;
        case '\t':
            escaped = 't';
            break;
        case '\n':
            escaped = 'n';
            break;
        case '\r':
            escaped = 'r';
            break;
        default:
            continue;
        }
        out.append(run, p - run);
        out.append('\\');
        out.append(escaped);
        run = p + 1;
    }
    out.append(run, end - run);
}

ServerCopyIn::ServerCopyIn(Database &db, const QString &table, const QStringList &columns)
    : conn_(serverDatabase(db).serverHandle()) {
    const QByteArray sql = (QStringLiteral("copy ") + table + QStringLiteral(" (") +
                            columns.join(QStringLiteral(", ")) + QStringLiteral(") from stdin"))
                               .toUtf8();
    PGresult *result = PQexec(conn_, sql.constData());
    if (!result || PQresultStatus(result) != PGRES_COPY_IN) {
        const DbError error = serverError(conn_, result);
        PQclear(result);
        throw error;
    }
    PQclear(result);
    open_ = true;
    buffer_.reserve(kSendAt + 4096);
}

ServerCopyIn::~ServerCopyIn() {
    if (!open_)
        return;
    // The server discards what it took and fails the transaction; the
    // results are read so the connection can take the rollback.
    PQputCopyEnd(conn_, "copy abandoned");
    while (PGresult *result = PQgetResult(conn_))
        PQclear(result);
}

void ServerCopyIn::beginField() {
    if (rowStarted_)
        buffer_.append('\t');
    rowStarted_ = true;
}

void ServerCopyIn::addNull() {
    beginField();
    // Text that itself reads \N goes out as \\N through appendCopyText(), so the two stay apart.
    buffer_.append("\\N", 2);
}

void ServerCopyIn::addText(QByteArrayView utf8) {
    // A null pointer means NULL, while an empty view with a pointer is sent as empty text.
    if (!utf8.data()) {
        addNull();
        return;
    }
    beginField();
    appendCopyText(buffer_, utf8);
}

void ServerCopyIn::addInteger(qint64 value) {
    beginField();
    char digits[24];
    char *p = digits + sizeof digits;
    // Negated as unsigned, because the lowest qint64 has no positive counterpart. Its 19 digits
    // and sign take 20 of the 24 places, filled from the end.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = '-';
    buffer_.append(p, digits + sizeof digits - p);
}

void ServerCopyIn::endRow() {
    buffer_.append('\n');
    rowStarted_ = false;
    if (buffer_.size() >= kSendAt)
        flush();
}

void ServerCopyIn::flush() {
    if (buffer_.isEmpty())
        return;
    if (PQputCopyData(conn_, buffer_.constData(), int(buffer_.size())) != 1)
        throw serverError(conn_, nullptr);
    buffer_.clear();
}

qint64 ServerCopyIn::finish() {
    flush();
    // Cleared after flush(): if that throws, the destructor still ends the copy; from here on it
    // must not end it again.
    open_ = false;
    if (PQputCopyEnd(conn_, nullptr) != 1) {
        const DbError error = serverError(conn_, nullptr);
        while (PGresult *result = PQgetResult(conn_))
            PQclear(result);
        throw error;
    }
    qint64 rows = 0;
    std::optional<DbError> failure;
    // Results are read until null, or the connection would take no further command; the first
    // failure is therefore kept and thrown after the loop.
    while (PGresult *result = PQgetResult(conn_)) {
        if (PQresultStatus(result) == PGRES_COMMAND_OK) {
            const char *count = PQcmdTuples(result);
            rows = count && *count ? std::atoll(count) : 0;
        } else if (!failure) {
            failure = serverError(conn_, result);
        }
        PQclear(result);
    }
    if (failure)
        throw *failure;
    return rows;
}

} // namespace qm
