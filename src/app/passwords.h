#pragma once

#include <QString>

namespace qm {

// The stored form of a password: an argon2id string with its own random salt.
// The caller trims the password first.
QString storePassword(const QString &password);

// True when the typed text matches the stored form. A stored value that is not
// a hash is a plain password from an older installation and is compared as text.
bool verifyPassword(const QString &stored, const QString &typed);

bool isHashedPassword(const QString &stored);

} // namespace qm
