/*
 * The Windows side of the same helpers: it reads a file's DACL as mode bits and finds, suspends
 * and ends processes through toolhelp snapshots and handles. What has no counterpart here returns
 * false, so that tests can skip.
 */
#include "support/fixtures.h"
#include "support/system_fixtures.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <aclapi.h>
#include <tlhelp32.h>

namespace qm::test {

// Windows has no flag that stops even its administrators from writing; the
// tests that need one skip.
WriteProtection::WriteProtection(const QString &path) : path_(path) {}

// The constructor changes nothing, so there is nothing to undo; ok_ keeps its default of false.
WriteProtection::~WriteProtection() = default;

namespace {

// These accounts do not count as others. Creator Owner is a placeholder in entries meant for
// inheriting, not a further account.
bool isOneOf(PSID sid, PSID account) {
    if (account && ::EqualSid(sid, account))
        return true;
    return ::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           ::IsWellKnownSid(sid, WinCreatorOwnerSid);
}

} // namespace

// Starts from 0600 and adds bits for each allowing entry of another account: read gives 0644, read
// and write 0666. Execute bits are never set.
int fileMode(const QString &path) {
    if (!QFileInfo::exists(path))
        return -1;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // owner and dacl point into descriptor, so it may be freed only after the loop has finished
    // with both.
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return -1;
    int mode = 0600;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER *ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void **>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto *allowed = reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace);
        // SidStart is merely the first part of a SID of varying length; its address serves as the
        // SID's.
        if (isOneOf(&allowed->SidStart, owner))
            continue;
        if (allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL))
            mode |= 0044;
        if (allowed->Mask & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL))
            mode |= 0022;
    }
    ::LocalFree(descriptor);
    return mode;
}

bool runsOnWindows() {
    return true;
}

bool runsAsRoot() {
    return false;
}

bool giveToAccount(const QString &, uint, uint) {
    return false;
}

bool hasFileModes() {
    return false;
}

bool makeFifo(const QString &path) {
    Q_UNUSED(path);
    return false;
}

QList<qint64> childProcessesOf(qint64 parent) {
    QList<qint64> found;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    // The size must be set before the first call, which fails without it.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (qint64(entry.th32ParentProcessID) == parent)
            found << qint64(entry.th32ProcessID);
    ::CloseHandle(snapshot);
    return found;
}

// Windows stops threads, not processes: every thread of it, as it is.
bool pauseProcess(qint64 pid) {
    // A thread snapshot covers the whole system whatever process number is given, hence the owner
    // check in the loop.
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int paused = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (qint64(entry.th32OwnerProcessID) != pid)
            continue;
        if (HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            // SuspendThread() gives the earlier suspend count, so 0 is a success and only
            // DWORD(-1) a failure. One suspended thread is enough for a true result.
            if (::SuspendThread(thread) != DWORD(-1))
                ++paused;
            ::CloseHandle(thread);
        }
    }
    ::CloseHandle(snapshot);
    return paused > 0;
}

bool killProcess(qint64 pid) {
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (!process)
        return false;
    // The 1 is the exit code the process ends with. The call only starts the ending, so the
    // process may still exist for a moment after it returns.
    const bool killed = ::TerminateProcess(process, 1);
    ::CloseHandle(process);
    return killed;
}

} // namespace qm::test
