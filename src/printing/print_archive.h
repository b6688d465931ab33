#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class QPageLayout;

namespace qm {

class Report;

// The PDF copies of printed slips: <folder>/YYYY-MM/<date>-<time>-<number or
// 未保存>-<name>.pdf, each for the clinic's account alone and written whole
// or not at all. A slip printed twice in one second is kept twice.
class PrintArchive {
  public:
    explicit PrintArchive(QString dir) : dir_(std::move(dir)) {}

    // number: the record's 序号, empty for a slip not saved yet.
    static QString fileNameFor(const QDateTime &printed, const QString &number, const QString &name);

    // Writes what the printer got: its page layout, the report's calibration.
    // Gives the file's path, or an empty one with a reason in *error.
    QString keep(const Report &report, const QPageLayout &layout, const QDateTime &printed,
                 const QString &number, const QString &name, QString *error) const;

    // The copies kept of one stored record, newest first.
    QStringList copiesOf(const QString &number, const QString &name) const;

    // Copies the archive into another folder (a backup's), month by month:
    // what is there already is left, a copy is written whole or not at all.
    // Gives how many were copied, or -1 with a reason.
    int copyInto(const QString &target, QString *error) const;

  private:
    QString dir_;
};

// "打印存档" shown once in the status bar when a copy could not be kept.
QString archiveFailedText(const QString &reason);

} // namespace qm
