#include "support/test_database.h"

#include "app/installer.h"
#include "store/user_rows.h"

#include <QDir>

namespace qm::test {

TestDatabase::TestDatabase(bool demo) {
    InstallOptions options;
    options.adminPassword = kAdminPassword;
    options.demo = demo;
    initDatabase(path(), kTestKey, options);
    db_ = std::make_unique<Database>(path(), kTestKey);
    db_->open();
}

TestDatabase::~TestDatabase() {
    db_.reset();
}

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
