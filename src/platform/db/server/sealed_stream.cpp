/*
 * Encrypts a byte stream in pieces onto a device and reads it back, checking each piece. The
 * stream is the magic line, the secretstream header, then for each piece a 4-byte big-endian
 * length and the sealed bytes. StreamSealer gathers what write() is given in pending_ and seals
 * full pieces; finish() seals the rest with the final tag, without which a reader reports the
 * stream as cut. StreamOpener checks the head when constructed, and next() is called until it
 * returns nothing. The cipher state moves on with each piece, so pieces open only in the order
 * written.
 */
#include "platform/db/server/sealed_stream.h"

#include "platform/db/database.h"

#include <QFile>
#include <QtEndian>

#include <sodium.h>

namespace qm {

namespace {

const QByteArray kMagic = QByteArrayLiteral("QMSEALED1\n");
// Pieces of this size are sealed one by one: memory stays small however
// large the dump.
constexpr qsizetype kPiece = 1 << 16;

DbError damaged() {
    return DbError(QStringLiteral("备份文件已损坏、不完整，或不是用这台电脑保存的备份密钥写的，无法打开。"));
}

// sodium_init may be called repeatedly: it returns 1 once the library is ready, and only a
// negative result is a failure.
void needSodium(const QByteArray &key) {
    if (sodium_init() < 0)
        throw DbError(QStringLiteral("libsodium could not be initialised"));
    if (key.size() != kSealKeyBytes)
        throw DbError(QStringLiteral("备份密钥的长度不对（应为 %1 字节）。").arg(kSealKeyBytes));
}

// One read may return less than asked, as from a pipe, so it loops until size bytes are there,
// waiting without a time limit. False means the input ended first.
bool readExactly(QIODevice &in, char *to, qint64 size) {
    qint64 got = 0;
    while (got < size) {
        if (in.bytesAvailable() <= 0 && !in.waitForReadyRead(-1) && in.atEnd())
            return false;
        const qint64 n = in.read(to + got, size - got);
        if (n <= 0 && in.atEnd())
            return false;
        if (n > 0)
            got += n;
    }
    return true;
}

} // namespace

bool isSealedFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(kMagic.size()) == kMagic;
}

struct StreamSealer::State {
    crypto_secretstream_xchacha20poly1305_state sodium;
};

StreamSealer::StreamSealer(QIODevice &out, const QByteArray &key)
    : state_(std::make_unique<State>()), out_(out) {
    needSodium(key);
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state_->sodium, header,
                                                    reinterpret_cast<const unsigned char *>(key.constData()));
    if (out_.write(kMagic) != kMagic.size() ||
        out_.write(reinterpret_cast<const char *>(header), sizeof header) != qint64(sizeof header))
        throw DbError(QStringLiteral("无法写入备份文件：") + out_.errorString());
}

// The state holds key material, so it is zeroed before its memory is released.
StreamSealer::~StreamSealer() {
    sodium_memzero(state_.get(), sizeof *state_);
}

void StreamSealer::write(const QByteArray &plain) {
    pending_ += plain;
    // With > rather than >=, a full piece stays pending until more arrives, so finish() has the
    // last bytes to mark: 65536 bytes seal nothing yet, 65537 seal one piece and leave 1 byte.
    while (pending_.size() > kPiece) {
        seal(pending_.left(kPiece), false);
        pending_.remove(0, kPiece);
    }
}

void StreamSealer::finish() {
    // This seals even an empty piece, so a stream with no data still carries its end mark.
    seal(pending_, true);
    pending_.clear();
}

void StreamSealer::seal(const QByteArray &piece, bool last) {
    QByteArray sealed(piece.size() + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES),
                      Qt::Uninitialized);
    unsigned long long length = 0;
    crypto_secretstream_xchacha20poly1305_push(
        &state_->sodium, reinterpret_cast<unsigned char *>(sealed.data()), &length,
        reinterpret_cast<const unsigned char *>(piece.constData()), quint64(piece.size()), nullptr, 0,
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
    char size[4];
    qToBigEndian(quint32(length), size);
    if (out_.write(size, 4) != 4 || out_.write(sealed.constData(), qint64(length)) != qint64(length))
        throw DbError(QStringLiteral("无法写入备份文件：") + out_.errorString());
}

struct StreamOpener::State {
    crypto_secretstream_xchacha20poly1305_state sodium;
};

StreamOpener::StreamOpener(QIODevice &in, const QByteArray &key)
    : state_(std::make_unique<State>()), in_(in) {
    needSodium(key);
    QByteArray magic(kMagic.size(), Qt::Uninitialized);
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    if (!readExactly(in_, magic.data(), magic.size()) || magic != kMagic ||
        !readExactly(in_, reinterpret_cast<char *>(header), sizeof header) ||
        crypto_secretstream_xchacha20poly1305_init_pull(
            &state_->sodium, header, reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        throw damaged();
}

StreamOpener::~StreamOpener() {
    sodium_memzero(state_.get(), sizeof *state_);
}

std::optional<QByteArray> StreamOpener::next() {
    // The end is confirmed only here, so a caller can take the data as complete once nothing is
    // returned, not at the last piece.
    if (ended_) {
        char extra;
        if (readExactly(in_, &extra, 1))
            throw damaged(); // something after the end
        return std::nullopt;
    }
    char size[4];
    if (!readExactly(in_, size, 4))
        throw damaged(); // cut before its end
    const quint32 length = qFromBigEndian<quint32>(size);
    // Checked before memory is taken for the piece. The overhead is 17 bytes, so lengths run from
    // 17 to 65553, and the subtraction below cannot go under zero.
    if (length < crypto_secretstream_xchacha20poly1305_ABYTES ||
        length > kPiece + crypto_secretstream_xchacha20poly1305_ABYTES)
        throw damaged();
    QByteArray sealed(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(in_, sealed.data(), length))
        throw damaged();
    QByteArray plain(qsizetype(length - crypto_secretstream_xchacha20poly1305_ABYTES), Qt::Uninitialized);
    unsigned long long plainLength = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(
            &state_->sodium, reinterpret_cast<unsigned char *>(plain.data()), &plainLength, &tag,
            reinterpret_cast<const unsigned char *>(sealed.constData()), length, nullptr, 0) != 0)
        throw damaged();
    plain.truncate(qsizetype(plainLength));
    ended_ = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    return plain;
}

} // namespace qm
