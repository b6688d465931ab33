/*
 * Answers questions about processes from Qt and the Windows API.
 */
#include "platform/this_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <vector>

#include <windows.h>

namespace qm {

QString executableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Long paths and Chinese folder names: the wide call, grown until it fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return QDir::currentPath();
        // A path that does not fit is cut and the count equals the buffer's size, so only a
        // smaller count means a whole path; otherwise 260 units become 520, and so on.
        if (n < buffer.size())
            return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(n))))
                .absolutePath();
        buffer.resize(buffer.size() * 2);
    }
}

qint64 currentProcessId() {
    return qint64(::GetCurrentProcessId());
}

bool processHasEnded(qint64 pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    // Another failure, such as denied access, does not prove the process gone, so it gives false.
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    // A process handle becomes signalled when its process ends; the zero timeout checks that
    // without waiting.
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

} // namespace qm
