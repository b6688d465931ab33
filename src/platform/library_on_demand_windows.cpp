#include "platform/library_on_demand.h"
#include "platform/system_text.h"

#include <QFileInfo>

#include <windows.h>

namespace qm {

namespace {

// The callers name a library as Debian installs it; the Windows build's DLLs
// (built by scripts/windows/dependencies.sh) are named by their own build
// systems. A path (a window module) is taken as it is.
QString dllFor(const QByteArray &file) {
    static const struct {
        const char *soname;
        const wchar_t *dll;
    } known[] = {
        {"libpq.so.5", L"libpq.dll"},
        {"libfreexl.so.1", L"libfreexl-1.dll"},
        {"libminizip.so.1", L"libminizip-1.dll"},
        {"libxlsxwriter.so.4", L"libxlsxwriter.dll"},
    };
    for (const auto &k : known)
        if (file == k.soname)
            return QString::fromWCharArray(k.dll);
    return QString::fromUtf8(file);
}

// A library given by its path, with the libraries it needs that the program
// has not loaded yet. An installed program keeps them beside the executable,
// which the altered search (the library's own folder in the executable's
// place) leaves out: so the library's folder and the program's first, and
// then the system's search path, where a build finds them.
HMODULE loadFromFolder(const std::wstring &path) {
    if (HMODULE module = ::LoadLibraryExW(
            path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return module;
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace

void LibraryOnDemand::load() {
    std::call_once(once_, [this] {
        const QString name = dllFor(file_);
        // A bare name is looked for beside the executable and on the system's
        // search path; a path is loaded with the folder it names.
        const bool isPath = name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
        const std::wstring wide =
            (isPath ? QFileInfo(name).absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\')) : name)
                .toStdWString();
        HMODULE module = isPath ? loadFromFolder(wide) : ::LoadLibraryExW(wide.c_str(), nullptr, 0);
        if (!module) {
            // As the Linux loader does, the message names the file.
            problem_ = name + QStringLiteral("：") + systemErrorText(::GetLastError());
            return;
        }
        handle_ = module;
        for (auto &[symbol, address] : eager_)
            address = lookUp(module, symbol);
    });
}

void *LibraryOnDemand::lookUp(void *handle, const char *name) {
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

QString LibraryOnDemand::missingText(const char *package) {
    // The DLLs come with the program, not from Debian packages.
    Q_UNUSED(package);
    return QStringLiteral("找不到 %1，请重新安装本程序。（%2）").arg(dllFor(file_), problem());
}

} // namespace qm
