// quenmori-admin server …: the clinic's database on a server.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/installer.h"
#include "app/key_setting.h"
#include "app/server_certificates.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "store/schema.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace qm {

// The owner's password never comes from the command line.
std::optional<ServerTarget> serverOwnerTarget(const ProgramFolder &folder, const QString &ownerOption,
                                              QString *programRole) {
    const EngineSetting engine = readEngineSetting(folder);
    if (!engine.error.isEmpty()) {
        std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(engine.error));
        return std::nullopt;
    }
    if (!engine.server) {
        std::fprintf(
            stderr,
            "quenmori-admin: %s 没有设置数据库服务器（请先运行 quenmori-admin server connect 服务器地址）\n",
            qPrintable(folder.settingsPath()));
        return std::nullopt;
    }
    ServerTarget target = *engine.server;
    *programRole = target.user;
    const QString owner = ownerOption.isEmpty()
                              ? readServerSetting(folder, QStringLiteral("owner")).value_or(QString())
                              : ownerOption;
    if (owner.isEmpty()) {
        std::fputs(
            "quenmori-admin: 请用 --owner 名称（或 quenmori.ini 中的 owner=）指定数据库结构的所有者角色\n",
            stderr);
        return std::nullopt;
    }
    target.user = owner;
    target.password = qEnvironmentVariable("QUENMORI_SERVER_OWNER_PASSWORD");
    // Typed at the terminal when neither the environment nor a password
    // file gives it.
    if (target.password.isEmpty() && target.passfile.isEmpty() && ::isatty(STDIN_FILENO))
        target.password = QString::fromStdString(
            readSecret(qPrintable(QStringLiteral("数据库所有者 %1 的密码: ").arg(owner))));
    if (*programRole == owner)
        programRole->clear();
    return target;
}

namespace {

int serverInit(int argc, char **argv) {
    InstallOptions options;
    QString owner;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--owner") && i + 1 < argc)
            owner = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--clinic") && i + 1 < argc)
            options.clinicName = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--demo"))
            options.demo = true;
        else
            return usageError("server");
    }
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    QString programRole;
    const std::optional<ServerTarget> target = serverOwnerTarget(folder, owner, &programRole);
    if (!target)
        return 1;
    try {
        Database db(*target);
        db.openUnchecked();
        if (db.hasTable(QStringLiteral("manager"))) {
            std::fprintf(stderr, "quenmori-admin: %s 中已有本系统的数据表，保持原样，没有改动\n",
                         qPrintable(target->describe()));
            return 1;
        }
        options.adminPassword = askAdminPassword();
        if (options.adminPassword.isEmpty() || options.adminPassword.size() > 32) {
            std::fputs("quenmori-admin: 需要 1 到 32 个字符的管理员密码（在终端输入，或用 "
                       "QUENMORI_ADMIN_PASSWORD 给出）\n",
                       stderr);
            return 1;
        }
        initServerDatabase(db, programRole, options);
        finishProgramFolder(folder);
    } catch (const DbError &e) {
        return failWith(e);
    } catch (const std::exception &e) {
        return failWith(e);
    }
    std::printf("已在 %s 上建立数据表；请以“%s”（用户 001）登录\n", qPrintable(target->describe()),
                qPrintable(options.adminName));
    return 0;
}

int serverUpgrade(int argc, char **argv) {
    QString owner;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--owner") && i + 1 < argc)
            owner = QString::fromLocal8Bit(argv[++i]);
        else
            return usageError("server");
    }
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    QString programRole;
    const std::optional<ServerTarget> target = serverOwnerTarget(folder, owner, &programRole);
    if (!target)
        return 1;
    try {
        Database db(*target);
        db.open();
        upgradeServerDatabase(db, programRole);
        std::printf("%s 的数据库现为第 %d 版（database version %d）\n", qPrintable(target->describe()),
                    db.userVersion(), db.userVersion());
    } catch (const DbError &e) {
        return failWith(e);
    }
    return 0;
}

// Writes the [server] section of quenmori.ini (the file's own key stays in
// [database] for server push) and tries the connection. The password comes
// from QUENMORI_SERVER_PASSWORD or is asked for, never from the command line.
int serverConnect(int argc, char **argv) {
    if (argc < 3 || argv[2][0] == '-')
        return usageError("server");
    QList<std::pair<QString, QString>> entries{{QStringLiteral("host"), QString::fromLocal8Bit(argv[2])}};
    const std::pair<const char *, const char *> options[] = {
        {"--port", "port"},   {"--dbname", "dbname"},           {"--user", "user"},
        {"--owner", "owner"}, {"--sslrootcert", "sslrootcert"}, {"--sslmode", "sslmode"}};
    for (int i = 3; i < argc; ++i) {
        bool known = false;
        for (const auto &[option, name] : options) {
            if (!std::strcmp(argv[i], option) && i + 1 < argc) {
                entries.append({QString::fromLatin1(name), QString::fromLocal8Bit(argv[++i])});
                known = true;
                break;
            }
        }
        if (!known)
            return usageError("server");
    }
    const auto has = [&entries](const char *name) {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [name](const auto &e) { return e.first == QLatin1String(name); });
    };
    if (!has("dbname"))
        entries.append({QStringLiteral("dbname"), QStringLiteral("quenmori")});
    if (!has("user"))
        entries.append({QStringLiteral("user"), QStringLiteral("quenmori_app")});
    if (!has("owner"))
        entries.append({QStringLiteral("owner"), QStringLiteral("quenmori_owner")});
    QString password = qEnvironmentVariable("QUENMORI_SERVER_PASSWORD");
    if (password.isEmpty())
        password = QString::fromStdString(readSecret("程序角色的密码: "));
    entries.append({QStringLiteral("password"), password});
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    QString error;
    if (!writeServerSettings(folder, entries, &error)) {
        std::fprintf(stderr, "quenmori-admin: 无法写入 %s：%s\n", qPrintable(folder.settingsPath()),
                     qPrintable(error));
        return 1;
    }
    std::printf(
        "%s\n",
        qPrintable(QStringLiteral("已把服务器的设置写入 %1 的 [server] 一节。").arg(folder.settingsPath())));
    try {
        const std::unique_ptr<Database> db = connectConfiguredDatabase(folder);
        db->openUnchecked();
        std::printf("%s\n", qPrintable(QStringLiteral("已连上数据库服务器 %1。").arg(db->path())));
    } catch (const DbError &e) {
        std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// The clinic's own certificate authority and the server's certificate, and
// where each file goes.
int serverCertificate(int argc, char **argv) {
    QStringList names;
    QString dir;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (argv[i][0] == '-')
            return usageError("server");
        else
            names << QString::fromLocal8Bit(argv[i]);
    }
    if (names.isEmpty())
        return usageError("server");
    if (dir.isEmpty())
        dir = ProgramFolder::fromEnvironment().dir();
    try {
        const ServerCertificates made = makeServerCertificates(dir, names);
        std::printf("%s\n", qPrintable(QStringLiteral("已为服务器 %1 生成证书%2：")
                                           .arg(names.join(QStringLiteral("、")),
                                                made.authorityMade
                                                    ? QStringLiteral("和本诊所的证书颁发机构")
                                                    : QStringLiteral("（用原有的证书颁发机构签发）"))));
        const QString lines[] = {
            QStringLiteral(
                "  %1\n    本诊所的证书颁发机构：复制到每台电脑的程序文件夹（quenmori.ini 所在的文件夹），"
                "程序用它核对服务器的身份。")
                .arg(made.authority),
            QStringLiteral("  %1\n    颁发机构的私钥：只留在这里（仅所有者可读），下次换证书时还要用；"
                           "不要复制到别的电脑。")
                .arg(made.authorityKey),
            QStringLiteral("  %1\n    服务器的证书：复制到 /etc/postgresql/15/main/server.crt，"
                           "postgresql.conf 中写 ssl = on 和 ssl_cert_file = 'server.crt'。")
                .arg(made.certificate),
            QStringLiteral(
                "  %1\n    服务器的私钥：复制到 /etc/postgresql/15/main/server.key，归 postgres 用户所有、"
                "权限 0600，postgresql.conf 中写 ssl_key_file = 'server.key'；然后 systemctl reload "
                "postgresql。")
                .arg(made.key),
        };
        for (const QString &line : lines)
            std::printf("%s\n", qPrintable(line));
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "quenmori-admin: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int runServerCommand(int argc, char **argv) {
    if (argc < 2)
        return usageError("server");
    if (!std::strcmp(argv[1], "init"))
        return serverInit(argc, argv);
    if (!std::strcmp(argv[1], "upgrade"))
        return serverUpgrade(argc, argv);
    if (!std::strcmp(argv[1], "connect"))
        return serverConnect(argc, argv);
    if (!std::strcmp(argv[1], "certificate"))
        return serverCertificate(argc, argv);
    if (!std::strcmp(argv[1], "push"))
        return runServerPush(argc - 1, argv + 1);
    if (!std::strcmp(argv[1], "pull"))
        return runServerPull(argc - 1, argv + 1);
    return usageError("server");
}

} // namespace qm
