#include "app/passwords.h"

#include <QScopeGuard>

#include <sodium.h>

#include <stdexcept>

namespace qm {

namespace {

constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

bool isHashedPassword(const QString &stored) {
    const QString kept = stored.trimmed();
    if (!kept.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)) ||
        kept.size() >= crypto_pwhash_STRBYTES)
        return false;
    ensureSodium();
    // Decodes every field; -1 means the text is no argon2id hash at all.
    const QByteArray text = kept.toLatin1();
    return crypto_pwhash_argon2id_str_needs_rehash(text.constData(), kOpsLimit, kMemLimit) != -1;
}

void wipePassword(QString &password) {
    if (!password.isDetached())
        return void(password.clear());
    sodium_memzero(password.data(), size_t(password.size()) * sizeof(QChar));
    password.clear();
}

QString storePassword(const QString &password) {
    ensureSodium();
    QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Two passes over 19 MiB: strong enough against guessing, light enough that
    // the login and the screen lock stay quick. The cost travels in the stored
    // text, so it can be raised later without breaking existing passwords.
    if (crypto_pwhash_str_alg(out, bytes.constData(), bytes.size(), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
        throw std::runtime_error("out of memory while hashing a password");
    }
    sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &stored, const QString &typed) {
    const QString kept = stored.trimmed();
    ensureSodium();
    QByteArray bytes = typed.toUtf8();
    const auto wipe = qScopeGuard([&bytes] { sodium_memzero(bytes.data(), size_t(bytes.size())); });
    if (!isHashedPassword(kept)) {
        // Digests of equal length compare in constant time, whatever the lengths typed.
        QByteArray plain = kept.toUtf8();
        unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
        crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char *>(plain.constData()),
                           size_t(plain.size()), nullptr, 0);
        crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char *>(bytes.constData()),
                           size_t(bytes.size()), nullptr, 0);
        sodium_memzero(plain.data(), size_t(plain.size()));
        return sodium_memcmp(a, b, sizeof a) == 0;
    }
    const QByteArray hash = kept.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), bytes.size()) == 0;
}

} // namespace qm
