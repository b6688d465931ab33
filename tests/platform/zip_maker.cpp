/*
 * Packs named byte strings into a zip archive through minizip and builds the XML parts of a small
 * one-sheet workbook. Both writing functions meet in writeZipWithLargeMember, which adds the
 * members in list order, then streams the large one if it has a name, and closes the archive. Each
 * entry goes through addMember, which opens and closes it around a callback. xlsxMembers writes
 * nothing; it returns the list that writeZip takes.
 */
#include "zip_maker.h"

#include <QFile>

#include <minizip/zip.h>

namespace qm::test {

namespace {

bool addMember(zipFile zip, const QString &name, const std::function<bool(zipFile)> &write) {
    zip_fileinfo info{};
    // The last argument asks for zip64, which has to be settled before writing: a streamed member
    // may pass 4 GiB and its size is not known here.
    if (zipOpenNewFileInZip64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 1, 1) != ZIP_OK)
        return false;
    const bool ok = write(zip);
    // The entry is closed first, even after a failed write; with ok in front it would stay open.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

bool addBytes(zipFile zip, const QString &name, const QByteArray &bytes) {
    return addMember(zip, name, [&](zipFile z) {
        return zipWriteInFileInZip(z, bytes.constData(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    });
}

} // namespace

bool writeZip(const QString &path, const ZipMembers &members) {
    // The empty name means no large member, so the empty fill is never called.
    return writeZipWithLargeMember(path, members, QString(), 0, {});
}

bool writeZipWithLargeMember(const QString &path, const ZipMembers &members, const QString &largeName,
                             qint64 size, const std::function<QByteArray(qint64)> &fill) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    // After a failure the remaining members are skipped, but the archive is still closed below.
    for (const auto &[name, bytes] : members)
        ok = ok && addBytes(zip, name, bytes);
    if (!largeName.isEmpty()) {
        ok =
            ok && addMember(zip, largeName, [&](zipFile z) {
                // fill gets the offset reached so far and has to end the last piece at size
                // itself, as pieces are written whole.
                for (qint64 done = 0; done < size;) {
                    const QByteArray piece = fill(done);
                    // An empty piece would never move the offset on, so it counts as a failure.
                    if (piece.isEmpty() || zipWriteInFileInZip(z, piece.constData(),
                                                               static_cast<unsigned>(piece.size())) != ZIP_OK)
                        return false;
                    done += piece.size();
                }
                return true;
            });
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

ZipMembers xlsxMembers(const QByteArray &sheetData, const QByteArray &sharedStrings,
                       const QString &sheetName) {
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    ZipMembers m;
    m << qMakePair(QStringLiteral("_rels/.rels"),
                   "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                       "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    m << qMakePair(QStringLiteral("xl/workbook.xml"),
                   "<?xml version=\"1.0\"?><workbook " + ns + " xmlns:r=\"" + rel +
                       "\"><sheets><sheet name=\"" + sheetName.toUtf8() +
                       "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    QByteArray rels = "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                      "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // The relationship and the member below depend on the same test, so the strings are either
    // both named and present or neither.
    if (!sharedStrings.isEmpty())
        rels += "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    m << qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"), rels + "</Relationships>");
    m << qMakePair(QStringLiteral("xl/worksheets/sheet1.xml"), "<?xml version=\"1.0\"?><worksheet " + ns +
                                                                   "><sheetData>" + sheetData +
                                                                   "</sheetData></worksheet>");
    if (!sharedStrings.isEmpty())
        m << qMakePair(QStringLiteral("xl/sharedStrings.xml"),
                       "<?xml version=\"1.0\"?><sst " + ns + ">" + sharedStrings + "</sst>");
    return m;
}

} // namespace qm::test
