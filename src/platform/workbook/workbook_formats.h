#pragma once

// The two file formats behind Workbook; only workbook_reader.cpp opens them.

#include "platform/workbook/workbook_reader.h"

namespace qm {

std::unique_ptr<Workbook> openXlsWorkbook(const QString &path);
std::unique_ptr<Workbook> openXlsxWorkbook(const QString &path);

} // namespace qm
