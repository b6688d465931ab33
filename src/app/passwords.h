#pragma once

#include <QString>

namespace qm {

// The stored form of a password: an argon2id string with its own random salt.
// The caller trims the password first.
QString storePassword(const QString &password);

// True when the typed text matches the stored form. A stored value that is not
// a hash is a plain password from an older installation and is compared as
// text, in time that does not tell how much of it matched.
bool verifyPassword(const QString &stored, const QString &typed);

// True only for a value that parses as a stored hash: a plain password that
// merely begins like one is still a plain password.
bool isHashedPassword(const QString &stored);

// Overwrites the characters of a typed password once it has been checked.
void wipePassword(QString &password);

} // namespace qm
