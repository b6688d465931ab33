#include "platform/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace qm {

bool forbidCoreDumps() {
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && undumpable;
}

void wipeBytes(void *data, std::size_t size) {
    // A write through a volatile pointer is never optimised away.
    auto *bytes = static_cast<volatile unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

} // namespace qm
