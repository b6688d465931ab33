#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace qm::test {

// A stand-in for the network between a program and the suite's server: it
// listens on a Unix socket of its own (host = socketDir()) and passes every
// byte on, until told to cut the connection when the program next sends
// given text, in any case (a statement: the protocol sends it as it stands).
class ServerProxy {
  public:
    enum class Cut {
        AfterPassingOn, // the server gets the statement; its answer is lost
        BeforePassingOn // neither the statement nor its answer gets through
    };
    // serverSocketDir: where the server's socket is (port 5432).
    explicit ServerProxy(const QString &serverSocketDir);
    ~ServerProxy();
    ServerProxy(const ServerProxy &) = delete;
    ServerProxy &operator=(const ServerProxy &) = delete;

    QString socketDir() const { return dir_; }
    // silent: the connection stays open and nothing more gets through
    // either way, as when a network goes without a word; else it is closed.
    void cutAt(const QByteArray &text, Cut how, bool silent = false);
    int cuts() const { return cuts_; }

  private:
    void serve();

    QString dir_;
    QString serverSocket_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    QByteArray cutText_;
    Cut cutHow_ = Cut::AfterPassingOn;
    bool cutSilent_ = false;
    std::atomic<int> cuts_{0};
    std::atomic<bool> stopping_{false};
};

} // namespace qm::test
