// The program's door to the takings window: the window's module is loaded the
// first time 统计 is opened, and kept for the rest of the run.
#include "app/session.h"
#include "platform/program_folder.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/version.h"
#include "takings/ui/takings_door.h"

#include <QFile>
#include <QHash>

#include <dlfcn.h>

namespace qm {

namespace {

struct LoadedModule {
    TakingsModuleEntry entry = nullptr;
    QString problem;
};

LoadedModule load(const QString &file) {
    LoadedModule m;
    // Every symbol now, so a module that cannot work is told at once, not
    // halfway through drawing the window.
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        m.problem = QString::fromLocal8Bit(why ? why : "dlopen");
        return m;
    }
    const auto version = reinterpret_cast<TakingsModuleVersion>(dlsym(handle, kTakingsModuleVersion));
    const auto entry = reinterpret_cast<TakingsModuleEntry>(dlsym(handle, kTakingsModuleEntry));
    if (!version || !entry) {
        m.problem = file + QStringLiteral(" 不是本系统的统计模块");
        dlclose(handle);
        return m;
    }
    if (qstrcmp(version(), QUENMORI_VERSION) != 0) {
        m.problem = QStringLiteral("%1 属于版本 %2，本程序是 %3")
                        .arg(file, QString::fromLatin1(version()), QStringLiteral(QUENMORI_VERSION));
        dlclose(handle);
        return m;
    }
    // Never unloaded: the window's types stay registered with Qt.
    m.entry = entry;
    return m;
}

} // namespace

TakingsModuleEntry loadTakingsModule(const QString &file, QString *problem) {
    // Only the window's thread opens windows, so the table needs no lock.
    static QHash<QString, LoadedModule> loaded;
    auto it = loaded.find(file);
    if (it == loaded.end())
        it = loaded.insert(file, load(file));
    if (problem)
        *problem = it->problem;
    return it->entry;
}

QString takingsModulePath() {
    return programModulesDir() + QLatin1Char('/') + QLatin1String(kTakingsModuleFile);
}

void openTakings(Session &session, ReportViewer &viewer, TakingsWindow::OpenRecords openRecords,
                 QWidget *parent) {
    QString problem;
    const TakingsModuleEntry entry = loadTakingsModule(takingsModulePath(), &problem);
    if (!entry) {
        session.prompter().show(
            parent, {programTitle(), Icon::Critical,
                     QStringLiteral("无法打开统计窗口：%1\n请重新安装本系统。").arg(problem), Ok});
        return;
    }
    entry(session, viewer, std::move(openRecords), parent);
}

} // namespace qm
