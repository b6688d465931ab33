#include "platform/library_on_demand.h"

#include <cstring>

#include <dlfcn.h>

namespace qm {

LibraryOnDemand::LibraryOnDemand(const char *fileName, std::initializer_list<const char *> eager)
    : fileName_(fileName) {
    for (const char *name : eager)
        eager_.emplace_back(name, nullptr);
}

void LibraryOnDemand::load() {
    std::call_once(once_, [this] {
        handle_ = dlopen(fileName_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char *why = dlerror();
            problem_ = QString::fromLocal8Bit(why ? why : fileName_);
            return;
        }
        for (auto &[name, address] : eager_)
            address = dlsym(handle_, name);
    });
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
    return dlsym(handle_, name);
}

QString LibraryOnDemand::missingText(const char *package) {
    return QStringLiteral("找不到 %1，请安装 %2。（%3）")
        .arg(QLatin1String(fileName_), QLatin1String(package), problem());
}

} // namespace qm
