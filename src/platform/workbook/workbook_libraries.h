#pragma once

#include "platform/library_on_demand.h"

#include <QString>

namespace qm {

// The libraries behind workbooks, loaded the first time a workbook is read
// or written instead of at every start (see library_on_demand.h): FreeXL for
// .xls, minizip for reading .xlsx, libxlsxwriter for writing it.
LibraryOnDemand &freexlLibrary();
LibraryOnDemand &minizipLibrary();
LibraryOnDemand &xlsxWriterLibrary();

// Throws WorkbookError when a reader's library cannot be loaded.
void requireReaderLibrary(LibraryOnDemand &library, const char *package);

} // namespace qm
