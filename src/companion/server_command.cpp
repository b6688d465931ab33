// quenmori-admin server …: the clinic's database on a server.
#include "companion/admin_commands.h"
#include "companion/companion_messages.h"

#include "app/database_key.h"
#include "app/ini_file.h"
#include "app/installer.h"
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"
#include "setup/server_certificates.h"
#include "setup/server_setup.h"
#include "store/schema.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace qm {

// The owner's password never comes from the command line.
std::optional<ServerTarget> serverOwnerTarget(const ProgramFolder &folder, const QString &ownerOption,
                                              QString *programRole) {
    const IniFile ini = IniFile::of(folder);
    const EngineSetting engine = ini.engine();
    // A broken setting and a missing server are separate cases with their own messages. Every
    // empty return of this function has printed one, so callers end with 1 and add nothing.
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
    // A copy of the configured target: host, database name and the other connection settings stay,
    // while user and password are replaced below.
    ServerTarget target = *engine.server;
    *programRole = target.user;
    // The option on the command line wins over the owner entry in quenmori.ini.
    const QString owner =
        ownerOption.isEmpty() ? ini.serverEntry(QStringLiteral("owner")).value_or(QString()) : ownerOption;
    if (owner.isEmpty()) {
        std::fputs(
            "quenmori-admin: 请用 --owner 名称（或 quenmori.ini 中的 owner=）指定数据库结构的所有者角色\n",
            stderr);
        return std::nullopt;
    }
    target.user = owner;
    // Overwritten even when the variable is empty, so that the program role's password is not sent
    // for the owner. An empty password then leaves room for the password file or the prompt.
    target.password = qEnvironmentVariable("QUENMORI_SERVER_OWNER_PASSWORD");
    // Typed at the terminal when neither the environment nor a password
    // file gives it.
    if (target.password.isEmpty() && target.passfile.isEmpty() && ::isatty(STDIN_FILENO))
        target.password = QString::fromStdString(
            readSecret(qPrintable(QStringLiteral("数据库所有者 %1 的密码: ").arg(owner))));
    // When the owner is also the program's role there is no second role to deal with, and callers
    // pass the empty name on.
    if (*programRole == owner)
        programRole->clear();
    return target;
}

namespace {

// Creates the tables in an empty database as the schema's owner. The order is: find the owner,
// connect, refuse a database already in use, ask for the administrator's password, and only then
// write.
int serverInit(const CommandCall &call) {
    InstallOptions options;
    const QString owner = call.value("owner");
    if (call.isSet("clinic"))
        options.clinicName = call.value("clinic");
    options.demo = call.isSet("demo");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    QString programRole;
    const std::optional<ServerTarget> target = serverOwnerTarget(folder, owner, &programRole);
    if (!target)
        return 1;
    try {
        ServerDatabase db(*target);
        // openUnchecked is used because a database about to be set up does not have the program's
        // tables yet; serverUpgrade, which expects them, calls open().
        db.openUnchecked();
        // The manager table serves as the sign that the program's tables exist. If it is found,
        // the command stops before it changes anything.
        if (db.hasTable(QStringLiteral("manager"))) {
            std::fprintf(stderr, "quenmori-admin: %s 中已有本系统的数据表，保持原样，没有改动\n",
                         qPrintable(target->describe()));
            return 1;
        }
        // Asked for only after the database has proved usable, so nobody types a password for a
        // command that is about to be refused.
        options.adminPassword = askAdminPassword();
        // 1 to 32 characters pass; an empty answer or one of 33 is refused before the tables are
        // created.
        if (options.adminPassword.isEmpty() || options.adminPassword.size() > 32) {
            std::fputs("quenmori-admin: 需要 1 到 32 个字符的管理员密码（在终端输入，或用 "
                       "QUENMORI_ADMIN_PASSWORD 给出）\n",
                       stderr);
            return 1;
        }
        initServerDatabase(db, programRole, options);
        // Comes after the tables exist; if creating them throws, the program folder is not
        // finished.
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

// Brings an existing server database up to this program's version. It works as the owner, since
// changing tables is not among the program role's rights, and passes that role on to
// upgradeServerDatabase.
int serverUpgrade(const CommandCall &call) {
    const QString owner = call.value("owner");
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    QString programRole;
    const std::optional<ServerTarget> target = serverOwnerTarget(folder, owner, &programRole);
    if (!target)
        return 1;
    try {
        ServerDatabase db(*target);
        db.open();
        upgradeServerDatabase(db, programRole);
        // The version is read back from the database after the upgrade, so the message shows what
        // is really stored there.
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
int serverConnect(const CommandCall &call) {
    // Collects the settings as name and value pairs, beginning with the host. "server connect db1
    // --port 5433" ends up with host, port, the three default names for dbname, user and owner,
    // and the password last.
    QList<std::pair<QString, QString>> entries{{QStringLiteral("host"), call.argument(0)}};
    // Each option is the setting of the same name.
    for (const char *name : {"port", "dbname", "user", "owner", "sslrootcert", "sslmode"})
        if (call.isSet(name))
            entries.append({QString::fromLatin1(name), call.value(name)});
    // Looks into entries by reference, so it sees the pairs added so far and a default is used
    // only where no option was given.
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
    // The environment comes first so that scripts can run without a terminal; the prompt is used
    // only when the variable is empty.
    QString password = qEnvironmentVariable("QUENMORI_SERVER_PASSWORD");
    if (password.isEmpty())
        password = QString::fromStdString(readSecret("程序角色的密码: "));
    entries.append({QStringLiteral("password"), password});
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    QString error;
    // The settings are written before the connection is tried, because the trial below reads them
    // back from the file.
    if (!writeServerSettings(folder, entries, &error)) {
        std::fprintf(stderr, "quenmori-admin: 无法写入 %s：%s\n", qPrintable(folder.settingsPath()),
                     qPrintable(error));
        return 1;
    }
    std::printf(
        "%s\n",
        qPrintable(QStringLiteral("已把服务器的设置写入 %1 的 [server] 一节。").arg(folder.settingsPath())));
    try {
        // Connects through the same configured settings the program uses, so success shows that
        // what was written can be used. If it fails, the settings stay in the file and the command
        // ends with 1.
        const std::unique_ptr<Database> db = connectConfiguredDatabase(folder);
        // The tables may not exist yet at this point, as "server init" can follow later, so the
        // connection is opened without checking them.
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
int serverCertificate(const CommandCall &call) {
    const QStringList names = call.arguments();
    // Without --out the files go to the program folder.
    QString dir = call.value("out");
    if (dir.isEmpty())
        dir = ProgramFolder::fromEnvironment().dir();
    try {
        // All names and addresses go into one call. The result holds the paths of the four files
        // and says whether the authority was newly made or an existing one signed the certificate.
        const ServerCertificates made = makeServerCertificates(dir, names);
        std::printf("%s\n", qPrintable(QStringLiteral("已为服务器 %1 生成证书%2：")
                                           .arg(names.join(QStringLiteral("、")),
                                                made.authorityMade
                                                    ? QStringLiteral("和本诊所的证书颁发机构")
                                                    : QStringLiteral("（用原有的证书颁发机构签发）"))));
        // One entry for each file, with its path first and then where it belongs. The authority's
        // certificate goes to the computers and its private key stays here; the server's pair goes
        // to the PostgreSQL server.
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

int runServerCommand(const CommandCall &call) {
    // Maps the first word of the command to its function. A new form needs an entry here as well
    // as one in the usage forms of serverCommand.
    const std::pair<const char *, int (*)(const CommandCall &)> forms[] = {
        {"init", serverInit},       {"upgrade", serverUpgrade},
        {"connect", serverConnect}, {"certificate", serverCertificate},
        {"push", runServerPush},    {"pull", runServerPull}};
    // The function's own return value becomes the exit code; a word without an entry falls through
    // to the usage error.
    for (const auto &[name, run] : forms)
        if (call.word() == QLatin1String(name))
            return run(call);
    return call.usageError();
}

} // namespace

// The first word of a form selects the action, and its options are listed per form: --clinic and
// --demo go with init, --out with certificate.
const AdminCommand &serverCommand() {
    static const AdminCommand command{
        "server",
        {
            {{word("init"), option("owner", "NAME"), option("clinic", "NAME"), flag("demo")}},
            {{word("connect"), argument("HOST"), option("port", "N"), option("dbname", "NAME"),
              option("user", "NAME"), option("owner", "NAME"), option("sslrootcert", "FILE"),
              option("sslmode", "MODE")}},
            {{word("upgrade"), option("owner", "NAME")}},
            {{word("certificate"), arguments("NAME-OR-ADDRESS"), option("out", "DIR")}},
            {{word("push"), optionalArgument("FILE.mdb"), option("owner", "NAME"),
              option("key-file", "KEYFILE")}},
            {{word("pull"), argument("OUT.mdb")}},
        },
        "  用于各台电脑共用一个数据库服务器的诊所（quenmori.ini 中 [database]\n"
        "  engine=postgresql）。“server init”在空数据库中建立数据表和用户 001（密码\n"
        "  在终端输入，或由 QUENMORI_ADMIN_PASSWORD 给出），并让程序的角色（ini 中的\n"
        "  user）读写记录但不能改动数据表。“server upgrade”把数据表升级到本版本。\n"
        "  “server push”把 FILE.mdb（默认为本目录的 data.mdb）的每一行复制到还没有\n"
        "  本系统数据表的数据库中，要么全部复制，要么一行也不复制，并核对行数和费用合计。\n"
        "  init、upgrade 和 push 以数据库结构的所有者身份连接：--owner，否则为 ini 中的\n"
        "  owner；其密码来自 QUENMORI_SERVER_OWNER_PASSWORD 或服务器的密码文件。\n"
        "  “server pull”把服务器上的记录写入新的加密文件 OUT.mdb，新密钥在\n"
        "  OUT.mdb.key 中。这些命令都不覆盖任何东西。\n"
        "  “server connect” 把服务器的地址、数据库、程序角色及其密码（QUENMORI_SERVER_PASSWORD，\n"
        "  或在终端输入）写入 quenmori.ini 的 [server] 一节并试着连接；文件的密钥仍在 [database]。\n"
        "  “server certificate” 生成本诊所的证书颁发机构（server-ca.crt，复制到每台电脑的程序\n"
        "  文件夹）和服务器的证书（server.crt、server.key），并说明每个文件放在哪里。\n",
        runServerCommand};
    return command;
}

} // namespace qm
