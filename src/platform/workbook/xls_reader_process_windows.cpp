#include "platform/core_dumps.h"
#include "platform/native_file.h"
#include "platform/system_text.h"
#include "platform/this_process.h"
#include "platform/workbook/workbook_reader.h"
#include "platform/workbook/xls_reader_process.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

namespace qm {

// Windows cannot fork: the reader is a small program of its own beside the
// program's executables, started with a hidden argument and the file's
// path, its standard input and output two pipes to the program. A job
// object caps its memory and time, and ends it when the program's handle to
// the job closes, which the system does when the program dies.
struct XlsReaderProcess::System {
    HANDLE job = nullptr;
    HANDLE process = nullptr;
    HANDLE requests = nullptr; // the program writes, the reader reads
    HANDLE replies = nullptr;  // the reader writes, the program reads
};

namespace {

constexpr wchar_t kReaderProgram[] = L"quenmori-xls-reader.exe";
// Without it the reader does nothing: it is no program for a person to run.
constexpr wchar_t kReaderArgument[] = L"--read-xls-for-quenmori";

[[noreturn]] void cannotStart(DWORD code) {
    throw WorkbookError(QStringLiteral("无法读取工作簿：") + systemErrorText(code));
}

void closeHandle(HANDLE &handle) {
    if (handle && handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    handle = nullptr;
}

qint64 readPipe(HANDLE pipe, char *into, qint64 most) {
    DWORD n = 0;
    // A pipe whose writer has gone fails with ERROR_BROKEN_PIPE: the end.
    if (!pipe || !::ReadFile(pipe, into, DWORD(std::min<qint64>(most, 1 << 30)), &n, nullptr))
        return 0;
    return qint64(n);
}

bool writePipe(HANDLE pipe, const char *data, qint64 size) {
    while (size > 0) {
        DWORD n = 0;
        if (!pipe || !::WriteFile(pipe, data, DWORD(std::min<qint64>(size, 1 << 30)), &n, nullptr) || n == 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The reader's end: its standard input and output.
class StandardHandles : public ReaderPipe {
  public:
    StandardHandles() : in_(::GetStdHandle(STD_INPUT_HANDLE)), out_(::GetStdHandle(STD_OUTPUT_HANDLE)) {}
    qint64 readSome(char *into, qint64 most) override { return readPipe(in_, into, most); }
    bool writeAll(const char *data, qint64 size) override { return writePipe(out_, data, size); }

  private:
    HANDLE in_;
    HANDLE out_;
};

// A pipe whose one end the reader inherits; the program's end is not
// inherited by it, so the reader sees the end of the program's writes.
bool makePipe(HANDLE &programEnd, HANDLE &readerEnd, bool programWrites) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inherited, 1 << 16))
        return false;
    programEnd = programWrites ? write : read;
    readerEnd = programWrites ? read : write;
    return ::SetHandleInformation(programEnd, HANDLE_FLAG_INHERIT, 0);
}

// The command line: the reader's path, the hidden argument and the file's,
// each quoted (neither a Windows path nor the argument holds a quote, and
// neither ends in a backslash).
std::wstring commandLine(const QString &program, const QString &path) {
    const auto quoted = [](const QString &s) {
        return L"\"" + QDir::toNativeSeparators(s).toStdWString() + L"\"";
    };
    return quoted(program) + L" " + kReaderArgument + L" " + quoted(QFileInfo(path).absoluteFilePath());
}

// A job that ends its process when its last handle closes, with the
// reader's limits; a crash in it ends it without the system's dialog.
HANDLE limitedJob() {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
        JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = LONGLONG(kXlsReaderSeconds) * 10000000;
    limits.ProcessMemoryLimit = SIZE_T(kXlsReaderMemory);
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(job);
        ::SetLastError(code);
        return nullptr;
    }
    return job;
}

} // namespace

XlsReaderProcess::XlsReaderProcess(const QString &path) : system_(std::make_unique<System>()) {
    const QString program = executableFolder() + QLatin1Char('/') + QString::fromWCharArray(kReaderProgram);
    if (!QFileInfo(program).isFile())
        throw WorkbookError(QStringLiteral("无法读取工作簿：程序文件夹中缺少 ") +
                            QString::fromWCharArray(kReaderProgram) + QStringLiteral("，请重新安装本程序。"));
    System &s = *system_;
    HANDLE readerIn = nullptr;
    HANDLE readerOut = nullptr;
    const auto closeReaderEnds = [&] {
        closeHandle(readerIn);
        closeHandle(readerOut);
    };
    const auto fail = [&](DWORD code) {
        closeReaderEnds();
        stop();
        cannotStart(code);
    };
    if (!makePipe(s.requests, readerIn, true) || !makePipe(s.replies, readerOut, false))
        fail(::GetLastError());
    s.job = limitedJob();
    if (!s.job)
        fail(::GetLastError());

    // Only the two pipe ends are inherited, not whatever else another thread
    // has made inheritable at the same moment.
    HANDLE inherited[] = {readerIn, readerOut};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributeBytes(size);
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        fail(::GetLastError());
    const auto freeAttributes = [&] { ::DeleteProcThreadAttributeList(attributes); };
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                     sizeof inherited, nullptr, nullptr)) {
        const DWORD code = ::GetLastError();
        freeAttributes();
        fail(code);
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = readerIn;
    startup.StartupInfo.hStdOutput = readerOut;
    startup.StartupInfo.hStdError = nullptr;
    startup.lpAttributeList = attributes;
    std::wstring line = commandLine(program, path);
    const std::wstring programPath = QDir::toNativeSeparators(program).toStdWString();
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that no moment of it runs unlimited.
    const BOOL ok = ::CreateProcessW(programPath.c_str(), line.data(), nullptr, nullptr, TRUE,
                                     CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                     nullptr, nullptr, &startup.StartupInfo, &started);
    const DWORD code = ::GetLastError();
    freeAttributes();
    closeReaderEnds();
    if (!ok)
        fail(code);
    s.process = started.hProcess;
    if (!::AssignProcessToJobObject(s.job, s.process)) {
        const DWORD assignCode = ::GetLastError();
        ::TerminateProcess(s.process, 1);
        ::CloseHandle(started.hThread);
        fail(assignCode);
    }
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);
}

XlsReaderProcess::~XlsReaderProcess() {
    stop();
}

qint64 XlsReaderProcess::readSome(char *into, qint64 most) {
    return readPipe(system_->replies, into, most);
}

bool XlsReaderProcess::writeAll(const char *data, qint64 size) {
    return writePipe(system_->requests, data, size);
}

void XlsReaderProcess::stop() {
    System &s = *system_;
    closeHandle(s.requests);
    closeHandle(s.replies);
    if (s.job)
        ::TerminateJobObject(s.job, 1);
    if (s.process) {
        ::TerminateProcess(s.process, 1);
        ::WaitForSingleObject(s.process, INFINITE);
    }
    closeHandle(s.process);
    closeHandle(s.job);
}

int runXlsReaderProgram() {
    // A crash in FreeXL ends the reader without a dialog or a dump of the
    // workbook it held.
    forbidCoreDumps();
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments || count != 3 || std::wstring(arguments[1]) != kReaderArgument)
        return 2;
    const QByteArray path = pathForCLibrary(QString::fromWCharArray(arguments[2]));
    ::LocalFree(arguments);
    StandardHandles pipe;
    serveXlsWorkbook(path, pipe);
}

} // namespace qm
