/*
 * Writes the blank workbooks for importing drugs and prescriptions, with the columns taken from
 * importFields(). Each is built under a partial name and takes its real name only after closing
 * without error; the first failure ends the run.
 */
#include "maintenance/import_templates.h"

#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

namespace qm {

QString importTemplateName(ImportMode mode) {
    return mode == ImportMode::Drugs ? QStringLiteral("药品导入模板.xlsx")
                                     : QStringLiteral("处方导入模板.xlsx");
}

namespace {

bool writeTemplate(const QString &path, ImportMode mode) {
    const QString partial = path + QStringLiteral(".part");
    lxw_workbook *book = workbook_new(QFile::encodeName(partial).constData());
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    // Text cells, so codes, telephone numbers and dates keep what is typed.
    lxw_format *text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    const QList<ImportField> &fields = importFields(mode);
    for (int i = 0; i < fields.size(); ++i) {
        const lxw_col_t column = static_cast<lxw_col_t>(i);
        // The text format is set on the whole column, so it holds for the empty cells below the
        // heading; the heading's own bold format overrides it.
        worksheet_set_column(sheet, column, column, fields[i].heading == QLatin1String("处方") ? 40 : 14,
                             text);
        worksheet_write_string(sheet, 0, column, fields[i].heading.toUtf8().constData(), bold);
    }
    // libxlsxwriter writes the file on closing, so a full disk shows here; the workbook is freed
    // even on an error.
    if (workbook_close(book) != LXW_NO_ERROR) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename() does not overwrite, so the former template has to go first.
    QFile::remove(path);
    return QFile::rename(partial, path);
}

} // namespace

QString writeImportTemplates(const QString &dir) {
    if (!QDir().mkpath(dir))
        return QStringLiteral("无法创建文件夹：") + dir;
    for (ImportMode mode : {ImportMode::Drugs, ImportMode::Prescriptions}) {
        const QString path = QDir(dir).filePath(importTemplateName(mode));
        if (!writeTemplate(path, mode))
            return QStringLiteral("无法写入模板文件：") + path;
    }
    return QString();
}

} // namespace qm
