/*
 * Loads the library through dlopen and keeps either its handle or the loader's reason for refusing
 * it.
 */
#include "platform/library_on_demand.h"

#include <dlfcn.h>

namespace qm {

void LibraryOnDemand::load() {
    // Threads arriving during the load wait for it, and a failed load is not tried again, since a
    // normal return completes once_.
    std::call_once(once_, [this] {
        // Every symbol now, so a library that cannot work is told at once.
        handle_ = dlopen(file_.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char *why = dlerror();
            problem_ = QString::fromLocal8Bit(why ? why : file_.constData());
            return;
        }
        for (auto &[name, address] : eager_)
            address = lookUp(handle_, name);
    });
}

void *LibraryOnDemand::lookUp(void *handle, const char *name) {
    return dlsym(handle, name);
}

QString LibraryOnDemand::missingText(const char *package) {
    return QStringLiteral("找不到 %1，请安装 %2。（%3）")
        .arg(QString::fromLocal8Bit(file_), QLatin1String(package), problem());
}

} // namespace qm
