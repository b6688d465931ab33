#pragma once

#include <QString>

namespace qm {

// The page format every database file of ours is written in.
inline constexpr int kCipherPageSize = 4096;
// Rounds of the key derivation that turns a password into the cipher key, at
// every open of a connection.
inline constexpr int kCipherKdfIter = 64000;

// A key is either a password or a raw key. A raw key is written x'…' around
// 64 hex digits (the cipher key itself) or 96 (the key and the file's salt):
// the engine takes it as it stands, so a connection opens without the key
// derivation. Keys we generate are raw; any other text, 64 bare hex digits
// included, is a password. The engine draws the same line, so a file opens
// the same way here and in the sqlcipher shell.
bool isRawKey(const QString &key);
// The raw key of 32 bytes.
QString rawKeyOf(const unsigned char (&bytes)[32]);

} // namespace qm
