/*
 * Turns a backup schedule into the texts and command lines that the Windows Task Scheduler or
 * systemd needs, without running a command or writing a file itself. Both forms share one argument
 * list for the companion program and differ in how they quote it. The task XML or the drop-in
 * texts must be on disk before the matching "on" steps run, since those steps make the scheduler
 * read them. The "off" and "status" steps find the job again by its fixed task or unit name.
 */
#include "maintenance/backup_schedule.h"

#include <QDir>
#include <QRegularExpression>

namespace qm {

namespace {

// Turns <, >, & and double quotes into entities, which XML also knows; the && of the command line
// below would otherwise make the task file malformed.
QString xmlEscaped(const QString &text) {
    return text.toHtmlEscaped();
}

// Built the same on either system, so not QDir::toNativeSeparators().
QString windowsPath(QString path) {
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// One argument as Windows programs split their command line: quoted when it
// holds a blank or a quote, inner quotes doubled by a backslash.
QString windowsArgument(const QString &arg) {
    // An empty argument has to be quoted too, or it would vanish from the command line.
    if (!arg.isEmpty() && !arg.contains(QRegularExpression(QStringLiteral("[\\s\"]"))))
        return arg;
    QString quoted = QStringLiteral("\"");
    // Backslashes are held back until the next character is known, because Windows programs treat
    // them as escapes only in front of a quote.
    int slashes = 0;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++slashes;
            continue;
        }
        // Before an inner quote the held backslashes are doubled and one more is added for the
        // quote itself: a"b becomes "a\"b", and a\"b becomes "a\\\"b".
        if (c == QLatin1Char('"'))
            quoted += QString(slashes * 2 + 1, QLatin1Char('\\'));
        else
            quoted += QString(slashes, QLatin1Char('\\'));
        slashes = 0;
        quoted += c;
    }
    quoted += QString(slashes * 2, QLatin1Char('\\'));
    return quoted + QLatin1Char('"');
}

// systemd splits ExecStart= at blanks and reads quotes, backslashes and "%".
QString systemdArgument(const QString &arg) {
    QString escaped = arg;
    // Backslashes go first; done after the quotes, this would double the backslash just put before
    // each quote.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
    // In ExecStart= a dollar sign starts a variable, and a doubled one stands for the plain
    // character.
    escaped.replace(QLatin1Char('$'), QLatin1String("$$"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The target folder is passed only when one is set; without it the command is just "backup" and
// the companion picks the folder.
QStringList backupArguments(const BackupSchedule &schedule) {
    QStringList args{QStringLiteral("backup")};
    if (!schedule.targetFolder.isEmpty())
        args << schedule.targetFolder;
    return args;
}

} // namespace

std::optional<QTime> parseScheduleTime(const QString &text) {
    // The hour may have one digit but the minute needs two: 7:05 and 07:05 pass, while 7:5, 24:00
    // and 21:60 give nullopt. Blanks around the text are trimmed first.
    static const QRegularExpression form(QStringLiteral("^([01]?\\d|2[0-3]):([0-5]\\d)$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return QTime(m.captured(1).toInt(), m.captured(2).toInt());
}

// Creating, deleting and querying all use this name, so changing it would leave a task registered
// under the old name out of reach.
QString backupTaskName() {
    return QStringLiteral("Quenmori 每晚备份");
}

QString backupTaskXml(const BackupSchedule &schedule, const QString &userId) {
    // Without QUENMORI_HOME the task finds the folder as the desk does; with
    // it the task needs the same setting, which a task can only pass through
    // the command interpreter.
    QString command = windowsPath(schedule.companionPath);
    QStringList args;
    for (const QString &a : backupArguments(schedule))
        args << windowsArgument(windowsPath(a));
    if (!schedule.programFolder.isEmpty()) {
        // The program must join the arguments before command is overwritten with cmd.exe below. It
        // is quoted here because it now stands inside a command line, not in the Command element.
        args.prepend(windowsArgument(command));
        const QString line = QStringLiteral("set \"QUENMORI_HOME=%1\"&& %2")
                                 .arg(windowsPath(schedule.programFolder), args.join(QLatin1Char(' ')));
        command = QStringLiteral("cmd.exe");
        // With /c, cmd.exe strips the outermost pair of quotes and keeps the inner ones, so the
        // set command and the program path stay quoted. /d skips AutoRun commands from the
        // registry.
        args = QStringList{QStringLiteral("/d /c \"%1\"").arg(line)};
    }
    // The date only has to lie in the past; the daily trigger repeats from it at this time of day.
    // A time of 7:05 gives 2020-01-01T07:05:00, with the leading zero the format requires.
    const QString start =
        QStringLiteral("2020-01-01T%1:00").arg(schedule.at.toString(QStringLiteral("HH:mm")));
    // The four values go in with a single arg() call, which fills all places at once, so a %1 or
    // %2 inside a path or user name is left as it is. IgnoreNew drops a start while an earlier run
    // is still going, and PT2H ends a run after two hours.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
               "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
               "  <RegistrationInfo>\n"
               "    <Description>Quenmori：每天写一份检查过的数据库备份</Description>\n"
               "  </RegistrationInfo>\n"
               "  <Triggers>\n"
               "    <CalendarTrigger>\n"
               "      <StartBoundary>%1</StartBoundary>\n"
               "      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>\n"
               "    </CalendarTrigger>\n"
               "  </Triggers>\n"
               "  <Principals>\n"
               "    <Principal id=\"Author\">\n"
               "      <UserId>%2</UserId>\n"
               "      <LogonType>InteractiveToken</LogonType>\n"
               "      <RunLevel>LeastPrivilege</RunLevel>\n"
               "    </Principal>\n"
               "  </Principals>\n"
               "  <Settings>\n"
               "    <StartWhenAvailable>true</StartWhenAvailable>\n"
               "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
               "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
               "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
               "    <ExecutionTimeLimit>PT2H</ExecutionTimeLimit>\n"
               "    <Priority>7</Priority>\n"
               "  </Settings>\n"
               "  <Actions Context=\"Author\">\n"
               "    <Exec>\n"
               "      <Command>%3</Command>\n"
               "      <Arguments>%4</Arguments>\n"
               "    </Exec>\n"
               "  </Actions>\n"
               "</Task>\n")
        .arg(start, xmlEscaped(userId), xmlEscaped(command), xmlEscaped(args.join(QLatin1Char(' '))));
}

QList<ScheduleStep> windowsScheduleOn(const QString &taskXmlPath) {
    // /F replaces a task of the same name without asking, so a changed time can be registered over
    // the old one.
    return {{QStringLiteral("schtasks"),
             {QStringLiteral("/Create"), QStringLiteral("/TN"), backupTaskName(), QStringLiteral("/XML"),
              windowsPath(taskXmlPath), QStringLiteral("/F")}}};
}

QList<ScheduleStep> windowsScheduleOff() {
    // Here /F suppresses the confirmation question, which would otherwise wait for an answer.
    return {{QStringLiteral("schtasks"),
             {QStringLiteral("/Delete"), QStringLiteral("/TN"), backupTaskName(), QStringLiteral("/F")}}};
}

QList<ScheduleStep> windowsScheduleStatus() {
    return {{QStringLiteral("schtasks"),
             {QStringLiteral("/Query"), QStringLiteral("/TN"), backupTaskName(), QStringLiteral("/V"),
              QStringLiteral("/FO"), QStringLiteral("LIST")}}};
}

QString timerDropIn(const BackupSchedule &schedule) {
    // An empty OnCalendar= drops the package's own time before ours is set.
    return QStringLiteral(
               "# Written by quenmori-admin schedule-backup.\n[Timer]\nOnCalendar=\nOnCalendar=*-*-* %1\n")
        .arg(schedule.at.toString(QStringLiteral("HH:mm")));
}

QString serviceDropIn(const BackupSchedule &schedule) {
    QStringList exec{systemdArgument(schedule.companionPath)};
    for (const QString &a : backupArguments(schedule))
        exec << systemdArgument(a);
    QString text = QStringLiteral("# Written by quenmori-admin schedule-backup.\n[Service]\n");
    // The whole assignment is quoted, name included, so a folder such as /srv/my data stays one
    // value instead of being split at the blank.
    if (!schedule.programFolder.isEmpty())
        text += QStringLiteral("Environment=%1\n")
                    .arg(systemdArgument(QStringLiteral("QUENMORI_HOME=") + schedule.programFolder));
    // The empty ExecStart= clears the command of the packaged unit; without it the new line would
    // be added as a second command.
    return text + QStringLiteral("ExecStart=\nExecStart=%1\n").arg(exec.join(QLatin1Char(' ')));
}

QList<ScheduleStep> linuxScheduleOn() {
    const QString systemctl = QStringLiteral("systemctl");
    // The reload comes first so that systemd knows the new drop-ins when it enables the timer;
    // --now also starts it at once instead of at the next login.
    return {{systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")}},
            {systemctl,
             {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"),
              QStringLiteral("quenmori-backup.timer")}}};
}

QList<ScheduleStep> linuxScheduleOff() {
    const QString systemctl = QStringLiteral("systemctl");
    // --now stops the running timer as well as disabling it; the reload then makes systemd read
    // the unit files afresh.
    return {{systemctl,
             {QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"),
              QStringLiteral("quenmori-backup.timer")}},
            {systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")}}};
}

QList<ScheduleStep> linuxScheduleStatus() {
    // The timer list shows the next and last start, and the journal the last 20 lines the service
    // logged; --no-pager keeps journalctl from waiting for a key.
    return {
        {QStringLiteral("systemctl"),
         {QStringLiteral("--user"), QStringLiteral("list-timers"), QStringLiteral("quenmori-backup.timer")}},
        {QStringLiteral("journalctl"),
         {QStringLiteral("--user"), QStringLiteral("-u"), QStringLiteral("quenmori-backup"),
          QStringLiteral("-n"), QStringLiteral("20"), QStringLiteral("--no-pager")}}};
}

} // namespace qm
