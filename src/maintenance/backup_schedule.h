#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace qm {

// The evening backup, registered with the system's own scheduler: the Task
// Scheduler on Windows, the package's systemd user timer on Linux. Both
// forms are plain text built here, so each is tested on either system; the
// companion runs the steps of the system it is on.
struct BackupSchedule {
    QTime at{21, 30};
    QString targetFolder;  // empty: the program folder's databackup/
    QString companionPath; // quenmori-admin itself, as the task must start it
    QString programFolder; // set when the folder comes from QUENMORI_HOME
};

// "21:30" and "7:05" are times; anything else is not.
std::optional<QTime> parseScheduleTime(const QString &text);

// A program and its arguments, run in order; a failure stops the rest.
struct ScheduleStep {
    QString program;
    QStringList arguments;
};

// The task's name in the Task Scheduler's library.
QString backupTaskName();
// The task as the Task Scheduler reads it (/XML): daily at the time, as the
// user who registers it while logged on, started as soon as possible after a
// missed start (a computer off at 21:30 makes the backup at its next start).
QString backupTaskXml(const BackupSchedule &schedule, const QString &userId);
QList<ScheduleStep> windowsScheduleOn(const QString &taskXmlPath);
QList<ScheduleStep> windowsScheduleOff();
QList<ScheduleStep> windowsScheduleStatus();

// The drop-in files laid over the package's quenmori-backup units.
QString timerDropIn(const BackupSchedule &schedule);
QString serviceDropIn(const BackupSchedule &schedule);
QList<ScheduleStep> linuxScheduleOn();
QList<ScheduleStep> linuxScheduleOff();
QList<ScheduleStep> linuxScheduleStatus();

} // namespace qm
