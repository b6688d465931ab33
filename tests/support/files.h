#pragma once

#include <QByteArray>
#include <QString>

namespace qm::test {

// The whole file, or nothing when it cannot be read.
QByteArray fileBytes(const QString &path);
// Writes the file whole, replacing it; a test that cannot set up its files
// stops at once.
void writeBytes(const QString &path, const QByteArray &bytes);
// Whether the database at path opens with key and holds its users.
bool opensWith(const QString &path, const QString &key);

} // namespace qm::test
