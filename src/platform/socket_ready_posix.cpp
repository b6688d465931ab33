/*
 * Asks poll() about one socket at a time, keeping no state between calls.
 */
#include "platform/socket_ready.h"

#include <poll.h>
#include <sys/socket.h>

namespace qm {

bool socketReady(long long socket, bool forReading) {
    pollfd ready{int(socket), short(forReading ? POLLIN : POLLOUT), 0};
    // The zero timeout returns at once; a hang-up or error counts as ready too.
    return ::poll(&ready, 1, 0) > 0;
}

int waitForReading(long long socket, int timeoutMs) {
    pollfd ready{int(socket), POLLIN, 0};
    const int n = ::poll(&ready, 1, timeoutMs);
    return n > 0 ? 1 : n == 0 ? 0 : -1;
}

void shutDownSocket(long long socket) {
    ::shutdown(int(socket), SHUT_RDWR);
}

} // namespace qm
