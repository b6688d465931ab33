#pragma once

#include <cstddef>

namespace qm {

// Keeps the process's memory, which holds the database key and the rows it
// read, out of core files and out of reach of debuggers of the same account:
// no core file is written (its size limit is 0, also for children) and the
// process is not dumpable. Called first thing by both programs. False when the
// system refused either.
bool forbidCoreDumps();

// Overwrites the bytes of a secret before its memory is given back, in a way
// the compiler does not leave out.
void wipeBytes(void *data, std::size_t size);

} // namespace qm
