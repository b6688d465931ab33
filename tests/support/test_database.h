#pragma once

#include "platform/program_folder.h"
#include "support/test_server.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qm {
class Database;
}

namespace qm::test {

inline const QString kTestKey = QStringLiteral("qmt_ezc");
inline const QString kAdminPassword = QStringLiteral("secret1");

// Whether the suite runs on the server engine (QM_TEST_ENGINE=server).
bool testsRunOnServer();

// A new clinic's tables on a test server database: user 001 with
// kAdminPassword, the program's role granted its rights.
void installOnServer(const TestServerDatabase &server);

// Returns once the connection has heard of what another connection (another
// computer) committed: a server tells its listeners a moment after the
// commit, a file's other readers see it at once. Fails the test after 10 s.
void awaitOthersWrites(Database &db);

// A fresh database in its own temporary program folder, made by the installer's
// own code; on the suite's server when the tests run there.
class TestDatabase {
  public:
    explicit TestDatabase(bool demo = false);
    ~TestDatabase();

    QString dir() const { return dir_.path(); }
    QString path() const { return dir_.path() + QStringLiteral("/data.mdb"); }
    Database &db() { return *db_; }
    ProgramFolder folder() const { return ProgramFolder(dir()); }
    // The server database behind db() when the tests run there, else null.
    const TestServerDatabase *server() const { return server_.get(); }

    // Adds a user with the given permissions (1..27); returns nothing.
    void addUser(const QString &number, const QString &name, const QString &storedPassword,
                 const QList<int> &permissions);

  private:
    QTemporaryDir dir_;
    std::unique_ptr<TestServerDatabase> server_;
    std::unique_ptr<Database> db_;
};

// A copy of a file from tests/fixtures.
QString fixturePath(const QString &name);

} // namespace qm::test
