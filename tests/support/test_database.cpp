/*
 * Sets up a fresh database for a test, either an encrypted file or one on the suite's PostgreSQL
 * server, as QM_TEST_ENGINE says. Either way TestDatabase installs it with the same options first
 * and then keeps an open connection in db_, which addUser() writes through.
 */
#include "support/test_database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/server/server_database.h"

#include "app/installer.h"
#include "setup/server_setup.h"
#include "store/user_rows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>

namespace qm::test {

// Any other value, or none, means the file engine.
bool testsRunOnServer() {
    return qEnvironmentVariable("QM_TEST_ENGINE") == QLatin1String("server");
}

void installOnServer(const TestServerDatabase &server) {
    ServerDatabase owner(server.ownerTarget());
    owner.openUnchecked();
    InstallOptions options;
    options.clinicName = QStringLiteral("测试诊所");
    options.adminPassword = kAdminPassword;
    initServerDatabase(owner, kServerProgramRole, options);
}

// Returns at once when the database does not report others' writes. Otherwise it asks every 20 ms
// and throws after 10 s, so a lost notice fails the test instead of hanging it.
void awaitOthersWrites(Database &db) {
    if (!db.othersWritesArrive())
        return;
    QElapsedTimer clock;
    clock.start();
    while (!db.takeOthersWrites().any()) {
        if (clock.elapsed() > 10000)
            throw std::runtime_error("no word of another connection's writes within 10 s");
        QThread::msleep(20);
    }
}

TestDatabase::TestDatabase(bool demo) {
    InstallOptions options;
    options.adminPassword = kAdminPassword;
    options.demo = demo;
    if (testsRunOnServer()) {
        // The same tables and rows on the suite's server, and a quenmori.ini
        // that points this folder's programs there.
        static int made = 0;
        // Process number and count keep names apart: the second database of process 4321 is
        // t4321_2.
        server_ = std::make_unique<TestServerDatabase>(
            QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++made));
        {
            // The owner's connection lasts only for this block; the tests then work under the
            // program's own role.
            ServerDatabase owner(server_->ownerTarget());
            owner.openUnchecked();
            initServerDatabase(owner, kServerProgramRole, options);
        }
        const ServerTarget target = server_->programTarget();
        QFile ini(dir() + QStringLiteral("/quenmori.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            throw DbError(QStringLiteral("cannot write quenmori.ini"));
        ini.write(QStringLiteral("[database]\nengine=postgresql\nhost=%1\ndbname=%2\nuser=%3\n")
                      .arg(target.host, target.dbname, target.user)
                      .toUtf8());
        // Closing writes out what is buffered, so a program started later reads the whole file.
        ini.close();
        db_ = std::make_unique<ServerDatabase>(target);
        db_->open();
        return;
    }
    initDatabase(path(), kTestKey, options);
    db_ = std::make_unique<FileDatabase>(path(), kTestKey);
    db_->open();
}

TestDatabase::~TestDatabase() {
    // The connection goes before the database it is open on: PostgreSQL will not drop one that is
    // still in use.
    db_.reset();
    server_.reset();
}

// storedPassword goes into the row as given; nothing is hashed here.
void TestDatabase::addUser(const QString &number, const QString &name, const QString &storedPassword,
                           const QList<int> &permissions) {
    UserRow user;
    user.number = number;
    user.name = name;
    user.password = storedPassword;
    for (int p : permissions)
        user.grant(static_cast<Permission>(p));
    insertUser(*db_, user);
}

QString fixturePath(const QString &name) {
    return qEnvironmentVariable("QM_TEST_FIXTURES") + QLatin1Char('/') + name;
}

} // namespace qm::test
