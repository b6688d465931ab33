#include "platform/core_dumps.h"

#include <windows.h>

// Declared here: the compiler's werapi.h does not compile (it lacks HREPORT).
extern "C" HRESULT WINAPI WerAddExcludedApplication(PCWSTR exeName, BOOL allUsers);

namespace qm {

namespace {

// A crash ends the process there and then: no error report is queued and no
// dump of its memory, which holds the key, is written anywhere.
LONG WINAPI endWithoutDump(EXCEPTION_POINTERS *crash) {
    ::TerminateProcess(::GetCurrentProcess(), crash ? crash->ExceptionRecord->ExceptionCode : 1u);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

bool forbidCoreDumps() {
    // No dialog on a crash (nor on a missing disk), for this process and the
    // children that inherit the mode.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(endWithoutDump);
    // Windows Error Reporting keeps no local dumps of this executable either.
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, DWORD(sizeof path / sizeof path[0]));
    bool excluded = false;
    if (length > 0 && length < sizeof path / sizeof path[0]) {
        const wchar_t *name = path;
        for (const wchar_t *p = path; *p; ++p)
            if (*p == L'\\' || *p == L'/')
                name = p + 1;
        excluded = SUCCEEDED(::WerAddExcludedApplication(name, FALSE));
    }
    return excluded;
}

void wipeBytes(void *data, std::size_t size) {
    ::SecureZeroMemory(data, size);
}

} // namespace qm
