/*
 * Exports rows to an .xlsx workbook and tells the user what failed or was left out. exportGrid
 * converts grid columns and passes them to exportDataSet, which checks the request, settles the
 * path, has the base class write the file and reports the outcome. The results of the previous run
 * are cleared first, so a refused, cancelled or failed export leaves a count of zero.
 */
#include "exporting/export_grid.h"

#include "platform/prompter.h"
#include "platform/services.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace qm {

ExportGrid::ExportGrid(ExportServices services, QObject *parent)
    : WorkbookWriter(parent), services_(std::move(services)) {}

void ExportGrid::error(const QString &text) {
    if (services_.prompter)
        services_.prompter->notice(services_.messageParent, QStringLiteral("错误"), text, Icon::Critical);
}

int ExportGrid::exportGrid(ExportRows &rows, const QList<GridExportColumn> &columns) {
    QList<ExportColumn> list;
    // Whole-number division by 7 turns pixels into the width: 150 gives 21, while 5 gives 0, which
    // the numeric width raises to 1.
    for (const GridExportColumn &c : columns)
        list.append({c.caption, QString::number(c.pixels / 7), std::max(1, c.pixels / 7), c.text, c.money});
    return exportDataSet(rows, list);
}

QString ExportGrid::targetPath() {
    if (!fileName.isEmpty())
        return QFileInfo(fileName).absoluteFilePath();
    const QString stamp =
        services_.clock ? services_.clock->now().toString(QStringLiteral("yyyyMMdd-HHmmss")) : QString();
    const QString name = fileStem + u'-' + stamp + u".xlsx";
    // A fresh account may have no documents folder yet.
    if (QDir().mkpath(services_.documentsDir))
        return QDir(services_.documentsDir).absoluteFilePath(name);
    if (!services_.files)
        return QDir(services_.documentsDir).absoluteFilePath(name);
    const QString chosen = services_.files->saveFile(services_.messageParent, QStringLiteral("导出到"),
                                                     QDir::home().absoluteFilePath(name),
                                                     QStringLiteral("Excel 工作簿(*.xlsx)"));
    // An empty answer means the dialog was cancelled; exportDataSet then ends without a message.
    if (chosen.isEmpty())
        return {};
    // The place was chosen: it is written under that very name.
    fileName = chosen;
    return QFileInfo(chosen).absoluteFilePath();
}

int ExportGrid::exportDataSet(ExportRows &rows, const QList<ExportColumn> &columns) {
    written_.clear();
    count_ = 0;
    gone_ = 0;
    if (rows.rowCount() <= 0 || columns.isEmpty())
        return 0;
    if (const QString refused = refusal(int(columns.size())); !refused.isEmpty()) {
        error(refused);
        return 0;
    }
    // targetPath may store the user's choice in fileName. The earlier value is put back after
    // writing, so the choice holds for this export alone.
    const QString chosenBefore = fileName;
    const QString target = targetPath();
    if (target.isEmpty())
        return 0;
    // Tested after targetPath, so a name picked in the dialog replaces an existing file just as a
    // preset one does.
    const WorkbookWritten written =
        write(rows, columns, target, fileName.isEmpty() ? Placement::FreshName : Placement::Replace);
    fileName = chosenBefore;
    gone_ = written.gone;
    if (!written.ok()) {
        error(written.failure);
        return 0;
    }
    count_ = written.rows;
    written_ = written.file;
    // A preset name counts as opened: the launcher is not called and no saved-as line appears.
    // Otherwise a missing or failing launcher makes the notice give the path.
    const bool opened = !chosenBefore.isEmpty() ||
                        (services_.launcher && services_.launcher->openUrl(QUrl::fromLocalFile(written_)));
    tellWhatCameOf(written, opened);
    return count_;
}

void ExportGrid::tellWhatCameOf(const WorkbookWritten &written, bool opened) {
    QStringList closing;
    if (!opened)
        closing << QStringLiteral("导出的工作簿已保存为：") + QDir::toNativeSeparators(written.file);
    if (written.gone > 0)
        closing
            << QStringLiteral("列表中有%1条记录已被删除（可能是在其他电脑上），没有导出。").arg(written.gone);
    if (!written.cutCells.isEmpty()) {
        // A workbook's cell holds no more; say which, a few by name.
        constexpr int kNamed = 10;
        // With 12 cut cells, the first ten are named and the suffix stands for the other two.
        QString which = written.cutCells.mid(0, kNamed).join(QStringLiteral("、"));
        if (written.cutCells.size() > kNamed)
            which += QStringLiteral("等");
        // One arg call fills both %2 places. The names go in last, so a percent sign in them is
        // not taken for a place marker.
        closing << QStringLiteral("有%1处文字超过工作簿单元格能容纳的%2个字符，只导出了前%2个字符：%3。")
                       .arg(written.cutCells.size())
                       .arg(kMaxCellChars)
                       .arg(which);
    }
    // The remarks share one notice, and an export with nothing to tell shows none.
    if (!closing.isEmpty() && services_.prompter)
        services_.prompter->notice(services_.messageParent, QStringLiteral("提示"),
                                   closing.join(QLatin1Char('\n')));
}

} // namespace qm
