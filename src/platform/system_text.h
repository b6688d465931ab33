#pragma once

#include <QString>

namespace qm {

// The Windows system's reason for a failed call (a GetLastError() code), in
// Chinese as a clinic's staff read the Linux ones: the common file errors
// from our own table, others from the system in Chinese where it has that
// language, else in its own, and the number always.
QString systemErrorText(unsigned long code);

} // namespace qm
