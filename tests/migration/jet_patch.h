#pragma once

#include <QByteArray>
#include <QString>

// Byte-level changes to a copy of a Jet 4 file, to make the damaged and odd
// files a migration meets without needing a program that writes Jet files.
namespace qm::test {

inline constexpr int kJetPage = 4096;

// The offset of the 25-byte descriptor of a column in its table's definition
// page, found by the column's name; -1 when absent.
int jetColumnEntry(const QByteArray &file, const QString &column);

// Replaces every UTF-16 occurrence of from by to (same length) in pages of the
// given type (1 data, 2 table definition); gives how many were replaced.
int replaceJetName(QByteArray &file, const QString &from, const QString &to, char pageType);

} // namespace qm::test
