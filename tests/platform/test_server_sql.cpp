// The server's statements from ours: :name placeholders become $1, $2, …
// wherever the server would read them as such, and nowhere else.
#include "platform/db/server/server_sql.h"

#include <QtTest>

using namespace qm;

// Runs a table of statements through serverSql and compares the rewritten text and the list of
// parameter names with what the server should get. The _data method supplies a row for each kind
// of place where a colon may stand, and Qt Test calls the test once for each row. No GUI or
// database is needed.
class ServerSqlTest : public QObject {
    Q_OBJECT
  private slots:
    void placeholdersOnlyWhereTheServerReadsThem_data();
    void placeholdersOnlyWhereTheServerReadsThem();
};

void ServerSqlTest::placeholdersOnlyWhereTheServerReadsThem_data() {
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("params");
    const QStringList x{QStringLiteral("x")};
    // The names are listed in the order of their numbers, so $1 belongs to params[0]: the first
    // row gives x for $1 and k for $2. A name used twice keeps its number and is listed once.
    const struct {
        const char *name, *ours, *server;
        QStringList params;
    } cases[] = {
        {"plain",
         "select * from cfb where 姓名 = :x and 序号 > :k",
         "select * from cfb where 姓名 = $1 and 序号 > $2",
         {QStringLiteral("x"), QStringLiteral("k")}},
        {"the same name twice", "select :x, :x", "select $1, $1", x},
        {"a cast", "select :x::text", "select $1::text", x},
        {"a quoted text", "select ':y', :x", "select ':y', $1", x},
        {"a quote doubled", "select 'it''s :y', :x", "select 'it''s :y', $1", x},
        {"a line comment", "select :x -- :y\n", "select $1 -- :y\n", x},
        {"a block comment", "select /* :y */ :x", "select /* :y */ $1", x},
        {"nested block comments", "select /* a /* :y */ :z */ :x", "select /* a /* :y */ :z */ $1", x},
        {"an escape string", "select E'\\' :y ', :x", "select E'\\' :y ', $1", x},
        {"an escape string, lower case", "select e'\\\\', :x", "select e'\\\\', $1", x},
        {"a word ending in e before a text", "select name':y'", "select name':y'", {}},
        {"a dollar quote", "select $$ :y $$, :x", "select $$ :y $$, $1", x},
        {"a tagged dollar quote", "select $a$ :y $b$ :z $a$, :x", "select $a$ :y $b$ :z $a$, $1", x},
        {"an array slice", "select a[1:2], b[:k], :x", "select a[1:2], b[:k], $1", x},
        {"a quoted name", "select \":y\" from t where c = :x", "select \":y\" from t where c = $1", x},
    };
    for (const auto &c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.ours) << QString::fromUtf8(c.server) << c.params;
}

void ServerSqlTest::placeholdersOnlyWhereTheServerReadsThem() {
    QFETCH(QString, ours);
    QFETCH(QString, server);
    QFETCH(QStringList, params);
    const ServerSql out = serverSql(ours);
    // The expected text is trimmed, so the row with a line comment expects a statement that has
    // lost its closing newline.
    QCOMPARE(QString::fromUtf8(out.text), server.trimmed());
    QCOMPARE(out.params, params);
}

QTEST_GUILESS_MAIN(ServerSqlTest)
#include "test_server_sql.moc"
