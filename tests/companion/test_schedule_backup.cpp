// The evening backup registered with the system's scheduler: the task and
// unit texts for both systems, and the companion's command driving a
// stand-in systemctl.
#include "support/companion_run.h"
#include "support/system_fixtures.h"

#include "maintenance/backup_schedule.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace qm;
using qm::test::runCompanion;

namespace {

// The text of each element of the task, by name (the last one wins).
QMap<QString, QString> taskElements(const QString &xml) {
    QMap<QString, QString> found;
    QXmlStreamReader reader(xml);
    QString name;
    // Name keeps the last element opened, even after that element is closed. Indentation between
    // elements would therefore overwrite its text if blank text were not skipped.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            name = reader.name().toString();
        else if (reader.isCharacters() && !reader.isWhitespace())
            found[name] = reader.text().toString();
    }
    // A parse error travels in the same map under the key "error", so a caller has to look for
    // that key before it relies on the other entries.
    if (reader.hasError())
        found[QStringLiteral("error")] = reader.errorString();
    return found;
}

QStringList words(std::initializer_list<const char *> list) {
    QStringList out;
    for (const char *w : list)
        out << QString::fromUtf8(w);
    return out;
}

QString readText(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty text, so the checks on its content fail
    // without a separate test for its existence.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The first tests call the parser and the text builders directly and touch no scheduler. The last
// two start the companion as a process and judge it by its exit status, its messages and the files
// it leaves.
class ScheduleBackupTest : public QObject {
    Q_OBJECT

  private slots:
    void timesAreRead_data();
    void timesAreRead();
    void windowsTaskRunsTheBackupDaily();
    void windowsTaskKeepsTheFolderSetting();
    void systemdDropInsQuoteWhatTheyRun();
    void companionTurnsTheTimerOnAndOff();
    void companionRefusesABadTime();
};

// An invalid QTime() stands for a text that must be refused. Midnight is a valid time and differs
// from it, so "0:00" and "24:00" cannot be mixed up.
void ScheduleBackupTest::timesAreRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("time");
    QTest::newRow("evening") << "21:30" << QTime(21, 30);
    QTest::newRow("one digit hour") << "7:05" << QTime(7, 5);
    QTest::newRow("blanks") << " 23:59 " << QTime(23, 59);
    QTest::newRow("midnight") << "0:00" << QTime(0, 0);
    QTest::newRow("hour 24") << "24:00" << QTime();
    QTest::newRow("minute 60") << "21:60" << QTime();
    QTest::newRow("no minutes") << "21" << QTime();
    QTest::newRow("seconds") << "21:30:00" << QTime();
    QTest::newRow("full-width colon") << "21：30" << QTime();
}

void ScheduleBackupTest::timesAreRead() {
    QFETCH(QString, text);
    QFETCH(QTime, time);
    const std::optional<QTime> read = parseScheduleTime(text);
    // A refused text gives an empty optional, which value_or turns into the invalid time of the
    // data row.
    QCOMPARE(read.value_or(QTime()), time);
}

void ScheduleBackupTest::windowsTaskRunsTheBackupDaily() {
    BackupSchedule s;
    s.at = QTime(21, 5);
    s.companionPath = QStringLiteral("C:/Program Files/Quenmori/quenmori-admin.exe");
    s.targetFolder = QStringLiteral("E:/诊所 备份");
    // The ampersand in the user name would break the XML if it were written unescaped; reading the
    // text back through a parser shows that it arrives whole.
    const QString xml = backupTaskXml(s, QStringLiteral("PC01\\前台&小王"));
    const QMap<QString, QString> e = taskElements(xml);
    QVERIFY2(!e.contains(QStringLiteral("error")), qPrintable(e.value(QStringLiteral("error"))));
    // The date is a fixed day in the past and only the time comes from the schedule: 21:05 gives
    // T21:05:00. DaysInterval 1 then repeats it daily.
    QCOMPARE(e[QStringLiteral("StartBoundary")], QStringLiteral("2020-01-01T21:05:00"));
    QCOMPARE(e[QStringLiteral("DaysInterval")], QStringLiteral("1"));
    QCOMPARE(e[QStringLiteral("StartWhenAvailable")], QStringLiteral("true"));
    QCOMPARE(e[QStringLiteral("UserId")], QStringLiteral("PC01\\前台&小王"));
    // Forward slashes become backslashes. The program path stands alone in its element and needs
    // no quotes despite its blank, while the folder in Arguments is quoted to stay one argument.
    QCOMPARE(e[QStringLiteral("Command")], QStringLiteral("C:\\Program Files\\Quenmori\\quenmori-admin.exe"));
    QCOMPARE(e[QStringLiteral("Arguments")], QStringLiteral("backup \"E:\\诊所 备份\""));
    // With /F schtasks replaces a task of the same name without asking, so switching the schedule
    // on twice works.
    QCOMPARE(windowsScheduleOn(QStringLiteral("C:/t/q.xml")).first().arguments,
             words({"/Create", "/TN", "Quenmori 每晚备份", "/XML", "C:\\t\\q.xml", "/F"}));
}

// A task has no setting for environment variables, so with a program folder the command goes
// through cmd.exe, which sets QUENMORI_HOME and then starts the companion. The outer quotes belong
// to /c; the inner ones enclose the assignment, so they do not become part of the value.
void ScheduleBackupTest::windowsTaskKeepsTheFolderSetting() {
    BackupSchedule s;
    s.companionPath = QStringLiteral("C:/Q/quenmori-admin.exe");
    s.programFolder = QStringLiteral("D:/诊所/数据");
    const QMap<QString, QString> e = taskElements(backupTaskXml(s, QStringLiteral("u")));
    QCOMPARE(e[QStringLiteral("Command")], QStringLiteral("cmd.exe"));
    QCOMPARE(
        e[QStringLiteral("Arguments")],
        QStringLiteral("/d /c \"set \"QUENMORI_HOME=D:\\诊所\\数据\"&& C:\\Q\\quenmori-admin.exe backup\""));
}

void ScheduleBackupTest::systemdDropInsQuoteWhatTheyRun() {
    BackupSchedule s;
    s.at = QTime(6, 0);
    s.companionPath = QStringLiteral("/usr/bin/quenmori-admin");
    s.targetFolder = QStringLiteral("/media/u盘/100% 备份");
    s.programFolder = QStringLiteral("/srv/诊所");
    // OnCalendar adds up across drop-ins. The empty assignment first clears the times of the unit
    // itself; without it the timer would fire at both times.
    QCOMPARE(timerDropIn(s),
             QStringLiteral("# Written by quenmori-admin schedule-backup.\n[Timer]\nOnCalendar=\n"
                            "OnCalendar=*-*-* 06:00\n"));
    // ExecStart is cleared in the same way before it is set anew. Systemd expands percent signs,
    // so the one in the folder name is doubled: 100% becomes 100%%.
    QCOMPARE(serviceDropIn(s), QStringLiteral("# Written by quenmori-admin schedule-backup.\n[Service]\n"
                                              "Environment=\"QUENMORI_HOME=/srv/诊所\"\nExecStart=\n"
                                              "ExecStart=\"/usr/bin/quenmori-admin\" \"backup\" "
                                              "\"/media/u盘/100%% 备份\"\n"));
}

void ScheduleBackupTest::companionTurnsTheTimerOnAndOff() {
    if (qm::test::runsOnWindows())
        QSKIP("a systemd timer is Linux's; on Windows the companion registers a task with schtasks, which "
              "Wine's Task Scheduler refuses (schtasks /Create /XML fails without a word)");
    QTemporaryDir dir;
    // A stand-in systemctl records how it was called.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    QFile fake(bin + QStringLiteral("/systemctl"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // The script appends its arguments as one line for each call, so the log shows both the calls
    // and their order.
    fake.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(log).toUtf8());
    // Linux refuses to execute a file that is still open for writing, so it is closed before the
    // companion runs.
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString config = dir.filePath(QStringLiteral("config"));
    const QList<QPair<QString, QString>> env{
        {QStringLiteral("PATH"), bin + QLatin1Char(':') + qEnvironmentVariable("PATH")},
        {QStringLiteral("XDG_CONFIG_HOME"), config}};
    const QString home = dir.filePath(QStringLiteral("诊所"));
    QVERIFY(QDir().mkpath(home));

    const auto on =
        runCompanion(QStringLiteral(QM_ADMIN_PATH), home,
                     words({"schedule-backup", "on", "--at", "22:15", "--to"}) << dir.path(), env);
    QVERIFY2(on.status == 0, on.err.constData());
    QVERIFY2(QString::fromUtf8(on.out).contains(QStringLiteral("每晚备份已开启：每天 22:15")),
             on.out.constData());
    const QString timer =
        config + QStringLiteral("/systemd/user/quenmori-backup.timer.d/quenmori-admin.conf");
    const QString service =
        config + QStringLiteral("/systemd/user/quenmori-backup.service.d/quenmori-admin.conf");
    QVERIFY(readText(timer).contains(QStringLiteral("OnCalendar=*-*-* 22:15")));
    QVERIFY(readText(service).contains(QStringLiteral("\"backup\" \"%1\"").arg(dir.path())));
    QVERIFY(readText(service).contains(QStringLiteral("QUENMORI_HOME=") + home));
    // The reload comes first, so that systemd knows the new drop-ins when it starts the timer.
    QCOMPARE(readText(log),
             QStringLiteral("--user daemon-reload\n--user enable --now quenmori-backup.timer\n"));

    const auto off =
        runCompanion(QStringLiteral(QM_ADMIN_PATH), home, words({"schedule-backup", "off"}), env);
    QVERIFY2(off.status == 0, off.err.constData());
    QVERIFY(!QFile::exists(timer));
    QVERIFY(!QFile::exists(service));
    // The log still begins with the two calls made for "on", so only its end is compared.
    // Switching off reverses the order: the timer is stopped first, and the reload follows.
    QVERIFY(readText(log).endsWith(
        QStringLiteral("--user disable --now quenmori-backup.timer\n--user daemon-reload\n")));
}

void ScheduleBackupTest::companionRefusesABadTime() {
    QTemporaryDir dir;
    const auto run = runCompanion(QStringLiteral(QM_ADMIN_PATH), dir.path(),
                                  words({"schedule-backup", "on", "--at", "9.30"}));
    // A value that cannot be read ends with status 1 and a message showing the expected form; a
    // word that is neither on nor off ends with 2.
    QCOMPARE(run.status, 1);
    QVERIFY(QString::fromUtf8(run.err).contains(QStringLiteral("时间“9.30”不对：请写成 时:分，例如 21:30")));
    QCOMPARE(runCompanion(QStringLiteral(QM_ADMIN_PATH), dir.path(), words({"schedule-backup", "sometimes"}))
                 .status,
             2);
}

QTEST_GUILESS_MAIN(ScheduleBackupTest)
#include "test_schedule_backup.moc"
