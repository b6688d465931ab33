#include "platform/native_file.h"
#include "platform/workbook/workbook_libraries.h"
#include "platform/workbook/workbook_reader.h"
#include "platform/workbook/xls_reader_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {

// The reader is a child forked from the program: it has the file's path and
// FreeXL already, and talks over a socket pair.
struct XlsReaderProcess::System {
    pid_t pid = -1;
    int fd = -1;
};

namespace {

[[noreturn]] void cannotStart() {
    throw WorkbookError(QStringLiteral("无法读取工作簿：") + QString::fromLocal8Bit(std::strerror(errno)));
}

// The address space already mapped (large under a sanitizer) plus the limit;
// and the processor time, after which the system ends the reader.
void limitReader() {
    unsigned long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(kXlsReaderMemory);
    const rlimit memory{cap, cap};
    setrlimit(RLIMIT_AS, &memory);
    const rlimit seconds{rlim_t(kXlsReaderSeconds), rlim_t(kXlsReaderSeconds)};
    setrlimit(RLIMIT_CPU, &seconds);
}

class SocketEnd : public ReaderPipe {
  public:
    explicit SocketEnd(int fd) : fd_(fd) {}
    qint64 readSome(char *into, qint64 most) override {
        for (;;) {
            const ssize_t n = ::read(fd_, into, size_t(most));
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 ? 0 : n;
        }
    }
    bool writeAll(const char *data, qint64 size) override {
        while (size > 0) {
            // MSG_NOSIGNAL: the other side gone is a failed write, not a SIGPIPE.
            const ssize_t n = ::send(fd_, data, size_t(size), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

  private:
    int fd_;
};

} // namespace

XlsReaderProcess::XlsReaderProcess(const QString &path) : system_(std::make_unique<System>()) {
    // Loaded here, before the fork: the child never calls the loader.
    requireReaderLibrary(freexlLibrary(), "libfreexl1");
    const QByteArray name = pathForCLibrary(path);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        cannotStart();
    const pid_t parent = ::getpid();
    system_->pid = ::fork();
    if (system_->pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        cannotStart();
    }
    if (system_->pid == 0) {
        ::close(fds[0]);
        // A parent killed while the child parses (which can take a while)
        // ends the child too, rather than leaving it to find the socket
        // closed. The signal follows the thread that forked: workbooks are
        // opened on threads that live as long as the program.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            std::_Exit(1);
        limitReader();
        SocketEnd end(fds[1]);
        serveXlsWorkbook(name, end);
    }
    ::close(fds[1]);
    system_->fd = fds[0];
}

XlsReaderProcess::~XlsReaderProcess() {
    stop();
}

qint64 XlsReaderProcess::readSome(char *into, qint64 most) {
    return system_->fd < 0 ? 0 : SocketEnd(system_->fd).readSome(into, most);
}

bool XlsReaderProcess::writeAll(const char *data, qint64 size) {
    return system_->fd >= 0 && SocketEnd(system_->fd).writeAll(data, size);
}

void XlsReaderProcess::stop() {
    if (system_->fd >= 0)
        ::close(system_->fd);
    system_->fd = -1;
    if (system_->pid > 0) {
        ::kill(system_->pid, SIGKILL);
        while (::waitpid(system_->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    system_->pid = -1;
}

} // namespace qm
