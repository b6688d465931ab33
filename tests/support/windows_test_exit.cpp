// Every test program of the Windows build ends here once its own exit
// handlers have run, before the system unloads its libraries. Under Wine, with
// several test programs at work at once, the main thread could wait for ever
// in libstdc++'s DLL_PROCESS_DETACH after the last line of the results: the
// run was over, yet ctest saw the program hang. Nothing the tests check
// happens in that unloading.
#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace {

int exitCode = 0;

void endBeforeUnloading() {
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), UINT(exitCode));
}

} // namespace

// The linker sends the C runtime's call of main here (--wrap=main).
extern "C" int __real_main(int argc, char **argv);

extern "C" int __wrap_main(int argc, char **argv) {
    // Registered first, so it runs last, after every handler the test makes.
    std::atexit(endBeforeUnloading);
    exitCode = __real_main(argc, argv);
    return exitCode;
}
