/*
 * Asks Winsock about one socket at a time, keeping no state between calls.
 */
#include "platform/socket_ready.h"

#include <winsock2.h>

namespace qm {

bool socketReady(long long socket, bool forReading) {
    WSAPOLLFD ready{SOCKET(socket), short(forReading ? POLLRDNORM : POLLWRNORM), 0};
    return ::WSAPoll(&ready, 1, 0) > 0;
}

int waitForReading(long long socket, int timeoutMs) {
    WSAPOLLFD ready{SOCKET(socket), POLLRDNORM, 0};
    const int n = ::WSAPoll(&ready, 1, timeoutMs);
    // WSAPoll() gives SOCKET_ERROR, a negative number, when it fails, which ends as -1.
    return n > 0 ? 1 : n == 0 ? 0 : -1;
}

void shutDownSocket(long long socket) {
    ::shutdown(SOCKET(socket), SD_BOTH);
}

} // namespace qm
