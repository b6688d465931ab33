/*
 * Maps, grows and frees anonymous pages, turning the system's MAP_FAILED into the null that
 * callers test.
 */
#include "platform/mapped_memory.h"

#include <sys/mman.h>

namespace qm {

namespace {

void *adviseLarge(void *block, std::size_t bytes) {
    if (block == MAP_FAILED)
        return nullptr;
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    // From 8 MB (four times 2 MB) large pages are asked for; a refusal is ignored, as the block
    // works without them.
    if (bytes >= 4 * kLarge)
        madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

} // namespace

void *mapPages(std::size_t bytes) {
    return adviseLarge(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0),
                       bytes);
}

void *growPages(void *block, std::size_t oldBytes, std::size_t bytes) {
    return adviseLarge(mremap(block, oldBytes, bytes, MREMAP_MAYMOVE), bytes);
}

void unmapPages(void *block, std::size_t bytes) {
    munmap(block, bytes);
}

} // namespace qm
