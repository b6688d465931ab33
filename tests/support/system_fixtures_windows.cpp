#include "support/fixtures.h"
#include "support/system_fixtures.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <aclapi.h>

namespace qm::test {

// Windows has no flag that stops even its administrators from writing; the
// tests that need one skip.
WriteProtection::WriteProtection(const QString &path) : path_(path) {}

WriteProtection::~WriteProtection() = default;

namespace {

bool isOneOf(PSID sid, PSID account) {
    if (account && ::EqualSid(sid, account))
        return true;
    return ::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           ::IsWellKnownSid(sid, WinCreatorOwnerSid);
}

} // namespace

int fileMode(const QString &path) {
    if (!QFileInfo::exists(path))
        return -1;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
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

} // namespace qm::test
