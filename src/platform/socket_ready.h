#pragma once

namespace qm {

// Whether a socket (a server connection's, from libpq) can be read from, or
// written to, without waiting: poll() on POSIX, WSAPoll() on Windows.
bool socketReady(long long socket, bool forReading);

} // namespace qm
