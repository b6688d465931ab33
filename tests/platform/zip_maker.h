#pragma once

// Hand-made .xlsx packages for tests that need exactly the bytes a damaged or
// hostile file would hold.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace qm::test {

using ZipMembers = QList<QPair<QString, QByteArray>>;

// Writes a zip archive; false on failure.
bool writeZip(const QString &path, const ZipMembers &members);

// Writes one member of `size` bytes produced piecewise by fill (for members
// too large to hold), with the other members around it.
bool writeZipWithLargeMember(const QString &path, const ZipMembers &members, const QString &largeName,
                             qint64 size, const std::function<QByteArray(qint64 offset)> &fill);

// The members of a one-sheet workbook named sheetName with the given sheet
// XML (the <sheetData> content) and optional shared strings (the <si> list).
ZipMembers xlsxMembers(const QByteArray &sheetData, const QByteArray &sharedStrings = {},
                       const QString &sheetName = QStringLiteral("Sheet1"));

} // namespace qm::test
