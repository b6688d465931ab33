#include "app/passwords.h"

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
    return stored.trimmed().startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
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
    if (!isHashedPassword(kept))
        return typed == kept;
    ensureSodium();
    const QByteArray hash = kept.toLatin1();
    // The typed password's bytes do not outlive the check.
    QByteArray bytes = typed.toUtf8();
    const bool match = crypto_pwhash_str_verify(hash.constData(), bytes.constData(), bytes.size()) == 0;
    sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    return match;
}

} // namespace qm
