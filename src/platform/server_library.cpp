// The server engine's client library (libpq), loaded when a server is first
// used rather than at every start: it brings some twenty-five libraries of
// its own (Kerberos, LDAP, TLS) whose loading cost a clinic on one computer
// about 9 ms of each start-up, before the login dialog could show.
//
// The functions the engine calls are defined here under libpq's own names and
// pass each call on; when the library cannot be loaded, a connection is never
// made (see serverLibraryProblem()) and the rest are never reached.
#include "platform/server_library.h"

#include <libpq-fe.h>

#include <dlfcn.h>

namespace qm {

namespace {

// Filled once by loaded() and read-only afterwards. The library is not closed again: the
// forwarding functions below keep raw pointers into it, which would dangle after a dlclose.
struct Loaded {
    void *handle = nullptr;
    // Stays empty when handle is set, so callers can test either one.
    QString problem;
};

// Both public functions go through here, so whichever is called first triggers the load.
const Loaded &loaded() {
    // A function-local static: the lambda runs on the first call, and threads arriving meanwhile
    // wait for it to end. A failure is kept just like a success, so a library installed later is
    // found only after the program restarts.
    static const Loaded once = [] {
        Loaded l;
        // RTLD_NOW resolves every symbol during the load, so a missing dependency fails here,
        // where it can be reported, and not in the middle of a later call. RTLD_LOCAL keeps the
        // library's names out of the global scope, where the functions below carry the same ones.
        l.handle = dlopen(kServerLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            // dlerror() clears its message when read, so it is called once and the pointer kept.
            // Should it return null, the library's name stands in, which keeps problem from being
            // empty after a failure.
            const char *why = dlerror();
            l.problem = QString::fromLocal8Bit(why ? why : kServerLibraryName);
        }
        return l;
    }();
    return once;
}

} // namespace

// Ask this before connecting: without the library PQconnectdbParams just returns null, and there
// is then no connection to ask for the reason.
QString serverLibraryProblem() {
    return loaded().problem;
}

void *serverLibrarySymbol(const char *name) {
    void *handle = loaded().handle;
    // Searching through the handle finds libpq's own definition; a plain lookup by name could find
    // the forwarding function in this program, which would then call itself.
    return handle ? dlsym(handle, name) : nullptr;
}

} // namespace qm

// Each function looks its real one up once.
#define QM_PASS_ON(result, name, fallback, params, args)                                                     \
    extern "C" result name params {                                                                          \
        static const auto real = reinterpret_cast<decltype(&name)>(qm::serverLibrarySymbol(#name));          \
        return real ? real args : fallback;                                                                  \
    }
// The form for functions without a result: when the real one is missing the call does nothing. As
// in the macro above, decltype takes the type from libpq-fe.h, so a wrong parameter list does not
// compile, and #name makes the looked-up symbol match the function's name. The pointer is a static
// of each generated function, so dlsym runs once per function, and a null is remembered too.
#define QM_PASS_ON_VOID(name, params, args)                                                                  \
    extern "C" void name params {                                                                            \
        static const auto real = reinterpret_cast<decltype(&name)>(qm::serverLibrarySymbol(#name));          \
        if (real)                                                                                            \
            real args;                                                                                       \
    }

// Each fallback is what libpq itself would give for a failure or for nothing there, so callers
// need no extra case: a null connection or result, CONNECTION_BAD, 0 from the send functions, but
// -1 from PQputCopyData, where 0 means "try again later". PQgetisnull answers 1, so a value reads
// as null. Texts callers may read directly, such as PQerrorMessage, fall back to an empty literal;
// the const_cast only fits libpq's signature, and that text must not be written to. To forward
// another function, add a line here with such a value.
QM_PASS_ON(PGconn *, PQconnectdbParams, nullptr,
           (const char *const *keywords, const char *const *values, int expand_dbname),
           (keywords, values, expand_dbname))
QM_PASS_ON(PGconn *, PQconnectStartParams, nullptr,
           (const char *const *keywords, const char *const *values, int expand_dbname),
           (keywords, values, expand_dbname))
QM_PASS_ON(PostgresPollingStatusType, PQconnectPoll, PGRES_POLLING_FAILED, (PGconn * conn), (conn))
QM_PASS_ON(ConnStatusType, PQstatus, CONNECTION_BAD, (const PGconn *conn), (conn))
QM_PASS_ON(PGTransactionStatusType, PQtransactionStatus, PQTRANS_UNKNOWN, (const PGconn *conn), (conn))
QM_PASS_ON(char *, PQerrorMessage, const_cast<char *>(""), (const PGconn *conn), (conn))
QM_PASS_ON(int, PQsocket, -1, (const PGconn *conn), (conn))
QM_PASS_ON(int, PQbackendPID, 0, (const PGconn *conn), (conn))
QM_PASS_ON(PQnoticeProcessor, PQsetNoticeProcessor, nullptr,
           (PGconn * conn, PQnoticeProcessor proc, void *arg), (conn, proc, arg))
QM_PASS_ON_VOID(PQfinish, (PGconn * conn), (conn))

QM_PASS_ON(PGresult *, PQexec, nullptr, (PGconn * conn, const char *query), (conn, query))
QM_PASS_ON(PGresult *, PQexecParams, nullptr,
           (PGconn * conn, const char *command, int nParams, const Oid *paramTypes,
            const char *const *paramValues, const int *paramLengths, const int *paramFormats,
            int resultFormat),
           (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
QM_PASS_ON(int, PQsendPrepare, 0,
           (PGconn * conn, const char *stmtName, const char *query, int nParams, const Oid *paramTypes),
           (conn, stmtName, query, nParams, paramTypes))
QM_PASS_ON(int, PQsendQueryPrepared, 0,
           (PGconn * conn, const char *stmtName, int nParams, const char *const *paramValues,
            const int *paramLengths, const int *paramFormats, int resultFormat),
           (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
QM_PASS_ON(PGresult *, PQgetResult, nullptr, (PGconn * conn), (conn))
QM_PASS_ON(int, PQenterPipelineMode, 0, (PGconn * conn), (conn))
QM_PASS_ON(int, PQexitPipelineMode, 0, (PGconn * conn), (conn))
QM_PASS_ON(int, PQpipelineSync, 0, (PGconn * conn), (conn))
QM_PASS_ON(int, PQconsumeInput, 0, (PGconn * conn), (conn))
QM_PASS_ON(PGnotify *, PQnotifies, nullptr, (PGconn * conn), (conn))
QM_PASS_ON(int, PQputCopyData, -1, (PGconn * conn, const char *buffer, int nbytes), (conn, buffer, nbytes))
QM_PASS_ON(int, PQputCopyEnd, -1, (PGconn * conn, const char *errormsg), (conn, errormsg))

QM_PASS_ON(ExecStatusType, PQresultStatus, PGRES_FATAL_ERROR, (const PGresult *res), (res))
QM_PASS_ON(char *, PQresultErrorMessage, const_cast<char *>(""), (const PGresult *res), (res))
QM_PASS_ON(char *, PQresultErrorField, nullptr, (const PGresult *res, int fieldcode), (res, fieldcode))
QM_PASS_ON(int, PQntuples, 0, (const PGresult *res), (res))
QM_PASS_ON(int, PQnfields, 0, (const PGresult *res), (res))
QM_PASS_ON(char *, PQfname, nullptr, (const PGresult *res, int field_num), (res, field_num))
QM_PASS_ON(Oid, PQftype, 0, (const PGresult *res, int field_num), (res, field_num))
QM_PASS_ON(char *, PQgetvalue, const_cast<char *>(""), (const PGresult *res, int tup_num, int field_num),
           (res, tup_num, field_num))
QM_PASS_ON(int, PQgetlength, 0, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QM_PASS_ON(int, PQgetisnull, 1, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QM_PASS_ON(char *, PQcmdTuples, const_cast<char *>(""), (PGresult * res), (res))
QM_PASS_ON(unsigned char *, PQunescapeBytea, nullptr, (const unsigned char *strtext, size_t *retbuflen),
           (strtext, retbuflen))
QM_PASS_ON_VOID(PQclear, (PGresult * res), (res))
QM_PASS_ON_VOID(PQfreemem, (void *ptr), (ptr))
