#include "platform/workbook_formats.h"
#include "platform/workbook_reader.h"

namespace qm {

// FreeXL is only trusted with a file inside a child process of its own,
// capped in memory (see xls_workbook.cpp); that child is not yet built for
// Windows, so an .xls workbook is refused there with the way round it.
std::unique_ptr<Workbook> openXlsWorkbook(const QString &path) {
    Q_UNUSED(path);
    throw WorkbookError(QStringLiteral(
        "此版本在 Windows 上还不能读取 .xls 工作簿：请在电子表格程序中另存为 .xlsx 后再导入。"));
}

} // namespace qm
