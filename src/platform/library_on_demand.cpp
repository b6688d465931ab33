#include "platform/library_on_demand.h"

#include <cstring>

#include <dlfcn.h>

namespace qm {

LibraryOnDemand::LibraryOnDemand(QByteArray file, std::initializer_list<const char *> eager)
    : file_(std::move(file)) {
    for (const char *name : eager)
        eager_.emplace_back(name, nullptr);
}

void LibraryOnDemand::load() {
    std::call_once(once_, [this] {
        // Every symbol now, so a library that cannot work is told at once.
        handle_ = dlopen(file_.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char *why = dlerror();
            problem_ = QString::fromLocal8Bit(why ? why : file_.constData());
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
        .arg(QString::fromLocal8Bit(file_), QLatin1String(package), problem());
}

} // namespace qm
