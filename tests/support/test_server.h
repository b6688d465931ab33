#pragma once

#include "platform/db/server_target.h"

#include <QString>

#include <memory>

namespace qm::test {

// The program's role and the schema owner's on the suite's test server.
inline const QString kServerProgramRole = QStringLiteral("quenmori_app");
inline const QString kServerOwnerRole = QStringLiteral("quenmori_owner");

// A fresh, empty database on the server the suite started (see
// test_server.sh), dropped again at the end. Without a server, available()
// is false and a test skips.
class TestServerDatabase {
  public:
    static bool available();
    explicit TestServerDatabase(const QString &name);
    ~TestServerDatabase();
    TestServerDatabase(const TestServerDatabase &) = delete;
    TestServerDatabase &operator=(const TestServerDatabase &) = delete;

    ServerTarget ownerTarget() const;
    ServerTarget programTarget() const;
    ServerTarget superTarget() const;
    const QString &name() const { return name_; }

  private:
    QString name_;
};

// The suite server's socket folder; empty when none was started.
QString testServerSocket();

} // namespace qm::test
