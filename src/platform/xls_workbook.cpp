#include "platform/workbook_formats.h"

#include <QFile>

#include <freexl.h>

namespace qm {

namespace {

class XlsWorkbook : public Workbook {
  public:
    explicit XlsWorkbook(const void *handle) : handle_(handle) {
        unsigned int count = 0;
        freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count);
        for (unsigned int i = 0; i < count && i < 0xffff; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK ||
                !name)
                name = "";
            names_ << QString::fromUtf8(name);
        }
    }
    ~XlsWorkbook() override { freexl_close(handle_); }

    QStringList sheetNames() const override { return names_; }

    qint64 rowCount(int sheet) override {
        unsigned int rows = 0;
        unsigned short columns = 0;
        select(sheet, rows, columns);
        return rows;
    }

    void readRows(int sheet, const RowVisitor &visit) override {
        unsigned int rows = 0;
        unsigned short columns = 0;
        select(sheet, rows, columns);
        QStringList cells;
        for (unsigned int r = 0; r < rows; ++r) {
            cells.clear();
            int lastFilled = -1;
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle_, r, c, &value) != FREEXL_OK)
                    throw WorkbookError(
                        QStringLiteral("工作簿已损坏：第 %1 行的单元格无法读取。").arg(r + 1));
                cells << cellText(value);
                if (!cells.back().isEmpty())
                    lastFilled = c;
            }
            if (lastFilled < 0)
                continue;
            while (cells.size() > lastFilled + 1)
                cells.removeLast();
            if (!visit(r + 1, cells))
                return;
        }
    }

  private:
    void select(int sheet, unsigned int &rows, unsigned short &columns) {
        if (sheet < 0 || sheet >= names_.size() ||
            freexl_select_active_worksheet(handle_, static_cast<unsigned short>(sheet)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK)
            throw WorkbookError(QStringLiteral("工作簿已损坏：工作表无法读取。"));
    }

    static QString cellText(const FreeXL_CellValue &value) {
        switch (value.type) {
        case FREEXL_CELL_INT:
            return QString::number(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return shortestDecimal(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
        default:
            return QString();
        }
    }

    const void *handle_;
    QStringList names_;
};

QString openFailure(int rc) {
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件无法打开（不存在，或被其他程序占用）。");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("工作簿过大，内存不足以读取。");
    default:
        return QStringLiteral("工作簿已损坏，或不是电子表格程序的 .xls 工作簿。");
    }
}

} // namespace

std::unique_ptr<Workbook> openXlsWorkbook(const QString &path) {
    const void *handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    if (rc != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        throw WorkbookError(openFailure(rc));
    }
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(handle);
        throw WorkbookError(
            QStringLiteral("工作簿设有打开密码（已加密），请在电子表格程序中取消密码后再导入。"));
    }
    return std::make_unique<XlsWorkbook>(handle);
}

} // namespace qm
