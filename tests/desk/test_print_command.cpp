// The desk's Print command: its checks in order, the template path, the
// variables handed over, and the real preview's save-as-PDF button.
#include "desk/print_command.h"
#include "desk/slip_text.h"
#include "platform/db/database.h"
#include "report/report.h"
#include "report/ui/print_preview_viewer.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include "support/fixtures.h"
#include <QAction>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Makes missing parent folders and replaces an existing file. Returning the path lets a test write
// a template and keep its name in one statement. A failure to open ends the run.
QString writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// The smallest template the tests print with. It has no text between the three variables, so the
// name, the fee and the prescription follow one another directly.
const QByteArray kTinyTemplate = "[text]\nat = 0 0 100 100\ntext = {name}{hjje}{cf}\n";

// A command whose permission answer the test sets, with a template folder.
struct Fixture {
    // The command gets the template's path before the file is written in the body. That works as
    // long as PrintCommand opens the template no earlier than in run().
    Fixture() : command(gate, prompter, viewer, dir.filePath(QStringLiteral("Report/xycf.rmf"))) {
        writeFile(dir.filePath(QStringLiteral("Report/xycf.rmf")), kTinyTemplate);
    }
    // The defaults stand for the ordinary case: an open slip and no template of the clinic's own.
    // An empty setting makes the command use the path given to its constructor.
    PrintOutcome run(const SlipText &slip, const QString &setting = QString(), bool open = true) {
        return command.run(nullptr, slip, open, setting);
    }

    // command has to stay the last member. Its constructor takes the path from dir and is handed
    // gate, prompter and viewer, so these must exist before it and outlive it.
    QTemporaryDir dir;
    ScriptedGate gate;
    RecordingPrompter prompter;
    RecordingViewer viewer;
    PrintCommand command;
};

} // namespace

class PrintCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void closedSlipIsRefusedBeforeThePermission();
    void permissionIsAskedBeforeTheFields();
    void requiredFields_data();
    void requiredFields();
    void missingTemplate_data();
    void missingTemplate();
    void customTemplateIsUsed();
    void malformedTemplateIsReportedWithLine();
    void elevenVariablesUntrimmedInOrder();
    void fee_data();
    void fee();
    void databasePermissionAndNothingStored();
    void previewSavesPdf();
};

void PrintCommandTest::closedSlipIsRefusedBeforeThePermission() {
    Fixture f;
    // Three reasons to refuse are set up at once: the slip is closed, the permission is denied and
    // the fields are empty. The outcome then shows which check comes first.
    f.gate.allowed = false;
    QCOMPARE(f.run(SlipText{}, QString(), false), PrintOutcome::SlipClosed);
    // The gate was never asked, so a user without the permission still gets the hint to open a
    // slip.
    QVERIFY(f.gate.asked.isEmpty());
    QCOMPARE(f.prompter.shown.size(), 1);
    const Message &m = f.prompter.shown[0];
    QCOMPARE(m.text, QStringLiteral("请单击<新建>按钮，打开处方笺再进行打印！"));
    QCOMPARE(m.caption, QStringLiteral("提示"));
    QCOMPARE(m.icon, Icon::Information);
    QCOMPARE(m.buttons, Buttons(Ok));
    QCOMPARE(f.viewer.shown.size(), 0);
}

void PrintCommandTest::permissionIsAskedBeforeTheFields() {
    Fixture f;
    f.gate.allowed = false;
    QCOMPARE(f.run(SlipText{}), PrintOutcome::Refused);
    // One question, for permission number 3. The empty slip would have failed the field check, so
    // Refused shows that the permission comes before it.
    QCOMPARE(f.gate.asked, QList<int>{3});
    QVERIFY(f.prompter.shown.isEmpty()); // the refusal is the check's own
    QCOMPARE(f.viewer.shown.size(), 0);
}

void PrintCommandTest::requiredFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("prints");

    // These six are the fields named in the one message that requiredFields expects. That message
    // is the same whichever of them is missing.
    for (const char *required : {"name", "sex", "prescription", "fee", "age", "diagnosis"})
        QTest::addRow("%s empty", required) << QString::fromLatin1(required) << QString() << false;
    for (const char *optional : {"title", "date", "tel", "address", "advice", "doctor"})
        QTest::addRow("%s empty prints", optional) << QString::fromLatin1(optional) << QString() << true;
    // The field check looks for empty text and does not trim, so two blanks pass. fee is left out
    // of this list because a blank fee gets past this check but is then refused as not a number;
    // fee_data covers that.
    for (const char *blank : {"name", "sex", "prescription", "age", "diagnosis"})
        QTest::addRow("%s blank-only passes", blank)
            << QString::fromLatin1(blank) << QStringLiteral("  ") << true;
}

void PrintCommandTest::requiredFields() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, prints);

    SlipText slip = fullSlip();
    // Maps the name in the data row to the field it overwrites, so one test body serves all rows.
    // A name missing here would give a null pointer, which the assignment below follows, so a new
    // row needs its entry in this table too.
    const QHash<QString, QString *> fields = {{QStringLiteral("title"), &slip.title},
                                              {QStringLiteral("name"), &slip.name},
                                              {QStringLiteral("sex"), &slip.sex},
                                              {QStringLiteral("age"), &slip.age},
                                              {QStringLiteral("date"), &slip.date},
                                              {QStringLiteral("tel"), &slip.tel},
                                              {QStringLiteral("address"), &slip.address},
                                              {QStringLiteral("diagnosis"), &slip.diagnosis},
                                              {QStringLiteral("prescription"), &slip.prescription},
                                              {QStringLiteral("advice"), &slip.advice},
                                              {QStringLiteral("fee"), &slip.fee},
                                              {QStringLiteral("doctor"), &slip.doctor}};
    *fields.value(field) = value;

    // Made after the slip was changed, with a gate that allows printing, so the single altered
    // field decides the outcome.
    Fixture f;
    const PrintOutcome outcome = f.run(slip);
    if (prints) {
        QCOMPARE(outcome, PrintOutcome::Shown);
        QVERIFY(f.prompter.shown.isEmpty());
        QCOMPARE(f.viewer.shown.size(), 1);
    } else {
        QCOMPARE(outcome, PrintOutcome::Incomplete);
        QCOMPARE(f.prompter.texts(),
                 QStringList{
                     QStringLiteral("请将姓名、性别、年龄、诊断、处方内容及划价内容输入完整，再进行打印！")});
        QCOMPARE(f.prompter.shown[0].icon, Icon::Information);
        QCOMPARE(f.viewer.shown.size(), 0);
    }
}

void PrintCommandTest::missingTemplate_data() {
    QTest::addColumn<QString>("setting"); // relative to the test folder; "" uses the default
    QTest::addColumn<bool>("removeDefault");

    QTest::newRow("default missing") << QString() << true;
    // A template of the clinic's own that is missing is an error. The default one is present here
    // and must not quietly take its place.
    QTest::newRow("custom missing, default present") << QStringLiteral("clinic/mine.rmf") << false;
    // The path exists but names a folder, so a bare test for existence would let it through.
    QTest::newRow("custom path is a folder") << QStringLiteral("Report") << false;
}

void PrintCommandTest::missingTemplate() {
    QFETCH(QString, setting);
    QFETCH(bool, removeDefault);

    Fixture f;
    if (removeDefault)
        QVERIFY(QFile::remove(f.dir.filePath(QStringLiteral("Report/xycf.rmf"))));
    // The empty setting has to stay empty. filePath() of an empty name gives the test folder
    // itself, which would turn the default case into a custom path.
    const QString path = setting.isEmpty() ? QString() : f.dir.filePath(setting);
    QCOMPARE(f.run(fullSlip(), path), PrintOutcome::MissingTemplate);
    QCOMPARE(f.prompter.shown.size(), 1);
    // The message names xycf.rmf in all three rows, also when the missing template has another
    // name.
    QCOMPARE(f.prompter.shown[0].text, QStringLiteral("打印模板文件<xycf.rmf>不存在，请联系软件作者！"));
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(f.prompter.shown[0].icon, Icon::Critical);
    QCOMPARE(f.viewer.shown.size(), 0);
}

void PrintCommandTest::customTemplateIsUsed() {
    Fixture f;
    const QString custom = writeFile(f.dir.filePath(QStringLiteral("clinic/mine.rmf")), kTinyTemplate);
    // With the default template gone, Shown can only come from the custom one.
    QVERIFY(QFile::remove(f.dir.filePath(QStringLiteral("Report/xycf.rmf"))));
    QCOMPARE(f.run(fullSlip(), custom), PrintOutcome::Shown);
    QCOMPARE(f.viewer.templateFile, custom);
}

void PrintCommandTest::malformedTemplateIsReportedWithLine() {
    Fixture f;
    // This is the path the fixture already wrote to, so the good template is replaced. Counted
    // from 1, the fourth line is "at = 1 2", which gives two numbers where kTinyTemplate gives
    // four.
    const QString path = writeFile(f.dir.filePath(QStringLiteral("Report/xycf.rmf")),
                                   "[page]\npaper = A5\n[text]\nat = 1 2\n");
    QCOMPARE(f.run(fullSlip()), PrintOutcome::BadTemplate);
    QCOMPARE(f.prompter.shown.size(), 1);
    const Message &m = f.prompter.shown[0];
    // The message shows the path with the platform's own separators, so the expected path is
    // converted before the search.
    QVERIFY2(m.text.contains(QDir::toNativeSeparators(path)) && m.text.contains(QStringLiteral("第4行")),
             qPrintable(m.text));
    QCOMPARE(m.caption, QStringLiteral("提示"));
    QCOMPARE(m.icon, Icon::Critical);
    QCOMPARE(f.viewer.shown.size(), 0);
}

void PrintCommandTest::elevenVariablesUntrimmedInOrder() {
    Fixture f;
    const SlipText slip = fullSlip();
    QCOMPARE(f.run(slip), PrintOutcome::Shown);
    // The order is checked apart from the values because the QHash below has none. The slip's
    // telephone is not among the eleven variables.
    QCOMPARE(f.viewer.names,
             QStringList({QStringLiteral("bt"), QStringLiteral("name"), QStringLiteral("sex"),
                          QStringLiteral("old"), QStringLiteral("cfdate"), QStringLiteral("bzlx"),
                          QStringLiteral("bz"), QStringLiteral("address"), QStringLiteral("doctor"),
                          QStringLiteral("hjje"), QStringLiteral("cf")}));
    // Some variables bear other names than the fields: old is the age, bzlx the diagnosis and bz
    // the advice. The texts are compared with the slip's own, unchanged, except for the fee, which
    // arrives formatted as money.
    const QHash<QString, QString> expected = {
        {QStringLiteral("bt"), slip.title},       {QStringLiteral("name"), slip.name},
        {QStringLiteral("sex"), slip.sex},        {QStringLiteral("old"), slip.age},
        {QStringLiteral("cfdate"), slip.date},    {QStringLiteral("bzlx"), slip.diagnosis},
        {QStringLiteral("bz"), slip.advice},      {QStringLiteral("address"), slip.address},
        {QStringLiteral("doctor"), slip.doctor},  {QStringLiteral("hjje"), QStringLiteral("￥12.50")},
        {QStringLiteral("cf"), slip.prescription}};
    QCOMPARE(f.viewer.values, expected);

    // Printing again prints again.
    QCOMPARE(f.run(slip), PrintOutcome::Shown);
    QCOMPARE(f.viewer.shown.size(), 2);
}

void PrintCommandTest::fee_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("printed"); // empty: refused as not a number

    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("￥0.00");
    QTest::newRow("one decimal") << QStringLiteral("12.5") << QStringLiteral("￥12.50");
    QTest::newRow("whole") << QStringLiteral("36") << QStringLiteral("￥36.00");
    // 0.125 lies exactly halfway between two amounts and can be held exactly in binary, so the row
    // shows the rule itself: half goes up to 0.13, where rounding to the even digit would give
    // 0.12.
    QTest::newRow("half a fen rounds up") << QStringLiteral("0.125") << QStringLiteral("￥0.13");
    // Blanks at the ends are ignored when the fee is read, unlike in the check for required
    // fields, which counts them as content.
    QTest::newRow("blanks around") << QStringLiteral(" 8.8 ") << QStringLiteral("￥8.80");
    QTest::newRow("letters") << QStringLiteral("abc") << QString();
    // The whole text has to be a number. Reading only the leading digits would print 12.00 for
    // something the user did not type as an amount.
    QTest::newRow("unit typed along") << QStringLiteral("12元") << QString();
    QTest::newRow("blank only") << QStringLiteral("  ") << QString();
    QTest::newRow("two points") << QStringLiteral("1.2.3") << QString();
}

void PrintCommandTest::fee() {
    QFETCH(QString, typed);
    QFETCH(QString, printed);

    Fixture f;
    SlipText slip = fullSlip();
    slip.fee = typed;
    // An empty expected text marks a row that must be refused, so the fee's error case needs no
    // column of its own.
    if (printed.isEmpty()) {
        QCOMPARE(f.run(slip), PrintOutcome::BadFee);
        QCOMPARE(f.prompter.shown.size(), 1);
        // The message repeats the fee as typed, so the user can see what was not understood.
        QVERIFY(f.prompter.shown[0].text.contains(typed));
        QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(f.viewer.shown.size(), 0);
    } else {
        QCOMPARE(f.run(slip), PrintOutcome::Shown);
        QCOMPARE(f.viewer.values.value(QStringLiteral("hjje")), printed);
    }
}

void PrintCommandTest::databasePermissionAndNothingStored() {
    TestDatabase db;
    // The nurse holds permissions 1, 2 and 4. Only number 3, the one for printing, is missing.
    db.addUser(QStringLiteral("002"), QStringLiteral("护士"), QStringLiteral("x"), {1, 2, 4});
    // Counted before any print, so that the last check can show that neither the refused run nor
    // the two printed ones added a prescription.
    const qint64 rowsBefore = db.db().scalar(QStringLiteral("select count(*) from cfb")).toLongLong();
    QTemporaryDir dir;
    const QString templ = writeFile(dir.filePath(QStringLiteral("xycf.rmf")), kTinyTemplate);
    RecordingPrompter prompter;
    RecordingViewer viewer;
    UserPermissionGate nurse(db.db(), prompter, {QStringLiteral("护士"), QStringLiteral("002")});
    PrintCommand command(nurse, prompter, viewer, templ);

    QCOMPARE(command.run(nullptr, fullSlip(), true, QString()), PrintOutcome::Refused);
    // Exactly one message is expected. It comes from the gate, and the command adds none of its
    // own to the refusal.
    QCOMPARE(prompter.texts(),
             QStringList{QStringLiteral("你没有进行此操作的权限,权限标识03,请与管理员联系 ！")});
    QCOMPARE(prompter.shown[0].icon, Icon::Question);
    QCOMPARE(viewer.shown.size(), 0);

    // Emptied before the user changes, so that the check for no messages below speaks of the
    // admin's two prints alone.
    prompter.clear();
    // The same gate goes on with another user. The command keeps using it and must ask again, not
    // remember the earlier refusal.
    nurse.setUser({QStringLiteral("admin"), QStringLiteral("001")});
    QCOMPARE(command.run(nullptr, fullSlip(), true, QString()), PrintOutcome::Shown);
    QCOMPARE(command.run(nullptr, fullSlip(), true, QString()), PrintOutcome::Shown);
    QVERIFY(prompter.shown.isEmpty());
    QCOMPARE(viewer.shown.size(), 2);
    QCOMPARE(db.db().scalar(QStringLiteral("select count(*) from cfb")).toLongLong(), rowsBefore);
}

void PrintCommandTest::previewSavesPdf() {
    TestServices services;
    QTemporaryDir dir;
    const QString templ = writeFile(dir.filePath(QStringLiteral("xycf.rmf")), kTinyTemplate);
    const QString pdf = dir.filePath(QStringLiteral("out")); // the suffix is added
    // Answers the file dialog that the save button opens. It has to be queued before the preview
    // runs, because the click and the answer both happen inside command.run.
    services.files.answers.enqueue(pdf);
    bool sawPreview = false;
    // Runs while command.run is still going on, so the locals captured by reference are alive.
    services.dialogs.steps.enqueue([&](QDialog &dialog) {
        sawPreview = qobject_cast<QPrintPreviewDialog *>(&dialog) != nullptr;
        // A failed QVERIFY in here leaves only the lambda, though the failure is still recorded
        // and fails the test.
        auto *save = dialog.findChild<QAction *>(QStringLiteral("saveAsPdf"));
        QVERIFY(save);
        save->trigger();
    });
    PrintPreviewViewer viewer(services.prompter, services.files, &services.dialogs);
    ScriptedGate gate;
    PrintCommand command(gate, services.prompter, viewer, templ);

    SlipText slip = fullSlip();
    slip.name = QStringLiteral("欧阳明");
    QCOMPARE(command.run(nullptr, slip, true, QString()), PrintOutcome::Shown);
    // Checked after the run. If no dialog had opened, the step would not have been called and the
    // flag would still be false.
    QVERIFY(sawPreview);
    QVERIFY(services.prompter.shown.isEmpty());
    QVERIFY(QFile::exists(pdf + QStringLiteral(".pdf")));
    QM_REQUIRE_PDFTOTEXT();
    const QString text = pdfText(pdf + QStringLiteral(".pdf"));
    // The two texts are looked for separately, so the check does not depend on how the tool spaces
    // neighbouring words.
    QVERIFY2(text.contains(QStringLiteral("欧阳明")) && text.contains(QStringLiteral("￥12.50")),
             qPrintable(text));
}

QTEST_MAIN(PrintCommandTest)
#include "test_print_command.moc"
