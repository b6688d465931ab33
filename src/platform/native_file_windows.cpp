/*
 * Does file work through Win32 calls: creating, reading, writing, locking, flushing, renaming and
 * copying, plus a few questions about the platform. A NativeFile comes back from its open
 * functions either holding a handle or carrying error text, so isOpen() has to be asked before it
 * is read or written. Failures are reported as system text, and some functions set errno as well.
 * copyFileDurably() shows the full path of the data: open the source, create an owner-only target,
 * copy in blocks, flush, close, and remove the target if a step after its creation fails.
 */
#include "platform/native_file.h"

#include "platform/system_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <string>
#include <utility>

#include <windows.h>

#include <sddl.h>

namespace qm {

namespace {

// NativeFile keeps its handle as a qintptr; this turns it back for the API calls.
HANDLE asHandle(qintptr h) {
    return reinterpret_cast<HANDLE>(h);
}

// Made absolute before the separators are turned, so the result no longer depends on the working
// directory: with C:/clinic current, "a/b" becomes C:\clinic\a\b.
std::wstring nativePath(const QString &path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

// Has to run straight after the failed call, since a further API call may replace the thread's
// last error.
QString lastErrorText() {
    return systemErrorText(::GetLastError());
}

// errno for a failed call too, for the callers that sort failures by it as
// on POSIX (why an export could not be written).
void setErrnoFrom(DWORD code) {
    // Several Windows codes share one errno, for instance a sharing violation counts as EACCES. A
    // code without a case becomes EIO, so errno is set whatever the failure was.
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_WRITE_PROTECT:
        errno = EROFS;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    default:
        errno = EIO;
    }
}

// The account running the program as an SDDL SID string ("S-1-5-21-…").
std::wstring accountSid() {
    // Stays empty if any step below fails; OwnerOnlySecurity then names the owner in another way.
    std::wstring sid;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return sid;
    // The first query has no buffer and is expected to fail: it only reports the size needed,
    // which depends on the length of the SID.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t *text = nullptr;
        // The SID pointer points into buffer, so buffer must outlive the conversion. The text is
        // allocated by Windows and is freed once it has been copied into sid.
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
            sid = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return sid;
}

// A protected DACL (nothing inherited from the folder above) giving full
// access to the account, SYSTEM and the administrators, and to no one else;
// a folder's entries inherit it.
class OwnerOnlySecurity {
  public:
    // Builds the access list as SDDL text. For a file and SID S it reads
    // D:P(A;;FA;;;S)(A;;FA;;;SY)(A;;FA;;;BA); for a folder each entry carries OICI, which hands it
    // on to the files and folders inside. Without a SID the first entry names OW, the owner's
    // rights. If the conversion fails descriptor_ stays null.
    explicit OwnerOnlySecurity(bool folder) {
        const std::wstring sid = accountSid();
        const std::wstring inherit = folder ? L"OICI" : L"";
        const std::wstring sddl = L"D:P(A;" + inherit + L";FA;;;" +
                                  (sid.empty() ? std::wstring(L"OW") : sid) + L")(A;" + inherit +
                                  L";FA;;;SY)(A;" + inherit + L";FA;;;BA)";
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                               nullptr);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~OwnerOnlySecurity() {
        if (descriptor_)
            ::LocalFree(descriptor_);
    }
    // The descriptor is freed in the destructor and attributes_ points to it, so a copy would free
    // the same memory twice.
    OwnerOnlySecurity(const OwnerOnlySecurity &) = delete;
    OwnerOnlySecurity &operator=(const OwnerOnlySecurity &) = delete;
    // Null means that the descriptor could not be built. Callers must stop on it: Windows takes
    // null attributes as a request for default access, and the file would be made without the
    // owner-only list. The pointer is valid only while this object lives.
    SECURITY_ATTRIBUTES *attributes() { return descriptor_ ? &attributes_ : nullptr; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

} // namespace

// CREATE_NEW makes the existence check and the creation one step, so an existing file is never
// opened or emptied. The access list is given at creation too, which leaves no moment when the
// file has wider access.
NativeFile NativeFile::createOwnerOnly(const QString &path) {
    NativeFile f;
    OwnerOnlySecurity security(false);
    if (!security.attributes()) {
        f.error_ = lastErrorText();
        return f;
    }
    // Shared for reading and deleting, as a POSIX file is: the engine and a
    // replacement may open or rename it while it is held.
    HANDLE h = ::CreateFileW(nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.attributes(),
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Kept at once, because the code is used three times and the calls in between could change
        // the last error.
        const DWORD code = ::GetLastError();
        // Lets a caller tell a name already taken from other failures, for instance to try another
        // name.
        f.existed_ = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        f.error_ = systemErrorText(code);
        setErrnoFrom(code);
        return f;
    }
    f.handle_ = reinterpret_cast<qintptr>(h);
    return f;
}

// Shares everything, so opening does not stop others from writing, renaming or deleting the file
// meanwhile. The flags are what the two callers differ in: the backup flag is what lets
// CreateFileW open a folder.
NativeFile NativeFile::openExistingForReading(const QString &path, unsigned long flags) {
    NativeFile f;
    HANDLE h = ::CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        f.error_ = lastErrorText();
        return f;
    }
    f.handle_ = reinterpret_cast<qintptr>(h);
    return f;
}

NativeFile NativeFile::openForReading(const QString &path) {
    return openExistingForReading(path, FILE_ATTRIBUTE_NORMAL);
}

NativeFile NativeFile::openWithoutWaiting(const QString &path) {
    // Opening never waits on Windows: a pipe or device is told by its type,
    // and a folder opens too, to be told by its attributes.
    return openExistingForReading(path, FILE_FLAG_BACKUP_SEMANTICS);
}

// The type is asked first, so pipes and consoles are turned away before file information is
// requested. *size is written only when the answer is true. It is joined from two 32-bit halves:
// high 1 and low 5 give 4294967301.
bool NativeFile::isRegularFile(qint64 *size) {
    error_.clear();
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(asHandle(handle_)) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(asHandle(handle_), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    *size = (qint64(info.nFileSizeHigh) << 32) | qint64(info.nFileSizeLow);
    return true;
}

// WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 GiB: 2.5 GiB takes at
// least three calls. A short write is continued from where it stopped. After a failure the file
// may hold part of the bytes.
bool NativeFile::writeAll(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - done, qsizetype(1) << 30));
        DWORD written = 0;
        // A call that succeeds but writes nothing is treated as a failure, otherwise the loop
        // could run for ever.
        if (!::WriteFile(asHandle(handle_), bytes.constData() + done, chunk, &written, nullptr) ||
            written == 0) {
            error_ = lastErrorText();
            return false;
        }
        done += written;
    }
    return true;
}

// Returns the bytes read, 0 at the end of a file and -1 on failure. One call gives at most 1 GiB
// even if more is asked for, so callers loop until 0, as copyFileDurably() does.
qint64 NativeFile::read(char *into, qint64 most) {
    DWORD got = 0;
    if (!::ReadFile(asHandle(handle_), into, DWORD(std::min<qint64>(most, qint64(1) << 30)), &got, nullptr)) {
        error_ = lastErrorText();
        return -1;
    }
    return qint64(got);
}

bool NativeFile::flushToDisk() {
    if (::FlushFileBuffers(asHandle(handle_)))
        return true;
    error_ = lastErrorText();
    return false;
}

bool NativeFile::tryLock() {
    // Windows' locks are mandatory: the one byte locked lies far past any
    // file's end, where neither the engine (whose locks sit at 1 GiB) nor a
    // reader ever goes, so it marks the file without barring its use.
    OVERLAPPED farAway{};
    // OffsetHigh is the upper half of a 64-bit offset, so the byte sits at 0x40000000 × 2^32 =
    // 2^62, which still fits a signed 64-bit offset. The lock is refused at once instead of waited
    // for when another handle holds it.
    farAway.OffsetHigh = 0x40000000;
    return ::LockFileEx(asHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &farAway);
}

void NativeFile::takeAccessOf(const QString &path) {
    Q_UNUSED(path);
}

bool NativeFile::close() {
    if (handle_ == kClosed)
        return true;
    // handle_ is marked closed before the result is known. A second close() therefore does
    // nothing, even after a failure, and cannot close a handle number that Windows has since given
    // to something else.
    const bool ok = ::CloseHandle(asHandle(std::exchange(handle_, kClosed)));
    if (!ok)
        error_ = lastErrorText();
    return ok;
}

bool syncFolder(const QString &dir) {
    // A folder's entries are made durable by the write-through rename itself.
    Q_UNUSED(dir);
    return true;
}

// Replaces an existing target. Copying is not allowed as a fallback, so a move to another volume
// fails instead of turning into a copy; both paths should lie on one volume.
bool renameDurably(const QString &from, const QString &to, QString *error) {
    // Write-through: the call returns once the change is on the disk.
    if (!::MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        if (error)
            *error = systemErrorText(code);
        setErrnoFrom(code);
        return false;
    }
    return true;
}

// An existing folder is accepted as it is, with its access unchanged. Missing parents are made by
// mkpath() with ordinary access; only the last folder gets the owner-only list.
bool makeOwnerOnlyFolder(const QString &path, QString *error) {
    const QFileInfo folder(path);
    if (folder.isDir())
        return true;
    const QString parent = folder.absolutePath();
    // A root is its own parent, and the first test keeps mkpath() from being called for it.
    if (parent != folder.absoluteFilePath() && !QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
        if (error)
            *error = lastErrorText();
        return false;
    }
    OwnerOnlySecurity security(true);
    if (!security.attributes() || !::CreateDirectoryW(nativePath(path).c_str(), security.attributes())) {
        if (::GetLastError() == ERROR_ALREADY_EXISTS)
            return true;
        if (error)
            *error = lastErrorText();
        return false;
    }
    return true;
}

} // namespace qm

namespace qm {

bool flushFileToDisk(const QString &path, QString *error) {
    // FlushFileBuffers wants a handle that may write.
    HANDLE h = ::CreateFileW(nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool ok = h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h);
    // The error is read before CloseHandle(), which could replace it.
    if (!ok && error)
        *error = lastErrorText();
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    return ok;
}

bool isOnNetworkDrive(const QString &path) {
    const QString absolute = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (absolute.startsWith(QStringLiteral("\\\\")))
        return true; // \\server\share\…
    if (absolute.size() < 2 || absolute.at(1) != QLatin1Char(':'))
        return false;
    const std::wstring root = QString(absolute.left(2) + QLatin1Char('\\')).toStdWString();
    return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

// errno values are positive, so a comparison of errno with this never matches.
int quotaExceededError() {
    return -1;
}

// Unlike nativePath(), this leaves a relative path relative.
QByteArray pathForCLibrary(const QString &path) {
    return QDir::toNativeSeparators(path).toUtf8();
}

bool hardLink(const QString &existing, const QString &link) {
    // Windows takes the new name first and the existing file second, the reverse of this
    // function's parameters.
    if (::CreateHardLinkW(nativePath(link).c_str(), nativePath(existing).c_str(), nullptr))
        return true;
    setErrnoFrom(::GetLastError());
    return false;
}

// error must not be null here, unlike in renameDurably(). The target must not exist yet: if it
// does, creation fails and that file is left alone. The copy gets owner-only access, not the
// access of the source.
bool copyFileDurably(const QString &from, const QString &to, QString *error) {
    NativeFile in = NativeFile::openForReading(from);
    if (!in.isOpen()) {
        *error = QStringLiteral("cannot open ") + from + QStringLiteral(": ") + in.error();
        return false;
    }
    NativeFile out = NativeFile::createOwnerOnly(to);
    if (!out.isOpen()) {
        *error = QStringLiteral("cannot create ") + to + QStringLiteral(": ") + out.error();
        return false;
    }
    // Contents need no clearing, since only the n bytes just read are written. A 10 MiB file
    // typically passes as 4, 4 and 2 MiB, then a read of 0 ends the loop.
    QByteArray buffer(qsizetype(4) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            *error = QStringLiteral("cannot read ") + from + QStringLiteral(": ") + in.error();
            out.close();
            QFile::remove(to);
            return false;
        }
        if (n == 0)
            break;
        // fromRawData() wraps the buffer without copying it, which is sound because writeAll() is
        // done with it before the next read.
        if (!out.writeAll(QByteArray::fromRawData(buffer.constData(), qsizetype(n)))) {
            *error = QStringLiteral("cannot write ") + to + QStringLiteral(": ") + out.error();
            out.close();
            QFile::remove(to);
            return false;
        }
    }
    // Closing is part of success, as an error may surface only there. The message is composed
    // before the second close(), which releases the handle if the flush failed and does nothing if
    // the first close() was reached.
    if (!out.flushToDisk() || !out.close()) {
        *error = QStringLiteral("cannot flush ") + to + QStringLiteral(": ") + out.error();
        out.close();
        QFile::remove(to);
        return false;
    }
    return true;
}

bool openFilesCanBeReplaced() {
    return false;
}

bool othersMayRead(const QString &) {
    return false;
}

bool keepsNoFileModes(const QString &) {
    return false;
}

bool folderSharesItsGroup(const QString &) {
    return false;
}

FolderLock::FolderLock(const QString &dir) {
    // A folder cannot be locked on Windows: a file in it, shared with no one
    // and gone when its handle closes, stands for the lock.
    const QString path = QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral(".quenmori.lock")));
    // Share mode 0 makes a second open fail with a sharing violation, which sets busy_. Other
    // failures, such as a missing folder, leave busy_ false with no lock held. OPEN_ALWAYS accepts
    // a file already there, so the lock rests on the open handle and not on the file's existence.
    // Windows closes the handle when the process ends, even after a crash.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        handle_ = qintptr(h);
    else
        busy_ = GetLastError() == ERROR_SHARING_VIOLATION;
}

FolderLock::~FolderLock() {
    if (handle_ != kNone)
        CloseHandle(HANDLE(handle_));
}

} // namespace qm
