/*
 * Finds functions by name in a library that loads on the first request, through load() and
 * lookUp(), which each system defines.
 */
#include "platform/library_on_demand.h"

#include <cstring>

namespace qm {

LibraryOnDemand::LibraryOnDemand(QByteArray file, std::initializer_list<const char *> eager)
    : file_(std::move(file)) {
    // Only the pointers are kept, so the names must outlive the object.
    for (const char *name : eager)
        eager_.emplace_back(name, nullptr);
}

QString LibraryOnDemand::problem() {
    load();
    return problem_;
}

void *LibraryOnDemand::function(const char *name) {
    load();
    if (!handle_)
        return nullptr;
    for (const auto &[eagerName, address] : eager_)
        if (!std::strcmp(eagerName, name))
            return address;
    return lookUp(handle_, name);
}

} // namespace qm
