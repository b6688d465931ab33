// Both programs hold the database key in memory: neither may leave it in a
// core file.
#include "platform/core_dumps.h"
#include "platform/db/database.h"
#include "support/test_database.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

// "Max core file size" of a running process: soft and hard limit as written.
QString coreLimit(qint64 pid) {
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max core file size"))
            return QString::fromLatin1(line.mid(26)).simplified().section(QLatin1Char(' '), 0, 1);
    }
    return {};
}

// Starts a program that waits (for input, or at its login) and reads its
// limit once it has had time to start.
QString limitOfRunning(const QString &program, const QStringList &args, const QString &home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("not started");
    // The limit is set first thing; a moment later the program waits.
    QString limit;
    for (int i = 0; i < 100 && p.state() == QProcess::Running; ++i) {
        QThread::msleep(50);
        limit = coreLimit(p.processId());
        if (limit == QStringLiteral("0 0"))
            break;
    }
    p.kill();
    p.waitForFinished(10000);
    return limit;
}

} // namespace

class CoreDumpsTest : public QObject {
    Q_OBJECT

  private slots:
    void forbiddingTakesEffect() {
        // In a child, so this test program keeps its own settings.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            rlimit open{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &open);
            const bool ok = forbidCoreDumps();
            rlimit now{};
            ::getrlimit(RLIMIT_CORE, &now);
            const bool off = ok && now.rlim_cur == 0 && now.rlim_max == 0 && ::prctl(PR_GET_DUMPABLE) == 0;
            ::_exit(off ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void bothProgramsWriteNoCoreFile() {
        TestDatabase t;
        t.db().close();
        // The programs start from the most this account allows, so a limit
        // of 0 is theirs, not one inherited.
        rlimit saved{};
        ::getrlimit(RLIMIT_CORE, &saved);
        rlimit open{saved.rlim_max, saved.rlim_max};
        ::setrlimit(RLIMIT_CORE, &open);
        const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_CORE, &saved); });
        // pinyin waits for its input; the desk waits at its login.
        QCOMPARE(limitOfRunning(QStringLiteral(QM_ADMIN_PATH), {QStringLiteral("pinyin")}, t.dir()),
                 QStringLiteral("0 0"));
        QCOMPARE(limitOfRunning(QStringLiteral(QM_DESK_PATH), {}, t.dir()), QStringLiteral("0 0"));
    }

    void wipedBytesAreZero() {
        QByteArray secret("the key");
        wipeBytes(secret.data(), std::size_t(secret.size()));
        QCOMPARE(secret, QByteArray(7, '\0'));
    }
};

QTEST_GUILESS_MAIN(CoreDumpsTest)
#include "test_core_dumps.moc"
