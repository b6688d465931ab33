/*
 * Finds and changes names in the raw bytes of a Jet 4 file held in memory. Both searches turn the
 * name into UTF-16 bytes first. The column lookup walks the definition pages one by one, while the
 * replacement scans the whole buffer and checks the page of each hit.
 */
#include "jet_patch.h"

#include <QtEndian>

namespace qm::test {

namespace {

QByteArray utf16(const QString &s) {
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

quint16 u16(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

int jetColumnEntry(const QByteArray &file, const QString &column) {
    const QByteArray name = utf16(column);
    for (qsizetype page = 0; page + kJetPage <= file.size(); page += kJetPage) {
        // Finding the name somewhere in the page is only a filter; the walk below compares whole
        // names, so a longer name containing this one does not match.
        if (file.at(page) != 2 || file.mid(page, kJetPage).indexOf(name) < 0)
            continue;
        // Jet 4 table definition: column count at 45, index count at 51, then
        // 12 bytes per index, 25 per column, then the names (length, UTF-16).
        const int columns = u16(file, page + 45);
        const int indexes = qFromLittleEndian<qint32>(file.constData() + page + 51);
        const qsizetype entries = page + 63 + qsizetype(indexes) * 12;
        qsizetype at = entries + qsizetype(columns) * 25;
        for (int c = 0; c < columns; ++c) {
            const int length = u16(file, at);
            if (file.mid(at + 2, length) == name)
                return int(entries + c * 25);
            at += 2 + length;
        }
    }
    return -1;
}

int replaceJetName(QByteArray &file, const QString &from, const QString &to, char pageType) {
    const QByteArray a = utf16(from), b = utf16(to);
    int count = 0;
    for (qsizetype at = file.indexOf(a); at >= 0; at = file.indexOf(a, at + 1)) {
        // The division rounds down to the start of the page, whose first byte is its type: 9000 /
        // 4096 * 4096 is 8192.
        if (file.at(at / kJetPage * kJetPage) == pageType) {
            file.replace(at, b.size(), b);
            ++count;
        }
    }
    return count;
}

} // namespace qm::test
