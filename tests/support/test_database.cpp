#include "support/test_database.h"

#include "app/installer.h"

#include <QDir>

namespace qm::test {

TestDatabase::TestDatabase(bool demo) {
    qputenv("QUENMORI_HOME", dir_.path().toUtf8());
    InstallOptions options;
    options.adminPassword = kAdminPassword;
    options.demo = demo;
    initDatabase(path(), kTestKey, options);
    db_ = std::make_unique<Database>(path(), kTestKey);
    db_->open();
}

TestDatabase::~TestDatabase() {
    db_.reset();
    qunsetenv("QUENMORI_HOME");
}

void TestDatabase::addUser(const QString &number, const QString &name, const QString &storedPassword,
                           const QList<int> &permissions) {
    QString columns = QStringLiteral("编号, 用户名, 密码");
    QString values = QStringLiteral(":bm, :user, :pw");
    for (int p : permissions) {
        columns += QStringLiteral(", qx%1").arg(p);
        values += QStringLiteral(", 1");
    }
    db_->exec(QStringLiteral("insert into manager (") + columns + QStringLiteral(") values (") + values +
                  QLatin1Char(')'),
              {{QStringLiteral(":bm"), number},
               {QStringLiteral(":user"), name},
               {QStringLiteral(":pw"), storedPassword}});
}

QString fixturePath(const QString &name) {
    return qEnvironmentVariable("QM_TEST_FIXTURES") + QLatin1Char('/') + name;
}

} // namespace qm::test
