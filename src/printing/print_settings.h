#pragma once

#include "report/print_calibration.h"

#include <QString>

namespace qm {

class ProgramFolder;

// This computer's printing, kept in its own quenmori.ini (section [printing])
// because each computer has its own printer: the calibration of every print,
// and whether printed slips are kept as PDF copies.
struct PrintSettings {
    PrintCalibration calibration;
    bool keepArchive = true;

    bool operator==(const PrintSettings &) const = default;
};

// Anything unset, or not a value the print settings accept, reads as its
// default: a hand-edited typo never shifts the print.
PrintSettings readPrintSettings(const ProgramFolder &folder);
// Keeps the file's other lines; atomic. False with a reason on failure.
bool writePrintSettings(const ProgramFolder &folder, const PrintSettings &settings, QString *error);

} // namespace qm
