// The .xls reader's program on Windows, which the program starts for each
// workbook it reads (xls_reader_process_windows.cpp).
#include "platform/workbook/xls_reader_process.h"

int main() {
    return qm::runXlsReaderProgram();
}
