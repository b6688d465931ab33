#include "platform/socket_ready.h"

#include <poll.h>

namespace qm {

bool socketReady(long long socket, bool forReading) {
    pollfd ready{int(socket), short(forReading ? POLLIN : POLLOUT), 0};
    return ::poll(&ready, 1, 0) > 0;
}

} // namespace qm
