/*
 * Relays bytes between clients and a PostgreSQL server over Unix sockets, and breaks a connection
 * on demand. The constructor makes the socket folder, listens and starts a thread that runs
 * serve(); the destructor wakes that thread through a pipe and joins it. cutAt() leaves an order
 * under the mutex, which serve() takes up once, when a client's bytes contain the text.
 */
#include "support/server_proxy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qm::test {

namespace {

// The path must leave room for its closing zero, which the zeroed struct supplies. With Linux's
// 108-byte sun_path, 107 bytes is the longest that passes.
sockaddr_un addressOf(const QString &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (std::size_t(bytes.size()) >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return address;
}

// One send() may take only part of the data, so the loop goes on from where it stopped.
// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
// test program.
bool sendAll(int fd, const char *data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, std::size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

QString makeDir() {
    // Short: a socket's path has room for about a hundred bytes.
    QTemporaryDir dir(QStringLiteral("/tmp/qm-proxy-XXXXXX"));
    // The folder must outlive this local object; ~ServerProxy() removes it.
    dir.setAutoRemove(false);
    return dir.path();
}

} // namespace

// PostgreSQL clients given a folder as host look in it for .s.PGSQL. and the port, so both sockets
// need this exact file name.
ServerProxy::ServerProxy(const QString &serverSocketDir)
    : dir_(makeDir()), serverSocket_(serverSocketDir + QStringLiteral("/.s.PGSQL.5432")) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(dir_ + QStringLiteral("/.s.PGSQL.5432"));
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe(wake_) != 0)
        throw std::runtime_error("the proxy cannot listen");
    // Started last, since serve() reads listener_ and wake_ without a lock.
    thread_ = std::thread([this] { serve(); });
}

ServerProxy::~ServerProxy() {
    // The flag is set before the byte is written, so the woken loop sees it. The descriptors are
    // closed only after the join, as the thread polls them until then.
    stopping_ = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    QDir(dir_).removeRecursively();
}

// A new call replaces an order not yet carried out; an empty text withdraws it.
void ServerProxy::cutAt(const QByteArray &text, Cut how, bool silent) {
    const std::lock_guard lock(mutex_);
    cutText_ = text;
    cutHow_ = how;
    cutSilent_ = silent;
}

// One thread for all: the tests make few connections, one at a time.
void ServerProxy::serve() {
    struct Pair {
        int client, server;
        bool silent = false; // cut without closing: what comes is dropped
    };
    std::vector<Pair> pairs;
    const auto closePair = [](const Pair &p) {
        ::close(p.client);
        ::close(p.server);
    };
    while (!stopping_) {
        // Pair i has its client at 2 + 2i and its server at 3 + 2i: pair 1 is at 4 and 5. The loop
        // below relies on this order.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 1000) <= 0)
            continue;
        const std::size_t polled = pairs.size(); // one accepted now waits for the next poll
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(listener_, nullptr, nullptr);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = addressOf(serverSocket_);
            if (client >= 0 && server >= 0 &&
                ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                pairs.push_back({client, server, false});
            else {
                ::close(client);
                ::close(server);
            }
        }
        std::vector<Pair> kept;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Pair &p = pairs[i];
            // A pair accepted in this round has no entry in fds, so reading its flags would run
            // past the end.
            if (i >= polled) {
                kept.push_back(p);
                continue;
            }
            const pollfd &fromClient = fds[2 + 2 * i], &fromServer = fds[3 + 2 * i];
            bool open = true;
            char buffer[65536];
            if (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                // Zero is the peer's orderly end and a negative result an error; either closes
                // both sides of the pair.
                open = n > 0;
                if (open && p.silent) {
                    // dropped
                } else if (open) {
                    const QByteArray bytes = QByteArray::fromRawData(buffer, n);
                    std::unique_lock lock(mutex_);
                    // The text is found only when it lies whole within one read.
                    if (!cutText_.isEmpty() && bytes.toLower().contains(cutText_.toLower())) {
                        const Cut how = cutHow_;
                        const bool silent = cutSilent_;
                        // Cleared while still locked, so one cutAt() makes one cut. The lock is
                        // then let go, or a caller of cutAt() could be held up for the whole wait
                        // below.
                        cutText_.clear();
                        lock.unlock();
                        if (how == Cut::AfterPassingOn) {
                            // Waiting up to 5 s for the first of the answer lets the server act on
                            // the statement before the connection is cut.
                            sendAll(p.server, buffer, n);
                            // The server's answer comes; it never goes further.
                            pollfd answer{p.server, POLLIN, 0};
                            ::poll(&answer, 1, 5000);
                            if (silent && ::recv(p.server, buffer, sizeof buffer, MSG_DONTWAIT) == 0)
                                open = false;
                        }
                        // Counted before the sockets are closed, so a client that sees its
                        // connection end finds the cut in cuts().
                        ++cuts_;
                        p.silent = silent;
                        open = open && silent;
                    } else {
                        lock.unlock();
                        open = sendAll(p.server, buffer, n);
                    }
                }
            }
            // These flags date from the poll, and a silent cut may have emptied the socket since.
            // MSG_DONTWAIT keeps the one thread from blocking then, and EAGAIN leaves the pair
            // open.
            if (open && (fromServer.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.server, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    open = n > 0 && (p.silent || sendAll(p.client, buffer, n));
            }
            if (open)
                kept.push_back(p);
            else
                closePair(p);
        }
        pairs = kept;
    }
    for (const Pair &p : pairs)
        closePair(p);
}

} // namespace qm::test
