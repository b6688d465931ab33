#include "platform/socket_ready.h"

#include <winsock2.h>

namespace qm {

bool socketReady(long long socket, bool forReading) {
    WSAPOLLFD ready{SOCKET(socket), short(forReading ? POLLRDNORM : POLLWRNORM), 0};
    return ::WSAPoll(&ready, 1, 0) > 0;
}

} // namespace qm
