// libxlsxwriter, loaded when a workbook is first written. The functions the
// writers call are defined here under the library's own names.
#include "platform/workbook/workbook_libraries.h"

#include <xlsxwriter.h>

namespace qm {

// Gives the program one shared handle to the spreadsheet library and a table of forwarding
// functions that go through it. Each table entry pairs a library function's signature with the
// arguments to hand on, and QM_PASS_ON or QM_PASS_ON_VOID turns it into a definition. Entries with
// a result also name a fallback value, while the format setters return nothing and so have none.
LibraryOnDemand &xlsxWriterLibrary() {
    // A function-local static is built on the first call, and C++ makes that safe when several
    // threads arrive together. The name carries the ABI number 4, so it has to stay in step with
    // the xlsxwriter.h that the signatures below are taken from.
    static LibraryOnDemand library("libxlsxwriter.so.4");
    return library;
}

} // namespace qm

// params and args come in their own parentheses so that their commas do not split the macro's
// arguments: (filename, options) counts as one. The macro is used outside namespace qm, hence the
// qualified name.
#define QM_XLSX(result, name, fallback, params, args)                                                        \
    QM_PASS_ON(qm::xlsxWriterLibrary(), result, name, fallback, params, args)
#define QM_XLSX_FORMAT(name, params, args) QM_PASS_ON_VOID(qm::xlsxWriterLibrary(), name, params, args)

// Signatures must match xlsxwriter.h, and args must repeat the parameter names in order. The
// fallbacks are null for pointers and an error code for lxw_error, never LXW_NO_ERROR, so a
// fallback cannot pass for success.
QM_XLSX(lxw_workbook *, workbook_new, nullptr, (const char *filename), (filename))
QM_XLSX(lxw_workbook *, workbook_new_opt, nullptr, (const char *filename, lxw_workbook_options *options),
        (filename, options))
QM_XLSX(lxw_worksheet *, workbook_add_worksheet, nullptr, (lxw_workbook * workbook, const char *sheetname),
        (workbook, sheetname))
QM_XLSX(lxw_format *, workbook_add_format, nullptr, (lxw_workbook * workbook), (workbook))
QM_XLSX(lxw_error, workbook_close, LXW_ERROR_MEMORY_MALLOC_FAILED, (lxw_workbook * workbook), (workbook))
QM_XLSX(lxw_error, worksheet_write_string, LXW_ERROR_NULL_PARAMETER_IGNORED,
        (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, const char *string, lxw_format *format),
        (worksheet, row, col, string, format))
QM_XLSX(lxw_error, worksheet_write_number, LXW_ERROR_NULL_PARAMETER_IGNORED,
        (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, double number, lxw_format *format),
        (worksheet, row, col, number, format))
QM_XLSX(lxw_error, worksheet_write_blank, LXW_ERROR_NULL_PARAMETER_IGNORED,
        (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, lxw_format *format),
        (worksheet, row, col, format))
QM_XLSX(lxw_error, worksheet_set_column, LXW_ERROR_NULL_PARAMETER_IGNORED,
        (lxw_worksheet * worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
         lxw_format *format),
        (worksheet, first_col, last_col, width, format))
QM_XLSX(lxw_error, worksheet_merge_range, LXW_ERROR_NULL_PARAMETER_IGNORED,
        (lxw_worksheet * worksheet, lxw_row_t first_row, lxw_col_t first_col, lxw_row_t last_row,
         lxw_col_t last_col, const char *string, lxw_format *format),
        (worksheet, first_row, first_col, last_row, last_col, string, format))
QM_XLSX_FORMAT(format_set_font_name, (lxw_format * format, const char *font_name), (format, font_name))
QM_XLSX_FORMAT(format_set_font_size, (lxw_format * format, double size), (format, size))
QM_XLSX_FORMAT(format_set_font_color, (lxw_format * format, lxw_color_t color), (format, color))
QM_XLSX_FORMAT(format_set_bold, (lxw_format * format), (format))
QM_XLSX_FORMAT(format_set_italic, (lxw_format * format), (format))
QM_XLSX_FORMAT(format_set_underline, (lxw_format * format, uint8_t style), (format, style))
QM_XLSX_FORMAT(format_set_font_strikeout, (lxw_format * format), (format))
QM_XLSX_FORMAT(format_set_num_format, (lxw_format * format, const char *num_format), (format, num_format))
QM_XLSX_FORMAT(format_set_align, (lxw_format * format, uint8_t alignment), (format, alignment))
QM_XLSX_FORMAT(format_set_border, (lxw_format * format, uint8_t style), (format, style))
