#pragma once

#include <QString>

namespace qm {

// The client library of the database server, loaded on first use.
inline constexpr const char *kServerLibraryName = "libpq.so.5";

// Why the library could not be loaded; empty once it is (or will be) there.
// Loads it when not yet loaded.
QString serverLibraryProblem();

} // namespace qm
