#pragma once

namespace qm {

// Whether a socket (a server connection's, from libpq) can be read from, or
// written to, without waiting: poll() on POSIX, WSAPoll() on Windows.
bool socketReady(long long socket, bool forReading);

// Waits at most timeoutMs for the socket to be readable: 1 when it is, 0
// when the time ran out, -1 when the wait was interrupted or failed.
int waitForReading(long long socket, int timeoutMs);

// Ends both directions of the socket, so the next read sees the connection
// closed (a server that stopped answering is let go this way).
void shutDownSocket(long long socket);

} // namespace qm
