#pragma once

// A stream sealed with a key (libsodium's secretstream): whoever lacks the
// key reads nothing of it, and a changed, cut or lengthened stream is told
// apart from the one written. The server's backups are kept this way.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

inline constexpr int kSealKeyBytes = 32;

// Whether the file begins as a sealed stream does.
bool isSealedFile(const QString &path);

class StreamSealer {
  public:
    // key: kSealKeyBytes bytes. Writes the stream's head to out at once.
    // Throws DbError.
    StreamSealer(QIODevice &out, const QByteArray &key);
    ~StreamSealer();
    StreamSealer(const StreamSealer &) = delete;
    StreamSealer &operator=(const StreamSealer &) = delete;
    void write(const QByteArray &plain);
    // The last piece, marked as the end. Throws DbError.
    void finish();

  private:
    void seal(const QByteArray &piece, bool last);
    struct State;
    std::unique_ptr<State> state_;
    QIODevice &out_;
    QByteArray pending_;
};

class StreamOpener {
  public:
    // Throws DbError where in is no sealed stream or the key does not open it.
    StreamOpener(QIODevice &in, const QByteArray &key);
    ~StreamOpener();
    StreamOpener(const StreamOpener &) = delete;
    StreamOpener &operator=(const StreamOpener &) = delete;
    // The next piece; nothing after the last. Throws DbError for a stream
    // changed or cut short.
    std::optional<QByteArray> next();

  private:
    struct State;
    std::unique_ptr<State> state_;
    QIODevice &in_;
    bool ended_ = false;
};

} // namespace qm
