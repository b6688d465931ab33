/*
 * Finds functions in the program's modules and refuses modules of another version. A request by
 * file name becomes a path, the path leads to a Module kept in a table, and the function is looked
 * up there only if the module passed its checks. The outermost function turns a failure into a
 * message box.
 */
#include "platform/program_module.h"

#include "platform/library_on_demand.h"
#include "platform/program_folder.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/version.h"

#include <QFile>
#include <QMutex>

#include <memory>
#include <unordered_map>

namespace qm {

QString programModulePath(const char *fileName) {
    // The doors name a module as Linux builds it; elsewhere it ends as the
    // system's modules do (".dll").
    QString name = QLatin1String(fileName);
    // The three characters of ".so" are swapped for the suffix: with ".dll", "a.so" becomes
    // "a.dll". Other names pass unchanged.
    if (name.endsWith(QLatin1String(".so")))
        name = name.chopped(3) + QLatin1String(QM_MODULE_SUFFIX);
    return programModulesDir() + QLatin1Char('/') + name;
}

namespace {

// A module once loaded, with the reason it may not be called into.
struct Module {
    // All checks run once, here. The version function is the only one called before the versions
    // are known to match, and they must be equal character for character.
    explicit Module(const QString &file) : library(QFile::encodeName(file)) {
        if (!library.problem().isEmpty()) {
            why = library.problem();
            return;
        }
        const auto version =
            reinterpret_cast<ModuleVersionFunction>(library.function(kModuleVersionFunction));
        if (!version)
            why = file + QStringLiteral(" 不是本系统的模块");
        else if (qstrcmp(version(), QUENMORI_VERSION) != 0)
            why = QStringLiteral("%1 属于版本 %2，本程序是 %3")
                      .arg(file, QString::fromLatin1(version()), QStringLiteral(QUENMORI_VERSION));
    }
    LibraryOnDemand library;
    QString why; // empty when the module may be called into
};

} // namespace

// Failures are kept as well: a module refused once is refused until the program restarts, even if
// its file is replaced. The caller must cast the result to the function's exact type, which the
// compiler cannot check.
void *programModuleFunction(const QString &file, const char *function, QString *problem) {
    static QMutex lock;
    static std::unordered_map<QString, std::unique_ptr<Module>> modules;
    // Held through loading too, so two threads cannot load the same module twice.
    const QMutexLocker locked(&lock);
    // A new path gets a null entry, which the next test fills.
    std::unique_ptr<Module> &module = modules[file];
    if (!module)
        module = std::make_unique<Module>(file);
    void *found = module->why.isEmpty() ? module->library.function(function) : nullptr;
    if (problem) {
        if (!module->why.isEmpty())
            *problem = module->why;
        else if (!found)
            *problem = QStringLiteral("%1 缺少 %2").arg(file, QLatin1String(function));
        else
            problem->clear();
    }
    return found;
}

void *programModuleFunctionOrSay(const char *fileName, const char *function, Prompter &prompter,
                                 QWidget *parent, const QString &window) {
    QString problem;
    // The lock is released by the time this returns, so the message box does not block other
    // lookups.
    void *found = programModuleFunction(programModulePath(fileName), function, &problem);
    if (!found)
        prompter.show(parent,
                      {programTitle(), Icon::Critical,
                       QStringLiteral("无法打开%1：%2\n请重新安装本系统。").arg(window, problem), Ok});
    return found;
}

} // namespace qm
