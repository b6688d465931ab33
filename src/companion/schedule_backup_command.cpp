// quenmori-admin schedule-backup on|off|status: the evening backup, registered
// with the system's own scheduler.
#include "companion/admin_commands.h"

#include "maintenance/backup_schedule.h"
#include "platform/atomic_file.h"
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>

namespace qm {

namespace {

// Registers the nightly backup with the system's scheduler, removes it again or shows its state.
// On Windows the schedule is handed over as an XML task file; on Linux it is written as drop-in
// files beside the package's systemd units. In both cases the scheduler's own programs are then
// run through runSteps, which stops at the first failure. The handler collects time, folder and
// program path in a BackupSchedule, and scheduleOn passes it to the platform's branch.
bool onWindows() {
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

// Returns 1 so that a command can end with it directly; helpers that answer with a bool ignore the
// value.
int fail(const QString &what) {
    std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(what));
    return 1;
}

// Runs the steps in order, their output passed through; false at the first
// that cannot start or fails.
bool runSteps(const QList<ScheduleStep> &steps) {
    for (const ScheduleStep &step : steps) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(step.program, step.arguments);
        if (!process.waitForStarted()) {
            fail(QStringLiteral("无法运行 %1：%2").arg(step.program, process.errorString()));
            return false;
        }
        // -1 means no time limit, in place of QProcess's usual 30 seconds.
        process.waitForFinished(-1);
        // The exit status is looked at first because the exit code means nothing after a crash.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            fail(QStringLiteral("%1 %2 没有成功（退出码 %3）")
                     .arg(step.program, step.arguments.join(QLatin1Char(' ')))
                     .arg(process.exitCode()));
            return false;
        }
    }
    return true;
}

QString systemdUserDir() {
    // An empty variable is treated like an unset one, so the folder falls back to .config in the
    // home folder.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return (config.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : config) +
           QStringLiteral("/systemd/user");
}

QString dropInPath(const char *unit) {
    // systemd reads settings added to a unit from the folder named after it with .d, here for
    // example quenmori-backup.timer.d/quenmori-admin.conf.
    return systemdUserDir() + QStringLiteral("/%1.d/quenmori-admin.conf").arg(QLatin1String(unit));
}

bool writeDropIn(const char *unit, const QString &text) {
    const QString path = dropInPath(unit);
    // mkpath also succeeds when the folder is already there, so switching the schedule on a second
    // time works.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        fail(QStringLiteral("无法创建文件夹：") + QFileInfo(path).path());
        return false;
    }
    QString error;
    if (!replaceFileAtomically(path, text.toUtf8(), &error)) {
        fail(error);
        return false;
    }
    return true;
}

int scheduleOn(const BackupSchedule &schedule) {
    if (onWindows()) {
        // The folder and the XML in it are deleted when dir goes out of scope, which is after
        // runSteps has handed the file to the scheduler.
        QTemporaryDir dir;
        const QString xmlPath = dir.filePath(QStringLiteral("quenmori-backup.xml"));
        QFile xml(xmlPath);
        // The Task Scheduler reads the UTF-16 its own exports are written in.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        const QString user =
            qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME");
        // The conditions run from left to right and stop at the first failure, so nothing is
        // written without an open file. The flush brings out write errors while they can still be
        // reported.
        if (!dir.isValid() || !xml.open(QIODevice::WriteOnly) ||
            xml.write(utf16(backupTaskXml(schedule, user))) < 0 || !xml.flush())
            return fail(QStringLiteral("无法写入计划任务的临时文件：") + xml.errorString());
        // Closed before another program is asked to read the file.
        xml.close();
        if (!runSteps(windowsScheduleOn(xmlPath)))
            return 1;
    } else {
        // Both drop-ins must be in place before the steps run, so that the scheduler is switched
        // on with the new time and folder.
        if (!writeDropIn("quenmori-backup.timer", timerDropIn(schedule)) ||
            !writeDropIn("quenmori-backup.service", serviceDropIn(schedule)) || !runSteps(linuxScheduleOn()))
            return 1;
    }
    std::printf("每晚备份已开启：每天 %s 备份到 %s%s\n",
                qPrintable(schedule.at.toString(QStringLiteral("HH:mm"))),
                qPrintable(QDir::toNativeSeparators(schedule.targetFolder.isEmpty()
                                                        ? ProgramFolder::fromEnvironment().backupDir()
                                                        : schedule.targetFolder)),
                "（电脑在那时关着的话，下次开机后补做）");
    return 0;
}

int scheduleOff() {
    if (onWindows()) {
        if (!runSteps(windowsScheduleOff()))
            return 1;
    } else {
        // The timer is switched off before its drop-ins are removed. If that fails, the files stay
        // and the command can be repeated.
        if (!runSteps(linuxScheduleOff()))
            return 1;
        for (const char *unit : {"quenmori-backup.timer", "quenmori-backup.service"}) {
            QFile::remove(dropInPath(unit));
            // rmdir removes a folder only when it is empty, so other drop-ins the user has put
            // there survive.
            QDir().rmdir(QFileInfo(dropInPath(unit)).path());
        }
    }
    std::puts("每晚备份已关闭。已有的备份文件保留不动。");
    return 0;
}

int runScheduleBackupCommand(const CommandCall &call) {
    const QString &action = call.word();
    BackupSchedule schedule;
    // Without --at the schedule keeps the time BackupSchedule starts with. A time that cannot be
    // read ends the command before the scheduler is touched.
    if (call.isSet("at")) {
        const QString text = call.value("at");
        const std::optional<QTime> at = parseScheduleTime(text);
        if (!at)
            return fail(QStringLiteral("时间“%1”不对：请写成 时:分，例如 21:30").arg(text));
        schedule.at = *at;
    }
    if (call.isSet("to"))
        schedule.targetFolder = QDir(call.value("to")).absolutePath();
    // applicationFilePath below needs an application object, and that object refers to appArgc for
    // as long as it lives.
    int appArgc = 1;
    char *appArgv[] = {call.name(), nullptr};
    QCoreApplication app(appArgc, appArgv);
    if (action == QLatin1String("on")) {
        // The stick or network folder may be missing today; it is checked
        // at each backup, which then says so, but a typing slip shows now.
        if (!schedule.targetFolder.isEmpty() && !QFileInfo(schedule.targetFolder).isDir())
            std::fprintf(
                stderr, "quenmori-admin: 注意：文件夹 %s 现在不存在；每次备份时它必须在（例如U盘已插好）。\n",
                qPrintable(QDir::toNativeSeparators(schedule.targetFolder)));
        // The full path of the running program goes into the schedule, since the scheduler does
        // not start it from this folder.
        schedule.companionPath = QCoreApplication::applicationFilePath();
        // A scheduled run does not inherit this shell's environment, so the program folder set
        // here is recorded with the schedule. It is empty when the variable is not set.
        schedule.programFolder = qEnvironmentVariable("QUENMORI_HOME");
        return scheduleOn(schedule);
    }
    if (action == QLatin1String("off"))
        return scheduleOff();
    // The usage forms allow three words, so what is left here is status.
    return runSteps(onWindows() ? windowsScheduleStatus() : linuxScheduleStatus()) ? 0 : 1;
}

} // namespace

// --at and --to belong to the form with "on"; the other two words stand alone.
const AdminCommand &scheduleBackupCommand() {
    static const AdminCommand command{
        "schedule-backup",
        {
            {{word("on"), option("at", "HH:MM"), option("to", "DIR")}},
            {{word("off")}},
            {{word("status")}},
        },
        "  每晚备份：on 在系统的计划任务里登记每天 HH:MM（默认 21:30）运行\n"
        "  quenmori-admin backup [DIR]，电脑在那时关着的话下次开机后补做；Windows 上是\n"
        "  任务计划程序里的“Quenmori 每晚备份”，Linux 上是软件包的 quenmori-backup.timer。\n"
        "  off 取消登记（备份文件保留）；status 显示下次运行的时间和上次的结果。\n",
        runScheduleBackupCommand};
    return command;
}

} // namespace qm
