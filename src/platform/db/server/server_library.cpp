// The server engine's client library (libpq), loaded when a server is first
// used rather than at every start: it brings some twenty-five libraries of
// its own (Kerberos, LDAP, TLS) whose loading cost a clinic on one computer
// about 9 ms of each start-up, before the login dialog could show.
//
// The functions the engine calls are defined here under libpq's own names and
// pass each call on; when the library cannot be loaded, a connection is never
// made (see serverLibraryProblem()) and the rest are never reached.
#include "platform/db/server/server_library.h"

#include "platform/library_on_demand.h"

#include <libpq-fe.h>

namespace qm {

namespace {

// One object stands behind serverLibraryProblem() and every function passed on below, so the
// problem reported is that of the very library the calls go through. It sits in the unnamed
// namespace, yet the macro lines at global scope can name it as qm::serverLibrary() because they
// are in the same source file.
LibraryOnDemand &serverLibrary() {
    // Built on the first call, so nothing of it runs at program start and its construction does
    // not depend on the order of other files' globals. The language lets one thread build a local
    // static while others wait, which matters because a ServerFollower uses a connection on a
    // thread of its own. That guarantee covers the building of this object, not what its methods
    // do later.
    static LibraryOnDemand library(kServerLibraryName);
    return library;
}

} // namespace

// A null connection alone does not tell why there is none: libpq itself returns null when it
// cannot allocate the connection object. A text from here tells a library that would not load from
// that case. As the call may do the loading itself, it can take as long as the load, so code that
// must stay quick, such as start-up, should not call it just to look.
QString serverLibraryProblem() {
    return serverLibrary().problem();
}

} // namespace qm

// Each line gives the library, return type, libpq name, the value to answer without the library,
// the parameters and the arguments handed on. The last two are bracketed so that their commas do
// not split them into more macro arguments. Types must agree with libpq-fe.h, which declares the
// same names. The values are failures in libpq's own terms: null for a result, CONNECTION_BAD for
// a status, -1 for PQsocket and PQputCopyData, 0 for PQsendQuery (1 means sent), but 1 for
// PQgetisnull, so that a field reads as null. The _VOID lines have no value to give.
QM_PASS_ON(qm::serverLibrary(), PGconn *, PQconnectdbParams, nullptr,
           (const char *const *keywords, const char *const *values, int expand_dbname),
           (keywords, values, expand_dbname))
QM_PASS_ON(qm::serverLibrary(), PGconn *, PQconnectStartParams, nullptr,
           (const char *const *keywords, const char *const *values, int expand_dbname),
           (keywords, values, expand_dbname))
QM_PASS_ON(qm::serverLibrary(), PostgresPollingStatusType, PQconnectPoll, PGRES_POLLING_FAILED,
           (PGconn * conn), (conn))
QM_PASS_ON(qm::serverLibrary(), ConnStatusType, PQstatus, CONNECTION_BAD, (const PGconn *conn), (conn))
QM_PASS_ON(qm::serverLibrary(), PGTransactionStatusType, PQtransactionStatus, PQTRANS_UNKNOWN,
           (const PGconn *conn), (conn))
QM_PASS_ON(qm::serverLibrary(), char *, PQerrorMessage, const_cast<char *>(""), (const PGconn *conn), (conn))
QM_PASS_ON(qm::serverLibrary(), int, PQsocket, -1, (const PGconn *conn), (conn))
QM_PASS_ON(qm::serverLibrary(), int, PQbackendPID, 0, (const PGconn *conn), (conn))
QM_PASS_ON(qm::serverLibrary(), PQnoticeProcessor, PQsetNoticeProcessor, nullptr,
           (PGconn * conn, PQnoticeProcessor proc, void *arg), (conn, proc, arg))
QM_PASS_ON_VOID(qm::serverLibrary(), PQfinish, (PGconn * conn), (conn))

QM_PASS_ON(qm::serverLibrary(), PGresult *, PQexec, nullptr, (PGconn * conn, const char *query),
           (conn, query))
QM_PASS_ON(qm::serverLibrary(), PGresult *, PQexecParams, nullptr,
           (PGconn * conn, const char *command, int nParams, const Oid *paramTypes,
            const char *const *paramValues, const int *paramLengths, const int *paramFormats,
            int resultFormat),
           (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
QM_PASS_ON(qm::serverLibrary(), int, PQsendQuery, 0, (PGconn * conn, const char *query), (conn, query))
QM_PASS_ON(qm::serverLibrary(), int, PQsendQueryParams, 0,
           (PGconn * conn, const char *command, int nParams, const Oid *paramTypes,
            const char *const *paramValues, const int *paramLengths, const int *paramFormats,
            int resultFormat),
           (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
QM_PASS_ON(qm::serverLibrary(), int, PQisBusy, 0, (PGconn * conn), (conn))
QM_PASS_ON(qm::serverLibrary(), int, PQsendPrepare, 0,
           (PGconn * conn, const char *stmtName, const char *query, int nParams, const Oid *paramTypes),
           (conn, stmtName, query, nParams, paramTypes))
QM_PASS_ON(qm::serverLibrary(), int, PQsendQueryPrepared, 0,
           (PGconn * conn, const char *stmtName, int nParams, const char *const *paramValues,
            const int *paramLengths, const int *paramFormats, int resultFormat),
           (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
QM_PASS_ON(qm::serverLibrary(), PGresult *, PQgetResult, nullptr, (PGconn * conn), (conn))
QM_PASS_ON(qm::serverLibrary(), int, PQenterPipelineMode, 0, (PGconn * conn), (conn))
QM_PASS_ON(qm::serverLibrary(), int, PQexitPipelineMode, 0, (PGconn * conn), (conn))
QM_PASS_ON(qm::serverLibrary(), int, PQpipelineSync, 0, (PGconn * conn), (conn))
QM_PASS_ON(qm::serverLibrary(), int, PQconsumeInput, 0, (PGconn * conn), (conn))
QM_PASS_ON(qm::serverLibrary(), PGnotify *, PQnotifies, nullptr, (PGconn * conn), (conn))
QM_PASS_ON(qm::serverLibrary(), int, PQputCopyData, -1, (PGconn * conn, const char *buffer, int nbytes),
           (conn, buffer, nbytes))
QM_PASS_ON(qm::serverLibrary(), int, PQputCopyEnd, -1, (PGconn * conn, const char *errormsg),
           (conn, errormsg))

QM_PASS_ON(qm::serverLibrary(), ExecStatusType, PQresultStatus, PGRES_FATAL_ERROR, (const PGresult *res),
           (res))
QM_PASS_ON(qm::serverLibrary(), char *, PQresultErrorMessage, const_cast<char *>(""), (const PGresult *res),
           (res))
QM_PASS_ON(qm::serverLibrary(), char *, PQresultErrorField, nullptr, (const PGresult *res, int fieldcode),
           (res, fieldcode))
QM_PASS_ON(qm::serverLibrary(), int, PQntuples, 0, (const PGresult *res), (res))
QM_PASS_ON(qm::serverLibrary(), int, PQnfields, 0, (const PGresult *res), (res))
QM_PASS_ON(qm::serverLibrary(), char *, PQfname, nullptr, (const PGresult *res, int field_num),
           (res, field_num))
QM_PASS_ON(qm::serverLibrary(), Oid, PQftype, 0, (const PGresult *res, int field_num), (res, field_num))
QM_PASS_ON(qm::serverLibrary(), char *, PQgetvalue, const_cast<char *>(""),
           (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QM_PASS_ON(qm::serverLibrary(), int, PQgetlength, 0, (const PGresult *res, int tup_num, int field_num),
           (res, tup_num, field_num))
QM_PASS_ON(qm::serverLibrary(), int, PQgetisnull, 1, (const PGresult *res, int tup_num, int field_num),
           (res, tup_num, field_num))
QM_PASS_ON(qm::serverLibrary(), char *, PQcmdTuples, const_cast<char *>(""), (PGresult * res), (res))
QM_PASS_ON(qm::serverLibrary(), unsigned char *, PQunescapeBytea, nullptr,
           (const unsigned char *strtext, size_t *retbuflen), (strtext, retbuflen))
QM_PASS_ON_VOID(qm::serverLibrary(), PQclear, (PGresult * res), (res))
QM_PASS_ON_VOID(qm::serverLibrary(), PQfreemem, (void *ptr), (ptr))
