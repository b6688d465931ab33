#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qm::test {

// What one run of the companion command gave.
struct CompanionRun {
    int status = -1; // -1: it did not finish in time
    QByteArray out, err;
};

// Runs quenmori-admin (the program at path) for the program folder home,
// with nothing on its input and the extra environment given.
inline CompanionRun runCompanion(const QString &program, const QString &home, const QStringList &args,
                                 const QList<QPair<QString, QString>> &environment = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), home);
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    CompanionRun run;
    if (!p.waitForFinished(120000))
        return run;
    run.status = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// The schema owner's password a test hands the companion for its server
// commands, through the environment as a clinic does; no run may print it.
inline const QString kCompanionOwnerPassword = QStringLiteral("owner-secret-42");

// The companion for the program folder home, as the schema's owner.
inline CompanionRun runCompanionAsOwner(const QString &program, const QString &home,
                                        const QStringList &args) {
    return runCompanion(program, home, args,
                        {{QStringLiteral("QUENMORI_SERVER_OWNER_PASSWORD"), kCompanionOwnerPassword}});
}

} // namespace qm::test
