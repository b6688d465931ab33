// The desk's rules without a window: entry limits in GB2312 bytes, the
// pick-list's statements and picks, and saving a slip into cfb.
#include "desk/slip_saver.h"
#include "desk/slip_text.h"
#include "desk/term_list.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/ui/gbk_limit.h"
#include "support/audit_check.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include "support/fixtures.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Used after a refused or failed save to prove that nothing reached the table.
qint64 rowCount(Database &db) {
    return db.scalar(QStringLiteral("select count(*) from cfb")).toLongLong();
}

} // namespace

// The tests call the desk's functions and the saver directly, without a window. Those that touch
// the database create a fresh one for each data row, so no row sees what another has written.
class DeskRulesTest : public QObject {
    Q_OBJECT

  private slots:
    void countsGb2312Bytes_data();
    void countsGb2312Bytes();
    void limitLetsOverlongTextShrinkOnly();

    void startsWithPatternEscapesWildcards();
    void filterMatchesInitialsFromTheStartAsText_data();
    void filterMatchesInitialsFromTheStartAsText();
    void listsOnlyTheKind();
    void pickJoinsOrReplaces_data();
    void pickJoinsOrReplaces();

    void savesTheTrimmedRow();
    void requiredFieldsInOrder_data();
    void requiredFieldsInOrder();
    void blankNameCountsAsFilled();
    void feeIsExact_data();
    void feeIsExact();
    void feeThatIsNoNumberWritesNothing_data();
    void feeThatIsNoNumberWritesNothing();
    void refusedPermissionWritesNothing();
    void databaseErrorIsShownInTheEnginesWords();
};

// An ASCII character counts one byte and a Chinese character or full-width sign two, so Rp:阿莫西林
// gives 3 + 4 * 2 = 11.
void DeskRulesTest::countsGb2312Bytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << QStringLiteral("ab 1.-") << 6;
    QTest::newRow("hanzi") << QStringLiteral("张三") << 4;
    QTest::newRow("mixed") << QStringLiteral("Rp:阿莫西林") << 11;
    QTest::newRow("full-width sign") << QStringLiteral("，！") << 4;
    // The emoji takes two UTF-16 units in a QString but is counted as a single two-byte character:
    // 1 + 2 = 3.
    QTest::newRow("surrogate pair counts once") << QStringLiteral("a\U0001F600") << 3;
    // The line feed counts as two bytes because a line break is stored as CR LF, so the text gives
    // 1 + 2 + 1 = 4.
    QTest::newRow("line break is CR LF") << QStringLiteral("a\nb") << 4;
}

void DeskRulesTest::countsGb2312Bytes() {
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(qm::gb2312Length(text), bytes);
}

// The arguments are the text after the edit, the text before it and the limit in bytes.
void DeskRulesTest::limitLetsOverlongTextShrinkOnly() {
    // Up to the limit anything goes; beyond it only when not growing, so a
    // text the program put there can still be shortened.
    QVERIFY(fitsGb2312Limit(QStringLiteral("张三李四王"), QString(), 10));
    // Five Chinese characters fill the 10 bytes exactly; one more letter makes 11, which is over
    // the limit and longer than before.
    QVERIFY(!fitsGb2312Limit(QStringLiteral("张三李四王a"), QStringLiteral("张三李四王"), 10));
    // Going from 14 bytes to 12 is allowed although 12 is still over the limit. Refusing it would
    // make an overlong text impossible to shorten step by step.
    QVERIFY(fitsGb2312Limit(QStringLiteral("张三李四王六"), QStringLiteral("张三李四王六七"), 10));
    // From 14 bytes to 16 the text grows while already too long, so the edit is refused.
    QVERIFY(!fitsGb2312Limit(QStringLiteral("张三李四王六七八"), QStringLiteral("张三李四王六七"), 10));
}

void DeskRulesTest::startsWithPatternEscapesWildcards() {
    // Nothing typed leaves the bare wildcard, which matches every value except null.
    QCOMPARE(startsWithPattern(QString()), QStringLiteral("%"));
    QCOMPARE(startsWithPattern(QStringLiteral("zs")), QStringLiteral("zs%"));
    // The backslash is the escape character, so a typed one must be doubled as well; otherwise it
    // would escape the closing % and turn the wildcard into plain text.
    QCOMPARE(startsWithPattern(QStringLiteral("a%b_c\\")), QStringLiteral("a\\%b\\_c\\\\%"));
}

void DeskRulesTest::filterMatchesInitialsFromTheStartAsText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    const QString ten = term_kind::Diagnosis;
    // The pattern for empty input is a lone %, and LIKE does not match null with it. So 无拼音 is
    // missing from the expected list, and 住址甲 is left out because it is of another kind.
    QTest::newRow("empty lists the kind, not null initials")
        << QString()
        << QStringList({QStringLiteral("支气管炎"), QStringLiteral("肾结石"), QStringLiteral("百分号"),
                        QStringLiteral("下划线"), QStringLiteral("引号"), QStringLiteral("反斜杠")});
    QTest::newRow("from the start") << QStringLiteral("zq") << QStringList({QStringLiteral("支气管炎")});
    // These letters do occur in zqgy, but not at its start.
    QTest::newRow("not in the middle") << QStringLiteral("qgy") << QStringList();
    QTest::newRow("case does not matter")
        << QStringLiteral("ZQ") << QStringList({QStringLiteral("支气管炎")});
    QTest::newRow("percent is a percent") << QStringLiteral("b%") << QStringList({QStringLiteral("百分号")});
    // Unescaped, a typed percent would list every diagnosis that has initials. Taken as text it
    // finds none, because no initials begin with it.
    QTest::newRow("percent alone matches none") << QStringLiteral("%") << QStringList();
    QTest::newRow("underscore is an underscore")
        << QStringLiteral("x_") << QStringList({QStringLiteral("下划线")});
    // As a wildcard this would match sjs; as text it needs an underscore in second place, which no
    // term starting with s has.
    QTest::newRow("underscore is no wildcard") << QStringLiteral("s_") << QStringList();
    // A quote pasted straight into the statement would end its string literal, so this row also
    // shows that typed text cannot break the query.
    QTest::newRow("quote") << QStringLiteral("y'") << QStringList({QStringLiteral("引号")});
    QTest::newRow("backslash") << QStringLiteral("f\\") << QStringList({QStringLiteral("反斜杠")});
    // Some LIKE dialects open a character set with this sign; here it has to be an ordinary
    // character that matches nothing.
    QTest::newRow("bracket") << QStringLiteral("[") << QStringList();
}

void DeskRulesTest::filterMatchesInitialsFromTheStartAsText() {
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    TestDatabase t;
    const QString ten = term_kind::Diagnosis;
    addTerm(t.db(), QStringLiteral("支气管炎"), QStringLiteral("zqgy"), ten);
    addTerm(t.db(), QStringLiteral("肾结石"), QStringLiteral("sjs"), ten);
    addTerm(t.db(), QStringLiteral("百分号"), QStringLiteral("b%h"), ten);
    addTerm(t.db(), QStringLiteral("下划线"), QStringLiteral("x_x"), ten);
    addTerm(t.db(), QStringLiteral("引号"), QStringLiteral("y'h"), ten);
    addTerm(t.db(), QStringLiteral("反斜杠"), QStringLiteral("f\\g"), ten);
    addTerm(t.db(), QStringLiteral("无拼音"), QString(), ten);
    // The null is written by hand so that the column is certain to hold null and not an empty
    // text, which the bare % would match.
    t.db().exec(QStringLiteral("update Tbset set 拼音=null where 名称='无拼音'"));
    addTerm(t.db(), QStringLiteral("住址甲"), QStringLiteral("zzj"), term_kind::Address);
    // Comparing whole lists checks the order too: the terms come back in the order in which they
    // were added.
    QCOMPARE(termsByInitials(t.db(), ten, typed), expected);
}

void DeskRulesTest::listsOnlyTheKind() {
    TestDatabase t;
    addTerm(t.db(), QStringLiteral("头痛"), QStringLiteral("tt"), term_kind::Symptom);
    addTerm(t.db(), QStringLiteral("东门街"), QStringLiteral("dmj"), term_kind::Address);
    // A term without initials still belongs in the full list of its kind, because termsOfKind()
    // does not filter by them.
    addTerm(t.db(), QStringLiteral("发热"), QString(), term_kind::Symptom);
    QCOMPARE(termsOfKind(t.db(), term_kind::Symptom),
             QStringList({QStringLiteral("头痛"), QStringLiteral("发热")}));
    // A kind without terms gives an empty list and not an error.
    QCOMPARE(termsOfKind(t.db(), term_kind::History), QStringList());
}

// Diagnosis, symptom, advice and history collect several picks, separated by a point. An address
// holds one value, so a pick takes the place of the old one.
void DeskRulesTest::pickJoinsOrReplaces_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");
    // An empty field takes the term without a leading point.
    QTest::newRow("diagnosis into empty") << term_kind::Diagnosis << QString() << QStringLiteral("咳嗽");
    QTest::newRow("diagnosis joined")
        << term_kind::Diagnosis << QStringLiteral("头痛.发热") << QStringLiteral("头痛.发热.咳嗽");
    QTest::newRow("symptom joined") << term_kind::Symptom << QStringLiteral("a") << QStringLiteral("a.咳嗽");
    // A single blank counts as content: it is kept and the point follows it, since the current
    // text is not trimmed before the test for empty.
    QTest::newRow("advice joined") << term_kind::Advice << QStringLiteral(" ") << QStringLiteral(" .咳嗽");
    QTest::newRow("history joined") << term_kind::History << QStringLiteral("b") << QStringLiteral("b.咳嗽");
    QTest::newRow("address replaced")
        << term_kind::Address << QStringLiteral("东门街") << QStringLiteral("咳嗽");
}

void DeskRulesTest::pickJoinsOrReplaces() {
    QFETCH(QString, kind);
    QFETCH(QString, current);
    QFETCH(QString, expected);
    QCOMPARE(withPickedTerm(kind, current, QStringLiteral("咳嗽")), expected);
}

void DeskRulesTest::savesTheTrimmedRow() {
    TestDatabase t;
    // Permission 2 alone is enough to save a slip.
    t.addUser(QStringLiteral("002"), QStringLiteral("李医生"), QStringLiteral("abc"), {2});
    TestServices s;
    UserPermissionGate gate(t.db(), s.prompter, {QStringLiteral("李医生"), QStringLiteral("002")});
    SlipSaver saver(t.db(), s.prompter, s.clock, gate);
    // The machine number is passed with blanks around it and must arrive in the table as 07. A
    // null parent will do, since no window exists here.
    QCOMPARE(saver.save(nullptr, fullSlip(), QStringLiteral(" 07 ")),
             SaveOutcome::Saved);
    QVERIFY(s.prompter.shown.isEmpty());

    Statement st = t.db().prepare(QStringLiteral("select * from cfb"));
    QVERIFY(st.next());
    // The lambda reads from the statement's current row, so it may be used only between the two
    // calls of next(). The column names are Chinese, hence the conversion from UTF-8.
    const auto col = [&](const char *name) { return st.value(QString::fromUtf8(name)); };
    QCOMPARE(col("姓名").toString(), QStringLiteral("张三"));
    // The initials are stored along with the name, 张三 giving zs, so that the patient can be
    // searched by them.
    QCOMPARE(col("拼音").toString(), QStringLiteral("zs"));
    QCOMPARE(col("性别").toString(), QStringLiteral("男"));
    QCOMPARE(col("年龄").toString(), QStringLiteral("35"));
    QCOMPARE(col("电话").toString(), QStringLiteral("13800001111"));
    QCOMPARE(col("住址").toString(), QStringLiteral("东门街1号"));
    QCOMPARE(col("日期").toString(), QStringLiteral("2024-03-15"));
    // The time is taken from the clock at the moment of saving, while the date above comes from
    // the slip.
    QCOMPARE(col("时间").toString(), QStringLiteral("09:30:05"));
    QCOMPARE(col("诊断").toString(), QStringLiteral("感冒"));
    // Line breaks are stored as CR LF.
    QCOMPARE(col("备注").toString(), QStringLiteral("多饮水\r\n忌辛辣"));
    // Trimming touches just the ends of the text: the two blanks that indent the second line must
    // survive.
    QCOMPARE(col("处方").toString(), QStringLiteral("阿莫西林 0.25g\r\n  sig: 0.5g tid"));
    QCOMPARE(col("临床症状").toString(), QStringLiteral("头痛.发热"));
    QCOMPARE(col("既往史").toString(), QStringLiteral("无"));
    QCOMPARE(col("医生").toString(), QStringLiteral("李医生"));
    QCOMPARE(col("机号").toString(), QStringLiteral("07"));
    // Money is kept as a whole number of ten-thousandths, so 12.50 becomes 125000. The log entry
    // below shows the same fee as ￥12.50.
    QCOMPARE(col("收费").toLongLong(), 125000);
    // The follow-up columns are left null, not empty, because a new slip has no follow-up yet.
    QVERIFY(col("回访情况").isNull());
    verifyLogged(t.db(), audit_action::SavedPrescription, QStringLiteral("cfb"),
                 {QStringLiteral("姓名：张三"), QStringLiteral("日期：2024-03-15"),
                  QStringLiteral("收费：￥12.50"), QStringLiteral("医生：李医生")});
    QVERIFY(col("回访日期").isNull());
    // One save, one row.
    QVERIFY(!st.next());
}

// Rows that empty two fields fix the order of the checks: the patient's fields come first, then
// the prescription, the fee and the doctor. With prescription and fee both empty, for example,
// only the prescription is reported.
void DeskRulesTest::requiredFieldsInOrder_data() {
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    // Name, age, date and diagnosis share one outcome and one message, so the user is not told
    // which of them is missing.
    const auto patient = int(SaveOutcome::MissingPatient);
    QTest::newRow("name") << QStringList{QStringLiteral("name")} << patient << missingPatientText();
    QTest::newRow("age") << QStringList{QStringLiteral("age")} << patient << missingPatientText();
    QTest::newRow("date") << QStringList{QStringLiteral("date")} << patient << missingPatientText();
    QTest::newRow("diagnosis") << QStringList{QStringLiteral("diagnosis")} << patient << missingPatientText();
    QTest::newRow("diagnosis before prescription")
        << QStringList{QStringLiteral("diagnosis"), QStringLiteral("prescription")} << patient
        << missingPatientText();
    QTest::newRow("prescription") << QStringList{QStringLiteral("prescription"), QStringLiteral("fee")}
                                  << int(SaveOutcome::MissingPrescription) << missingPrescriptionText();
    QTest::newRow("fee") << QStringList{QStringLiteral("fee"), QStringLiteral("doctor")}
                         << int(SaveOutcome::MissingFee) << missingFeeText();
    QTest::newRow("doctor") << QStringList{QStringLiteral("doctor")} << int(SaveOutcome::MissingDoctor)
                            << missingDoctorText();
}

void DeskRulesTest::requiredFieldsInOrder() {
    QFETCH(QStringList, emptied);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    TestDatabase t;
    TestServices s;
    SlipText slip = fullSlip();
    for (const QString &field : emptied) {
        // The last branch takes any name not listed before it, so a new field needs a branch of
        // its own or its row would empty the doctor instead.
        QString *target = field == QLatin1String("name")           ? &slip.name
                          : field == QLatin1String("age")          ? &slip.age
                          : field == QLatin1String("date")         ? &slip.date
                          : field == QLatin1String("diagnosis")    ? &slip.diagnosis
                          : field == QLatin1String("prescription") ? &slip.prescription
                          : field == QLatin1String("fee")          ? &slip.fee
                                                                   : &slip.doctor;
        target->clear();
    }
    // The administrator has the permission, so the checks of the fields are reached.
    UserPermissionGate gate(t.db(), s.prompter, {QStringLiteral("admin"), QStringLiteral("001")});
    SlipSaver saver(t.db(), s.prompter, s.clock, gate);
    QCOMPARE(int(saver.save(nullptr, slip, QString())), outcome);
    // Saving stops at the first missing field, so there is one message even when two fields are
    // empty.
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.prompter.shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(s.prompter.shown[0].icon, Icon::Information);
    QCOMPARE(s.prompter.shown[0].buttons, Buttons(Ok));
    QCOMPARE(s.prompter.shown[0].text, message);
    QCOMPARE(rowCount(t.db()), 0);
}

void DeskRulesTest::blankNameCountsAsFilled() {
    TestDatabase t;
    TestServices s;
    SlipText slip = fullSlip();
    // The check for required fields looks at the text before trimming: three blanks pass as a name
    // and are then stored as an empty one.
    slip.name = QStringLiteral("   ");
    // The slashes show that the date is stored as typed and is not brought into the form with
    // dashes.
    slip.date = QStringLiteral("2024/03/15");
    UserPermissionGate gate(t.db(), s.prompter, {QStringLiteral("admin"), QStringLiteral("001")});
    SlipSaver saver(t.db(), s.prompter, s.clock, gate);
    QCOMPARE(saver.save(nullptr, slip, QString()), SaveOutcome::Saved);
    // QCOMPARE treats a null and an empty QString as equal, so this does not tell which of the two
    // the column holds.
    QCOMPARE(t.db().scalar(QStringLiteral("select 姓名 from cfb")).toString(), QString());
    QCOMPARE(t.db().scalar(QStringLiteral("select 拼音 from cfb")).toString(), QString());
    QCOMPARE(t.db().scalar(QStringLiteral("select 日期 from cfb")).toString(), QStringLiteral("2024/03/15"));
}

// Stored values are the typed amounts times 10000, for example -3 gives -30000, and the smallest
// step, 0.0001, gives 1.
void DeskRulesTest::feeIsExact_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("12.5") << QStringLiteral("12.5") << qint64(125000);
    QTest::newRow("negative") << QStringLiteral("-3") << qint64(-30000);
    // 0.1 has no exact binary fraction, so it would expose a conversion that goes through floating
    // point and cuts off the rest.
    QTest::newRow("blanks around") << QStringLiteral(" 0.1 ") << qint64(1000);
    QTest::newRow("four decimals") << QStringLiteral("0.0001") << qint64(1);
}

void DeskRulesTest::feeIsExact() {
    QFETCH(QString, typed);
    QFETCH(qint64, stored);
    // The conversion is tested without a database: rowFromSlip() gets the slip, an empty machine
    // number and a fixed time, and returns the row that would be stored.
    const auto row = rowFromSlip(
        [&] {
            SlipText s = fullSlip();
            s.fee = typed;
            return s;
        }(),
        QString(), QStringLiteral("10:00:00"));
    // The result can be empty when the slip does not convert, so it is checked before it is read.
    QVERIFY(row);
    QCOMPARE(row->fee, stored);
}

// Apart from the blank, these rows use just the signs a number may contain, in places where they
// do not form one.
void DeskRulesTest::feeThatIsNoNumberWritesNothing_data() {
    QTest::addColumn<QString>("fee");
    QTest::newRow("two points") << QStringLiteral("1.2.3");
    QTest::newRow("minus alone") << QStringLiteral("-");
    QTest::newRow("point alone") << QStringLiteral(".");
    QTest::newRow("minus inside") << QStringLiteral("1-2");
    // A blank is not empty, so it passes the check for a missing fee and fails later as a number.
    // The outcome is therefore BadFee and not MissingFee.
    QTest::newRow("blank") << QStringLiteral(" ");
}

void DeskRulesTest::feeThatIsNoNumberWritesNothing() {
    QFETCH(QString, fee);
    TestDatabase t;
    TestServices s;
    SlipText slip = fullSlip();
    slip.fee = fee;
    UserPermissionGate gate(t.db(), s.prompter, {QStringLiteral("admin"), QStringLiteral("001")});
    SlipSaver saver(t.db(), s.prompter, s.clock, gate);
    QCOMPARE(saver.save(nullptr, slip, QString()), SaveOutcome::BadFee);
    QCOMPARE(s.prompter.texts(), QStringList({badFeeNumberText()}));
    // A bad number is a warning, whereas a missing field is shown as information.
    QCOMPARE(s.prompter.shown[0].icon, Icon::Warning);
    QCOMPARE(rowCount(t.db()), 0);
}

void DeskRulesTest::refusedPermissionWritesNothing() {
    TestDatabase t;
    // Permissions 1 and 3 leave out 2, the one that saving asks for and that the message names as
    // 02.
    t.addUser(QStringLiteral("003"), QStringLiteral("王护士"), QStringLiteral("x"), {1, 3});
    TestServices s;
    SlipText slip = fullSlip();
    slip.name.clear(); // the permission comes before the checks
    UserPermissionGate gate(t.db(), s.prompter, {QStringLiteral("王护士"), QStringLiteral("003")});
    SlipSaver saver(t.db(), s.prompter, s.clock, gate);
    QCOMPARE(saver.save(nullptr, slip, QString()), SaveOutcome::Refused);
    // This is the only message. Had the fields been checked first, the empty name would have been
    // reported.
    QCOMPARE(s.prompter.texts(),
             QStringList({QStringLiteral("你没有进行此操作的权限,权限标识02,请与管理员联系 ！")}));
    QCOMPARE(rowCount(t.db()), 0);
}

void DeskRulesTest::databaseErrorIsShownInTheEnginesWords() {
    if (testsRunOnServer())
        QSKIP("a case of the database file");

    TestDatabase t;
    TestServices s;
    // The trigger makes every insert into cfb fail with a known text, so the test can recognise
    // the engine's own words in the message. It is written in SQLite's syntax, which is why the
    // test is skipped on a server.
    t.db().exec(QStringLiteral(
        "create trigger no_rows before insert on cfb begin select raise(abort, '磁盘已满'); end"));
    UserPermissionGate gate(t.db(), s.prompter, {QStringLiteral("admin"), QStringLiteral("001")});
    SlipSaver saver(t.db(), s.prompter, s.clock, gate);
    QCOMPARE(saver.save(nullptr, fullSlip(), QString()), SaveOutcome::DbFailed);
    QCOMPARE(s.prompter.shown.size(), 1);
    QVERIFY2(s.prompter.shown[0].text.contains(QStringLiteral("磁盘已满")),
             qPrintable(s.prompter.shown[0].text));
    QCOMPARE(s.prompter.shown[0].icon, Icon::Critical);
    // The abort takes back the insert, so no partly saved slip is left behind.
    QCOMPARE(rowCount(t.db()), 0);
}

// This main creates a QCoreApplication and no QApplication, so a test added here must not create
// widgets.
QTEST_GUILESS_MAIN(DeskRulesTest)
#include "test_desk_rules.moc"
