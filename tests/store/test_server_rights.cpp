// What the program's role may not do on a server: act with the schema
// owner's rights, hide its writes from the other computers, make them all
// read everything again, or set a key counter back. Tried on a new database
// and on one made the way earlier versions made it, mended by the upgrade.
#include "app/installer.h"
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "setup/server_setup.h"
#include "support/test_database.h"
#include "support/test_server.h"

#include <QTest>

#include <memory>

using namespace qm;
using namespace qm::test;

class ServerRightsTest : public QObject {
    Q_OBJECT
  private slots:
    void theProgramRoleCannotReachBeyondItsRows_data();
    void theProgramRoleCannotReachBeyondItsRows();
    void aKeyGivenByTheProgramRoleStillMovesTheCounterOn();
};

namespace {

const QString kSave =
    QStringLiteral("insert into cfb (姓名, 拼音, 性别, 处方) values ('某人', 'mr', '男', '甘草')");

// The change log's trigger, its rewritten-table call and the grants as an
// earlier version made them: the search path puts the caller's temporary
// tables first, the log is named without its schema, the quiet switch is
// anyone's, and the counters and the call are open to the program's role.
void makeAsBefore(Database &owner) {
    owner.exec(QStringLiteral(
        "create or replace function public.qm_note_changes() returns trigger language plpgsql security "
        "definer "
        "set search_path = public, pg_catalog as $body$ begin "
        "if current_setting('quenmori.quiet', true) = 'on' then return null; end if; "
        "insert into qm_changes (tbl, op) values (tg_table_name, 'T'); return null; end $body$"));
    owner.exec(QStringLiteral(
        "create or replace function public.qm_note_rewritten(tbl text) returns void language sql security "
        "definer "
        "set search_path = public, pg_catalog as $body$ insert into qm_changes (tbl, op) values (tbl, 'T'); "
        "$body$"));
    owner.exec(QStringLiteral("grant execute on function public.qm_note_rewritten(text) to public"));
    owner.exec(QStringLiteral("grant update on all sequences in schema public to ") + kServerProgramRole);
}

std::unique_ptr<TestServerDatabase> installed(bool asBefore) {
    auto server = std::make_unique<TestServerDatabase>(QString::fromUtf8(QTest::currentTestFunction()));
    installOnServer(*server);
    if (asBefore) {
        ServerDatabase owner(server->ownerTarget());
        owner.openUnchecked();
        makeAsBefore(owner);
        upgradeServerDatabase(owner, kServerProgramRole);
    }
    return server;
}

} // namespace

void ServerRightsTest::theProgramRoleCannotReachBeyondItsRows_data() {
    QTest::addColumn<bool>("asBefore");
    // Run one after the other as the program's role; any may be refused.
    QTest::addColumn<QStringList>("attempt");
    // As the cluster's superuser, with :pid the attempt's session: true when
    // the attempt got what it must not.
    QTest::addColumn<QString>("gotThrough");
    const struct {
        const char *name;
        QStringList attempt;
        QString gotThrough;
    } cases[] = {
        {"a temporary log whose trigger runs as the owner",
         {QStringLiteral(
              "create temporary table qm_changes (seq bigint, xid xid8, pid integer, tbl text, key "
              "bigint, op text)"),
          QStringLiteral("grant all on pg_temp.qm_changes to public"),
          QStringLiteral("create function pg_temp.qm_take() returns trigger language plpgsql as $body$ begin "
                         "execute 'grant truncate on public.cfb to ' || session_user; "
                         "execute 'create table public.qm_taken (x int)'; return null; end $body$"),
          QStringLiteral("create trigger qm_take after insert on pg_temp.qm_changes for each statement "
                         "execute function pg_temp.qm_take()"),
          kSave},
         QStringLiteral("select has_table_privilege('quenmori_app', 'public.cfb', 'TRUNCATE') or "
                        "to_regclass('public.qm_taken') is not null")},
        {"writes hidden from the log by the quiet switch",
         {QStringLiteral("set quenmori.quiet = on"), kSave},
         QStringLiteral("select not exists (select 1 from qm_changes where pid = :pid)")},
        {"every computer told to read a table again",
         {QStringLiteral("select qm_note_rewritten('cfb')")},
         QStringLiteral("select exists (select 1 from qm_changes where op = 'T') or "
                        "has_function_privilege('public', 'public.qm_note_rewritten(text)', 'EXECUTE')")},
        {"every computer told to read everything again",
         {QStringLiteral("select qm_note_replaced()")},
         QStringLiteral("select exists (select 1 from qm_changes where op = 'R') or "
                        "has_function_privilege('public', 'public.qm_note_replaced()', 'EXECUTE')")},
        {"a key counter set back",
         {QStringLiteral("select setval(pg_get_serial_sequence('public.cfb', '序号'), 777)")},
         QStringLiteral(
             "select pg_sequence_last_value(pg_get_serial_sequence('public.cfb', '序号')::regclass) "
             "is not distinct from 777")},
    };
    for (const bool asBefore : {false, true})
        for (const auto &c : cases)
            QTest::addRow("%s, %s", asBefore ? "made before and upgraded" : "new", c.name)
                << asBefore << c.attempt << c.gotThrough;
}

void ServerRightsTest::theProgramRoleCannotReachBeyondItsRows() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    QFETCH(bool, asBefore);
    QFETCH(QStringList, attempt);
    QFETCH(QString, gotThrough);
    const std::unique_ptr<TestServerDatabase> server = installed(asBefore);
    qint64 pid = 0;
    {
        ServerDatabase program(server->programTarget());
        program.openUnchecked();
        pid = program.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
        for (const QString &statement : attempt) {
            try {
                program.exec(statement);
            } catch (const DbError &) {
                // refused: what follows is tried all the same
            }
        }
    }
    ServerDatabase super(server->superTarget());
    super.openUnchecked();
    Params values;
    if (gotThrough.contains(QLatin1String(":pid")))
        values.emplace_back(QStringLiteral(":pid"), pid);
    QCOMPARE(super.scalar(gotThrough, values).toBool(), false);
}

void ServerRightsTest::aKeyGivenByTheProgramRoleStillMovesTheCounterOn() {
    if (!TestServerDatabase::available())
        QSKIP("no test server (the suite starts one: tests/support/test_server.sh)");
    const std::unique_ptr<TestServerDatabase> server = installed(true);
    ServerDatabase program(server->programTarget());
    program.openUnchecked();
    program.exec(QStringLiteral("insert into cfb (序号, 姓名, 拼音, 性别) values (5000, '甲', 'j', '男')"));
    program.exec(kSave);
    QCOMPARE(program.scalar(QStringLiteral("select max(序号) from cfb")).toLongLong(), qint64(5001));
}

QTEST_GUILESS_MAIN(ServerRightsTest)
#include "test_server_rights.moc"
