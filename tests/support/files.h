#pragma once

#include <QByteArray>
#include <QString>

namespace qm::test {

// The whole file, or nothing when it cannot be read.
QByteArray fileBytes(const QString &path);
// Writes the file whole, replacing it; a test that cannot set up its files
// stops at once.
void writeBytes(const QString &path, const QByteArray &bytes);
// Flips bytes in the middle of the database file's second page, as a bad
// sector or a torn write does: the file still opens, its quick check fails.
void damageSecondPage(const QString &path);
// Whether the database at path opens with key and holds its users.
bool opensWith(const QString &path, const QString &key);

} // namespace qm::test
