// FreeXL and minizip, loaded when a workbook is first read. The functions the
// readers call are defined here under the libraries' own names.
#include "platform/workbook/workbook_libraries.h"
#include "platform/workbook/workbook_reader.h"

#include <freexl.h>
#include <minizip/unzip.h>

namespace qm {

// The one instance behind the freexl_ functions defined below, made on the first call. The names
// listed are exactly the six passed on at the end; a function added there needs its name added
// here too, or it would not be among those looked up before the fork.
LibraryOnDemand &freexlLibrary() {
    // .xls is read in a child process forked from the program: every function
    // it calls is looked up before the fork, in the parent.
    static LibraryOnDemand library("libfreexl.so.1",
                                   {"freexl_open", "freexl_get_info", "freexl_get_worksheet_name",
                                    "freexl_select_active_worksheet", "freexl_worksheet_dimensions",
                                    "freexl_get_cell_value"});
    return library;
}

// Likewise a single instance made on first use, shared by the unz functions below.
LibraryOnDemand &minizipLibrary() {
    static LibraryOnDemand library("libminizip.so.1");
    return library;
}

// Turns a library that cannot be used into an error the user can read, naming the package to
// install. It belongs before the first call into the library, since the functions below can only
// answer with their own error codes or a null handle.
void requireReaderLibrary(LibraryOnDemand &library, const char *package) {
    if (!library.problem().isEmpty())
        throw WorkbookError(QStringLiteral("无法读取工作簿：") + library.missingText(package));
}

} // namespace qm

// Each entry names the library, the return type, the function, a failure value of that return
// type, the parameter list, and the same parameters again as arguments. The last two must agree in
// order, and the signature must match the one in the library's header. The entries stand outside
// namespace qm because freexl.h and unzip.h declare these functions at global scope.
QM_PASS_ON(qm::freexlLibrary(), int, freexl_open, FREEXL_FILE_NOT_FOUND,
           (const char *path, const void **xls_handle), (path, xls_handle))
QM_PASS_ON(qm::freexlLibrary(), int, freexl_get_info, FREEXL_NULL_HANDLE,
           (const void *xls_handle, unsigned short what, unsigned int *info), (xls_handle, what, info))
QM_PASS_ON(qm::freexlLibrary(), int, freexl_get_worksheet_name, FREEXL_NULL_HANDLE,
           (const void *xls_handle, unsigned short sheet_index, const char **string),
           (xls_handle, sheet_index, string))
QM_PASS_ON(qm::freexlLibrary(), int, freexl_select_active_worksheet, FREEXL_NULL_HANDLE,
           (const void *xls_handle, unsigned short sheet_index), (xls_handle, sheet_index))
QM_PASS_ON(qm::freexlLibrary(), int, freexl_worksheet_dimensions, FREEXL_NULL_HANDLE,
           (const void *xls_handle, unsigned int *rows, unsigned short *columns), (xls_handle, rows, columns))
QM_PASS_ON(qm::freexlLibrary(), int, freexl_get_cell_value, FREEXL_NULL_HANDLE,
           (const void *xls_handle, unsigned int row, unsigned short column, FreeXL_CellValue *value),
           (xls_handle, row, column, value))

QM_PASS_ON(qm::minizipLibrary(), unzFile, unzOpen64, nullptr, (const void *path), (path))
QM_PASS_ON(qm::minizipLibrary(), int, unzClose, UNZ_PARAMERROR, (unzFile file), (file))
QM_PASS_ON(qm::minizipLibrary(), int, unzLocateFile, UNZ_PARAMERROR,
           (unzFile file, const char *szFileName, int iCaseSensitivity), (file, szFileName, iCaseSensitivity))
QM_PASS_ON(qm::minizipLibrary(), int, unzGetCurrentFileInfo64, UNZ_PARAMERROR,
           (unzFile file, unz_file_info64 *pfile_info, char *szFileName, uLong fileNameBufferSize,
            void *extraField, uLong extraFieldBufferSize, char *szComment, uLong commentBufferSize),
           (file, pfile_info, szFileName, fileNameBufferSize, extraField, extraFieldBufferSize, szComment,
            commentBufferSize))
QM_PASS_ON(qm::minizipLibrary(), int, unzOpenCurrentFile, UNZ_PARAMERROR, (unzFile file), (file))
QM_PASS_ON(qm::minizipLibrary(), int, unzCloseCurrentFile, UNZ_PARAMERROR, (unzFile file), (file))
QM_PASS_ON(qm::minizipLibrary(), int, unzReadCurrentFile, UNZ_PARAMERROR,
           (unzFile file, voidp buf, unsigned len), (file, buf, len))
