#pragma once

#include "platform/program_title.h"
#include "platform/workbook/workbook_writer.h"

#include <QString>

class QWidget;

namespace qm {

class Clock;
class FileChooser;
class Launcher;
class Prompter;

// What the export needs from outside: the message boxes, the program that
// opens the workbook for the user, the clock for a fresh file name, the
// folder such files go to (made when missing) and the save dialog that asks
// for a place when that folder cannot be made.
struct ExportServices {
    Prompter *prompter = nullptr;
    Launcher *launcher = nullptr;
    const Clock *clock = nullptr;
    QString documentsDir;
    QWidget *messageParent = nullptr;
    FileChooser *files = nullptr;
};

// An export as the user asks for it: where the workbook goes (a name given,
// else a fresh file in the documents folder, else the place the user
// chooses), the workbook written, then opened in the spreadsheet program,
// and what the user is told about it. The writing itself is the writer's.
class ExportGrid : public WorkbookWriter {
    Q_OBJECT
  public:
    explicit ExportGrid(ExportServices services, QObject *parent = nullptr);

    // When set, the workbook is saved under this name and not opened; when
    // empty, it goes to a new file in the documents folder and is opened.
    QString fileName;
    // What a new file in the documents folder is named after: says what the
    // workbook holds, followed by the time.
    QString fileStem = programTitle() + QStringLiteral("导出记录");

    // Widths in pixels become characters by dividing by 7. Returns the rows written.
    int exportGrid(ExportRows &rows, const QList<GridExportColumn> &columns);
    int exportDataSet(ExportRows &rows, const QList<ExportColumn> &columns);

    int count() const { return count_; }
    // Listed rows the latest export left out because they were gone.
    qint64 goneCount() const { return gone_; }
    // The file written by the latest export; empty when none was.
    const QString &writtenFile() const { return written_; }

  private:
    void error(const QString &text);
    // The file to write; empty when the user cancelled the question for a place.
    QString targetPath();
    // The notice after a written export: where it is when it was not opened,
    // the rows left out, the texts cut.
    void tellWhatCameOf(const WorkbookWritten &written, bool opened);

    ExportServices services_;
    int count_ = 0;
    qint64 gone_ = 0;
    QString written_;
};

} // namespace qm
