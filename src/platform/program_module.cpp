#include "platform/program_module.h"

#include "platform/program_folder.h"
#include "platform/version.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

namespace qm {

namespace {

struct Loaded {
    void *handle = nullptr;
    QString problem;
};

Loaded load(const QString &file) {
    Loaded m;
    // Every symbol now, so a module that cannot work is told at once, not
    // halfway through drawing a window.
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        m.problem = QString::fromLocal8Bit(why ? why : "dlopen");
        return m;
    }
    const auto version = reinterpret_cast<ModuleVersionFunction>(dlsym(handle, kModuleVersionFunction));
    if (!version) {
        m.problem = file + QStringLiteral(" 不是本系统的模块");
        dlclose(handle);
        return m;
    }
    if (qstrcmp(version(), QUENMORI_VERSION) != 0) {
        m.problem = QStringLiteral("%1 属于版本 %2，本程序是 %3")
                        .arg(file, QString::fromLatin1(version()), QStringLiteral(QUENMORI_VERSION));
        dlclose(handle);
        return m;
    }
    m.handle = handle;
    return m;
}

} // namespace

QString programModulePath(const char *fileName) {
    return programModulesDir() + QLatin1Char('/') + QLatin1String(fileName);
}

void *programModuleFunction(const QString &file, const char *function, QString *problem) {
    static QMutex lock;
    static QHash<QString, Loaded> loaded;
    const QMutexLocker locked(&lock);
    auto it = loaded.find(file);
    if (it == loaded.end())
        it = loaded.insert(file, load(file));
    void *found = it->handle ? dlsym(it->handle, function) : nullptr;
    if (problem) {
        if (!it->handle)
            *problem = it->problem;
        else if (!found)
            *problem = QStringLiteral("%1 缺少 %2").arg(file, QLatin1String(function));
        else
            problem->clear();
    }
    return found;
}

} // namespace qm
