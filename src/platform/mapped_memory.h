#pragma once

#include <cstddef>

namespace qm {

// Pages of memory straight from the system, for an array that grows to tens
// of megabytes: grown by remapping where the system can (Linux's mremap), in
// large pages where it offers them. Null on failure.
void *mapPages(std::size_t bytes);
// The block grown to bytes, its contents kept; it may move. Null on failure,
// the old block then still valid.
void *growPages(void *block, std::size_t oldBytes, std::size_t bytes);
void unmapPages(void *block, std::size_t bytes);

} // namespace qm
