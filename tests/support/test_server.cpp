/*
 * Gives a test a database of its own on the server whose socket folder is written in the file
 * named by QM_TEST_SERVER_STATE. The constructor makes the two roles when missing, recreates the
 * database as superuser and then connects to it to settle the rights on its public schema; the
 * destructor drops it. The target methods only describe a connection for one role and open
 * nothing.
 */
#include "support/test_server.h"
#include "platform/db/server/server_database.h"

#include <QFile>

namespace qm::test {

QString testServerSocket() {
    const QString state = qEnvironmentVariable("QM_TEST_SERVER_STATE");
    if (state.isEmpty())
        return {};
    QFile file(state);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool TestServerDatabase::available() {
    return !testServerSocket().isEmpty();
}

namespace {

ServerTarget targetFor(const QString &dbname, const QString &user) {
    ServerTarget t;
    t.host = testServerSocket();
    t.dbname = dbname;
    t.user = user;
    return t;
}

// The cluster's superuser, on its maintenance database.
void asSuper(const std::function<void(Database &)> &work) {
    ServerDatabase db(targetFor(QStringLiteral("postgres"), QStringLiteral("qm_super")));
    db.openUnchecked();
    work(db);
}

// Roles belong to the whole cluster, not to one database, so one made for an earlier test is still
// there and is left alone.
void ensureRole(Database &db, const QString &role) {
    if (db.scalar(QStringLiteral("select count(*) from pg_roles where rolname = :r"),
                  {{QStringLiteral(":r"), role}})
            .toLongLong() == 0)
        db.exec(QStringLiteral("create role ") + role + QStringLiteral(" login"));
}

} // namespace

// The name is lowered because PostgreSQL folds unquoted identifiers in the statements below, while
// a connection's dbname is matched as written: "Login" gives qm_login in both.
TestServerDatabase::TestServerDatabase(const QString &name) : name_(QStringLiteral("qm_") + name.toLower()) {
    asSuper([this](Database &db) {
        ensureRole(db, kServerOwnerRole);
        ensureRole(db, kServerProgramRole);
        // With force the server ends connections still open to the database; otherwise the drop
        // would fail.
        db.exec(QStringLiteral("drop database if exists ") + name_ + QStringLiteral(" with (force)"));
        db.exec(QStringLiteral("create database ") + name_ + QStringLiteral(" owner ") + kServerOwnerRole);
    });
    // A new database lets everyone create objects in it: the program's role
    // must not, as on a clinic's server.
    ServerDatabase db(targetFor(name_, QStringLiteral("qm_super")));
    db.openUnchecked();
    db.exec(QStringLiteral("revoke create on schema public from public"));
    db.exec(QStringLiteral("alter schema public owner to ") + kServerOwnerRole);
}

TestServerDatabase::~TestServerDatabase() {
    try {
        asSuper([this](Database &db) {
            db.exec(QStringLiteral("drop database if exists ") + name_ + QStringLiteral(" with (force)"));
        });
    } catch (const DbError &) {
        // the server goes away with the suite anyway
    }
}

ServerTarget TestServerDatabase::ownerTarget() const {
    return targetFor(name_, kServerOwnerRole);
}

ServerTarget TestServerDatabase::programTarget() const {
    return targetFor(name_, kServerProgramRole);
}

ServerTarget TestServerDatabase::superTarget() const {
    return targetFor(name_, QStringLiteral("qm_super"));
}

} // namespace qm::test
