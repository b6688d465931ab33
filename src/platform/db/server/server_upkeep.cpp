/*
 * Runs the server's pg_dump and pg_restore as child processes and sends the statements that act on
 * whole databases. A dump flows from pg_dump through a sealer into the file while the live
 * connection holds the snapshot open. Restoring and row counting go the other way, through
 * feedDump into pg_restore, which loads a database in one case and prints text to be counted in
 * the other. startTool hands a child its connection settings, and finishTool must follow once the
 * data has passed, since only there does a bad exit become a DbError. Nothing is kept between
 * calls.
 */
#include "platform/db/server/server_upkeep.h"

#include "platform/db/database.h"
#include "platform/db/server/sealed_stream.h"
#include "platform/db/server/server_link.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace qm {

namespace {

// The server's longest name; longer ones it cuts silently.
constexpr int kNameBytes = 63;
// Limits only the launch of a program; its run has no time limit, because a large database may
// take long.
constexpr int kToolStartMs = 30000;

// Statements the server will not run inside a transaction (create and drop
// database, vacuum) go as they are, outside our Statement.
void runPlain(Database &db, const QString &sql) {
    PGconn *conn = serverDatabase(db).serverHandle();
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The error is built before PQclear, since it reads the result that PQclear frees.
        const DbError error = serverError(conn, result);
        PQclear(result);
        throw error;
    }
    PQclear(result);
}

// Statements such as create database take no bound parameters, so names must stand in their text.
// The server does the quoting: clinic stays clinic, while My"Db becomes "My""Db".
QString quotedName(Database &db, const QString &name) {
    return db.scalar(QStringLiteral("select quote_ident(:name)"), {{QStringLiteral(":name"), name}})
        .toString();
}

// As quotedName, but for string values: it's becomes 'it''s'.
QString quotedText(Database &db, const QString &text) {
    return db.scalar(QStringLiteral("select quote_literal(:text)"), {{QStringLiteral(":text"), text}})
        .toString();
}

// The connection settings as the client programs read them from their
// environment; nothing of it on their command line.
QProcessEnvironment toolEnvironment(const ServerTarget &target) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited PG variables go first, or a PGHOST or PGOPTIONS set in the user's shell would
    // still apply wherever target sets nothing in its place. keys() returns a list of its own, so
    // removing from env does not disturb the loop.
    for (const QString &name : env.keys())
        if (name.startsWith(QLatin1String("PG")))
            env.remove(name);
    for (const ServerConnectionSetting &setting : serverConnectionSettings(target))
        env.insert(QString::fromLatin1(setting.environment), setting.value);
    return env;
}

QString toolOrThrow(const QString &name) {
    const QString path = serverToolPath(name);
    if (path.isEmpty())
        throw DbError(QStringLiteral("找不到数据库服务器的程序 %1。请在这台电脑上安装 postgresql-client-15"
                                     "（或 postgresql-15）后再试。")
                          .arg(name));
    return path;
}

void startTool(QProcess &process, const QString &name, const QStringList &args, const ServerTarget *target) {
    process.setProgram(toolOrThrow(name));
    process.setArguments(args);
    process.setProcessEnvironment(target ? toolEnvironment(*target) : toolEnvironment(ServerTarget{}));
    process.start();
    if (!process.waitForStarted(kToolStartMs))
        throw DbError(QStringLiteral("无法启动 %1：%2").arg(name, process.errorString()));
}

void finishTool(QProcess &process, const QString &name, const QString &what) {
    // The return value is not needed: exit status and code below decide, also when the process had
    // already ended.
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromUtf8(process.readAllStandardError()).trimmed();
        throw DbError(QStringLiteral("%1失败（%2 退出码 %3）。\n%4")
                          .arg(what, name)
                          .arg(process.exitCode())
                          .arg(said.left(2000)));
    }
}

// Hands the plain dump in file to the process's input, opened with key when
// it is sealed; `between` runs after each piece (to read what the process
// writes meanwhile).
void feedDump(QProcess &process, const QString &file, const QByteArray &key,
              const std::function<void()> &between) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("无法读取备份文件 %1：%2").arg(file, in.errorString()));
    // write() only queues the piece. Draining the queue before the next one keeps memory near one
    // piece however large the dump is. The loop also ends when the process dies; the caller then
    // learns of it from finishTool.
    const auto give = [&](const QByteArray &piece) {
        process.write(piece);
        while (process.bytesToWrite() > 0 && process.state() == QProcess::Running)
            process.waitForBytesWritten(1000);
        if (between)
            between();
    };
    // The file itself decides whether a key is needed; for a plain dump the key is ignored.
    if (isSealedFile(file)) {
        if (key.isEmpty())
            throw DbError(QStringLiteral("备份文件 %1 是加密的，这台电脑的 quenmori.ini 中没有它的备份密钥"
                                         "（[database] server-backup-key=）。")
                              .arg(file));
        // Pieces reach the process as they are opened, so a failure in a later piece throws when
        // earlier ones have already been handed over. The callers must therefore kill the process
        // on an exception.
        StreamOpener opener(in, key);
        while (const std::optional<QByteArray> piece = opener.next())
            give(*piece);
    } else {
        // A dump written before backups were sealed.
        while (!in.atEnd())
            give(in.read(1 << 16));
    }
    // Marks the end of the input; without it the program would go on waiting for more.
    process.closeWriteChannel();
}

// A file only its owner may read, made empty.
void ownerOnlyFile(QFile &file) {
    // Permissions are narrowed while the file is still empty, before any content is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw DbError(QStringLiteral("无法写入 %1：%2").arg(file.fileName(), file.errorString()));
}

} // namespace

QString serverToolPath(const QString &name) {
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares digits as numbers: 9.6, 13, 15 sort in that order, where plain text order would put
    // 9.6 last and so take it for the newest.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString path = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(*it, name);
        // A version's folder may lack this program; the next older one is then tried.
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

void dumpServerDatabase(Database &live, const QString &file, const QByteArray &key,
                        const std::function<void()> &during) {
    // Requires live to be a server connection, one that has a target.
    const ServerTarget target = *live.serverTarget();
    // Repeatable read keeps one snapshot for the whole transaction; at the default level each
    // statement would see a newer one, and the rows `during` counts could differ from the dump's.
    runPlain(live, QStringLiteral("begin transaction isolation level repeatable read, read only"));
    try {
        // An exported snapshot can be taken up only while this transaction is open, so the commit
        // has to wait until pg_dump is done.
        const QString snapshot = live.scalar(QStringLiteral("select pg_export_snapshot()")).toString();
        if (during)
            during();
        QFile out(file);
        ownerOnlyFile(out);
        // The dump never reaches the disk unsealed: pg_dump writes to us.
        QProcess process;
        startTool(process, QStringLiteral("pg_dump"),
                  {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                   QStringLiteral("--snapshot=") + snapshot},
                  &target);
        StreamSealer sealer(out, key);
        while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
            // A wait that times out does not mean the end: pg_dump may be silent for a while, so
            // the loop stops only when the process is no longer running as well.
            if (process.bytesAvailable() == 0 && !process.waitForReadyRead(1000) &&
                process.state() == QProcess::NotRunning)
                break;
            sealer.write(process.readAllStandardOutput());
        }
        sealer.write(process.readAllStandardOutput());
        // The exit code is checked before finish(), so a dump that pg_dump broke off is never
        // completed as if it were whole.
        finishTool(process, QStringLiteral("pg_dump"),
                   QStringLiteral("导出数据库 %1 ").arg(target.describe()));
        sealer.finish();
        // Pushes out what QFile still buffers, so that a full disk, for example, is reported here
        // and not lost when the file closes.
        if (!out.flush())
            throw DbError(QStringLiteral("无法写入备份文件：") + out.errorString());
        runPlain(live, QStringLiteral("commit"));
    } catch (...) {
        // Unwinding has already destroyed the QProcess, which kills a pg_dump still running. A
        // failing rollback is swallowed so that the first error is the one rethrown.
        try {
            runPlain(live, QStringLiteral("rollback"));
        } catch (const DbError &) {
            // the connection is gone; so is its transaction
        }
        throw;
    }
}

void restoreServerDump(const ServerTarget &target, const QString &file, const QByteArray &key) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    // With --dbname pg_restore loads into a database instead of printing a script. The single
    // transaction means a load that fails or is killed before its commit leaves nothing behind.
    startTool(process, QStringLiteral("pg_restore"),
              {QStringLiteral("--no-password"), QStringLiteral("--exit-on-error"),
               QStringLiteral("--no-owner"), QStringLiteral("--single-transaction"),
               QStringLiteral("--dbname=") + target.dbname},
              &target);
    try {
        feedDump(process, file, key, {});
    } catch (...) {
        // A dump that does not open is not loaded, not even in part.
        process.kill();
        process.waitForFinished(-1);
        throw;
    }
    finishTool(process, QStringLiteral("pg_restore"),
               QStringLiteral("把备份载入数据库 %1 ").arg(target.describe()));
}

QHash<QString, qint64> dumpRowCounts(const ServerTarget &target, const QString &file, const QByteArray &key) {
    // Without a database to load into, pg_restore writes the dump's data as
    // COPY blocks: a line per row (line breaks inside values are escaped),
    // ended by "\.".
    QProcess process;
    startTool(process, QStringLiteral("pg_restore"),
              {QStringLiteral("--data-only"), QStringLiteral("--file=-")}, &target);
    QHash<QString, qint64> counts;
    QString table;
    qint64 rows = 0;
    // Takes one line of the script; an empty `table` means outside a COPY block. "COPY
    // public.visits (id) FROM stdin;", two rows and "\." give visits = 2. Inside a block even a
    // row beginning with "COPY " counts as a row, and a value can't pass for the end mark because
    // COPY doubles its backslashes.
    auto take = [&](const QByteArray &raw) {
        QByteArray line = raw;
        if (line.endsWith('\n'))
            line.chop(1);
        if (table.isEmpty()) {
            if (!line.startsWith("COPY "))
                return;
            // Cuts the name out between "COPY " and the next space, then drops schema and quotes:
            // public."Visits" becomes visits.
            QString name = QString::fromUtf8(line.mid(5, line.indexOf(' ', 5) - 5));
            name = name.section(u'.', -1).remove(u'"').toLower();
            table = name;
            rows = 0;
        } else if (line == "\\.") {
            // Adds rather than assigns, so tables of the same name in different schemas are
            // summed. A table without rows still gets an entry of 0.
            counts[table] += rows;
            table.clear();
        } else {
            ++rows;
        }
    };
    QByteArray pending;
    const auto readSoFar = [&] {
        pending += process.readAllStandardOutput();
        qsizetype from = 0;
        for (qsizetype end; (end = pending.indexOf('\n', from)) >= 0; from = end + 1)
            take(pending.mid(from, end - from + 1));
        pending.remove(0, from);
    };
    try {
        feedDump(process, file, key, readSoFar);
    } catch (...) {
        process.kill();
        process.waitForFinished(-1);
        throw;
    }
    // The input is complete by now, but pg_restore may still be writing; read on until it has
    // ended and its buffer is empty.
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        if (process.bytesAvailable() == 0 && !process.waitForReadyRead(1000) &&
            process.state() == QProcess::NotRunning)
            break;
        pending += process.readAllStandardOutput();
        qsizetype from = 0;
        for (qsizetype end; (end = pending.indexOf('\n', from)) >= 0; from = end + 1)
            take(pending.mid(from, end - from + 1));
        pending.remove(0, from);
    }
    pending += process.readAllStandardOutput();
    for (const QByteArray &line : pending.split('\n'))
        if (!line.isEmpty())
            take(line);
    finishTool(process, QStringLiteral("pg_restore"), QStringLiteral("读取备份 %1 ").arg(file));
    return counts;
}

ServerTarget maintenanceTarget(const ServerTarget &target) {
    ServerTarget maintenance = target;
    // A session can neither drop nor rename the database it is connected to, hence a different
    // one.
    maintenance.dbname = QStringLiteral("postgres");
    return maintenance;
}

QString stampedDatabaseName(const QString &base, const QString &word, const QDateTime &at) {
    const QString tail = u'_' + word + u'_' + at.toString(QStringLiteral("yyyyMMddHHmmss"));
    QString head = base;
    // Only base is shortened, since the server would cut the end, which is the time. The limit
    // counts UTF-8 bytes: with word "old" the tail takes 19, leaving 44 for base, so 50 ASCII
    // letters lose 6, and of Chinese characters at 3 bytes each 14 fit.
    while (!head.isEmpty() && (head + tail).toUtf8().size() > kNameBytes)
        head.chop(1);
    return head + tail;
}

void createServerDatabase(Database &maintenance, const QString &name, const QString &like) {
    Statement st = maintenance.prepare(QStringLiteral(
        "select pg_encoding_to_char(encoding), datcollate, datctype from pg_database where datname = :name"));
    st.bind(QStringLiteral(":name"), like);
    if (!st.next())
        throw DbError(QStringLiteral("数据库服务器上没有数据库 %1。").arg(like));
    const QString encoding = st.value(0).toString(), collate = st.value(1).toString(),
                  ctype = st.value(2).toString();
    st.reset();
    // template0: a restore wants a database with nothing of its own in it.
    runPlain(maintenance, QStringLiteral("create database %1 template template0 encoding %2 lc_collate %3 "
                                         "lc_ctype %4")
                              .arg(quotedName(maintenance, name), quotedText(maintenance, encoding),
                                   quotedText(maintenance, collate), quotedText(maintenance, ctype)));
}

void dropServerDatabase(Database &maintenance, const QString &name) {
    // A database that does not exist is no error here; one with sessions connected is refused by
    // the server.
    runPlain(maintenance, QStringLiteral("drop database if exists ") + quotedName(maintenance, name));
}

bool serverDatabaseExists(Database &maintenance, const QString &name) {
    return maintenance
               .scalar(QStringLiteral("select count(*) from pg_database where datname = :name"),
                       {{QStringLiteral(":name"), name}})
               .toLongLong() > 0;
}

// The count holds for this moment only: a session may connect right after it, and a swap can then
// still be refused.
qint64 serverSessionsOn(Database &maintenance, const QString &name) {
    return maintenance
        .scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = :name and pid <> "
                               "pg_backend_pid()"),
                {{QStringLiteral(":name"), name}})
        .toLongLong();
}

void swapServerDatabases(Database &maintenance, const QString &live, const QString &incoming,
                         const QString &keepAs) {
    const QString liveName = quotedName(maintenance, live), incomingName = quotedName(maintenance, incoming);
    const QString keptName = keepAs.isEmpty() ? QString() : quotedName(maintenance, keepAs);
    runPlain(maintenance, QStringLiteral("begin"));
    try {
        // live must give up its name first, as two databases cannot share one. With clinic,
        // clinic_new and clinic_old: clinic becomes clinic_old, then clinic_new becomes clinic.
        // Unlike create and drop, renames may run in a transaction, so a failure of the second
        // undoes the first.
        if (!keepAs.isEmpty())
            runPlain(maintenance, QStringLiteral("alter database %1 rename to %2").arg(liveName, keptName));
        runPlain(maintenance, QStringLiteral("alter database %1 rename to %2").arg(incomingName, liveName));
        runPlain(maintenance, QStringLiteral("commit"));
    } catch (...) {
        try {
            runPlain(maintenance, QStringLiteral("rollback"));
        } catch (const DbError &) {
            // the connection is gone; so is its transaction
        }
        throw;
    }
}

void vacuumAnalyze(Database &db) {
    // Must not be called with a transaction open on db; the server refuses vacuum there.
    runPlain(db, QStringLiteral("vacuum analyze"));
}

void setKeyCounter(Database &db, const QString &table, const QString &column, qint64 highest) {
    // The last argument says whether the value counts as already used. A highest of 41 sets 41 as
    // used, so 42 comes next; 0 sets 1 as unused, so 1 comes next. The lower bound of 1 is there
    // because an ordinary sequence refuses 0.
    db.scalar(
        QStringLiteral("select setval(pg_get_serial_sequence(:table, :column)::regclass, :value::bigint, "
                       ":called::boolean)"),
        {{QStringLiteral(":table"), table},
         {QStringLiteral(":column"), column},
         {QStringLiteral(":value"), std::max<qint64>(highest, 1)},
         {QStringLiteral(":called"), highest > 0}});
}

} // namespace qm
