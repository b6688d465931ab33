#include "platform/mapped_memory.h"

#include <cstring>

#include <windows.h>

namespace qm {

void *mapPages(std::size_t bytes) {
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void *growPages(void *block, std::size_t oldBytes, std::size_t bytes) {
    // Windows has no remapping: a new block, the contents copied over.
    void *grown = mapPages(bytes);
    if (!grown)
        return nullptr;
    std::memcpy(grown, block, oldBytes);
    unmapPages(block, oldBytes);
    return grown;
}

void unmapPages(void *block, std::size_t bytes) {
    (void)bytes; // a release frees the whole reservation
    ::VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace qm
