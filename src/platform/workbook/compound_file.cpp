/*
 * Pulls one named stream out of a compound file held in memory, by following chains of sector
 * numbers through allocation tables. The constructor checks the header, reads the allocation
 * table, then the directory, which is itself a chain and so needs that table first. A lookup scans
 * the directory's entries and takes the bytes from the file's sectors or, for a small stream, from
 * the mini stream, which is loaded at the first such request.
 */
#include "platform/workbook/compound_file.h"

#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr qsizetype kHeaderBytes = 512;
constexpr qsizetype kDirectoryEntryBytes = 128;
constexpr int kHeaderFatEntries = 109;
constexpr quint8 kStreamEntry = 2;
constexpr quint8 kRootEntry = 5;

[[noreturn]] void damaged() {
    throw CompoundFileDamaged();
}

// Keeps a reference to the caller's bytes, so the file must outlive the object; the streams it
// hands out are copies.
class CompoundFile {
  public:
    explicit CompoundFile(const QByteArray &file) : file_(file) {
        if (file_.size() < kHeaderBytes ||
            std::memcmp(file_.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            damaged();
        const char *h = file_.constData();
        version_ = qFromLittleEndian<quint16>(h + 26);
        const quint16 shift = qFromLittleEndian<quint16>(h + 30);
        const quint16 miniShift = qFromLittleEndian<quint16>(h + 32);
        // Sectors are 512 bytes (shift 9) or 4096 (shift 12); the mini shift must be 6, since
        // miniChainBytes works in fixed 64-byte pieces.
        if ((shift != 9 && shift != 12) || miniShift != 6)
            damaged();
        sectorBytes_ = qsizetype(1) << shift;
        miniCutoff_ = qFromLittleEndian<quint32>(h + 56);
        readFat(qFromLittleEndian<quint32>(h + 44), qFromLittleEndian<quint32>(h + 68),
                qFromLittleEndian<quint32>(h + 72));
        // No size is passed for the directory: -1 takes its chain up to the end marker.
        directory_ = chainBytes(qFromLittleEndian<quint32>(h + 48), -1);
        miniFatStart_ = qFromLittleEndian<quint32>(h + 60);
    }

    std::optional<QByteArray> stream(QStringView name) {
        for (qsizetype at = 0; at + kDirectoryEntryBytes <= directory_.size(); at += kDirectoryEntryBytes) {
            const char *entry = directory_.constData() + at;
            if (quint8(entry[66]) != kStreamEntry || entryName(entry).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint64 size = entrySize(entry);
            // Checked before the size is narrowed to qsizetype and used to reserve memory.
            if (size > quint64(file_.size()))
                damaged();
            // The cutoff itself belongs to the ordinary sectors: with 4096, a stream of 4095 bytes
            // comes from the mini stream, one of 4096 from the file's sectors.
            if (size < miniCutoff_)
                return miniChainBytes(qFromLittleEndian<quint32>(entry + 116), qsizetype(size));
            return chainBytes(qFromLittleEndian<quint32>(entry + 116), qsizetype(size));
        }
        return std::nullopt;
    }

  private:
    // The sectors of the allocation table are listed in the header, then in a
    // chain of sectors of their own; each must lie inside the file.
    void readFat(quint32 fatSectors, quint32 nextList, quint32 listSectors) {
        // The count comes from the file; holding it to the sectors that fit keeps the list and the
        // reserve below bounded.
        if (qsizetype(fatSectors) > file_.size() / sectorBytes_)
            damaged();
        std::vector<quint32> sectors;
        for (int i = 0; i < kHeaderFatEntries && sectors.size() < fatSectors; ++i)
            sectors.push_back(qFromLittleEndian<quint32>(file_.constData() + 76 + 4 * i));
        // The last number in a list sector names the next list sector: 512 / 4 - 1 leaves 127 for
        // the table's own.
        const qsizetype perList = sectorBytes_ / 4 - 1;
        for (quint32 n = 0; sectors.size() < fatSectors; ++n) {
            // n bounds the walk, so list sectors that point back to each other cannot keep it
            // going.
            if (n >= listSectors || n > quint32(file_.size() / sectorBytes_))
                damaged();
            const char *list = sector(nextList);
            for (qsizetype i = 0; i < perList && sectors.size() < fatSectors; ++i)
                sectors.push_back(qFromLittleEndian<quint32>(list + 4 * i));
            nextList = qFromLittleEndian<quint32>(list + 4 * perList);
        }
        fat_.reserve(sectors.size() * size_t(sectorBytes_ / 4));
        for (quint32 s : sectors) {
            const char *at = sector(s);
            for (qsizetype i = 0; i < sectorBytes_ / 4; ++i)
                fat_.push_back(qFromLittleEndian<quint32>(at + 4 * i));
        }
    }

    // Sector n starts after the header, which fills a sector of its own. The
    // file's last sector may be cut short: only the bytes present are read.
    const char *sector(quint32 n) const {
        // Asks for a whole sector, as readFat goes through it to its last number. With 512-byte
        // sectors, sector 0 starts at byte 512.
        const qsizetype at = (qsizetype(n) + 1) * sectorBytes_;
        if (n >= kEndOfChain - 3 || at + sectorBytes_ > file_.size())
            damaged();
        return file_.constData() + at;
    }

    // For chain data, where a short last sector is accepted: in a file of 1300 bytes with 512-byte
    // sectors, sector 1 starts at 1024 and gives 276 bytes.
    qsizetype sectorLength(quint32 n) const {
        const qsizetype at = (qsizetype(n) + 1) * sectorBytes_;
        if (n >= kEndOfChain - 3 || at >= file_.size())
            damaged();
        return std::min(sectorBytes_, file_.size() - at);
    }

    // The bytes of the chain from start through the allocation table: `size`
    // of them, or the whole chain when size is negative. A chain that comes
    // back to a sector goes round in a loop.
    QByteArray chainBytes(quint32 start, qsizetype size) const {
        QByteArray out;
        out.reserve(std::max<qsizetype>(size, 0));
        std::vector<bool> seen(fat_.size());
        for (quint32 s = start; s != kEndOfChain && (size < 0 || out.size() < size); s = fat_[s]) {
            if (s >= fat_.size() || seen[s])
                damaged();
            seen[s] = true;
            const qsizetype at = (qsizetype(s) + 1) * sectorBytes_;
            out.append(file_.constData() + at, sectorLength(s));
        }
        // A chain that ends before size bytes are gathered is damage; a surplus from the last
        // sector is cut off: 5000 bytes take ten 512-byte sectors, 5120 bytes.
        if (size >= 0) {
            if (out.size() < size)
                damaged();
            out.truncate(size);
        }
        return out;
    }

    // A small stream lies in 64-byte pieces of the mini stream, which is the
    // root entry's chain, listed by the mini allocation table.
    QByteArray miniChainBytes(quint32 start, qsizetype size) {
        if (!miniLoaded_) {
            miniLoaded_ = true;
            if (directory_.size() < kDirectoryEntryBytes || quint8(directory_[66]) != kRootEntry)
                damaged();
            const quint64 rootSize = entrySize(directory_.constData());
            if (rootSize > quint64(file_.size()))
                damaged();
            miniStream_ =
                chainBytes(qFromLittleEndian<quint32>(directory_.constData() + 116), qsizetype(rootSize));
            const QByteArray table = chainBytes(miniFatStart_, -1);
            for (qsizetype i = 0; i + 4 <= table.size(); i += 4)
                miniFat_.push_back(qFromLittleEndian<quint32>(table.constData() + i));
        }
        QByteArray out;
        std::vector<bool> seen(miniFat_.size());
        // An end marker met too early fails the range check, as it is no index into the table. A
        // size of 100 takes two pieces, 128 bytes, cut back to 100 below.
        for (quint32 s = start; out.size() < size; s = miniFat_[s]) {
            if (s >= miniFat_.size() || seen[s])
                damaged();
            seen[s] = true;
            const qsizetype at = qsizetype(s) * 64;
            if (at + 64 > miniStream_.size())
                damaged();
            out.append(miniStream_.constData() + at, 64);
        }
        out.truncate(size);
        return out;
    }

    // Version 3 files may leave garbage in the size's high half.
    quint64 entrySize(const char *entry) const {
        const quint64 low = qFromLittleEndian<quint32>(entry + 120);
        return version_ >= 4 ? low | quint64(qFromLittleEndian<quint32>(entry + 124)) << 32 : low;
    }

    static QString entryName(const char *entry) {
        // The length counts bytes and includes the closing NUL: "Workbook" has 18, so the loop
        // takes 18 / 2 - 1 = 8 characters. A length outside 2 to 64 gives an empty name.
        const quint16 bytes = qFromLittleEndian<quint16>(entry + 64);
        if (bytes < 2 || bytes > 64)
            return QString();
        QString name;
        for (int i = 0; i + 1 < bytes / 2; ++i)
            name += QChar(qFromLittleEndian<quint16>(entry + 2 * i));
        return name;
    }

    const QByteArray &file_;
    quint16 version_ = 3;
    qsizetype sectorBytes_ = 512;
    quint32 miniCutoff_ = 4096;
    quint32 miniFatStart_ = kEndOfChain;
    std::vector<quint32> fat_;
    QByteArray directory_;
    bool miniLoaded_ = false;
    QByteArray miniStream_;
    std::vector<quint32> miniFat_;
};

} // namespace

std::optional<QByteArray> compoundFileStream(const QByteArray &file, QStringView name) {
    return CompoundFile(file).stream(name);
}

} // namespace qm
