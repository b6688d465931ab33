// Feeds mutated workbooks to both readers, to run under AddressSanitizer:
// every file must read or be refused with a WorkbookError, never crash.
// .xls seeds get their bytes mutated, or mostly their workbook stream, put
// back into a compound file, so the damage reaches the records; .xlsx seeds
// get the XML of their members mutated and are zipped again, so the damage
// reaches the parser instead of stopping at the zip's checksums. Our own
// reader of .xls records also reads every .xls input here in this process,
// where the sanitizer sees it (the full reader runs it in a child).
//
//   fuzz_workbook OUTDIR RUNS SEED...
// Each input is written to OUTDIR/current.<ext> before it is read, so the one
// that crashed is left there.
#include "platform/workbook/biff_workbook.h"
#include "platform/workbook/compound_file.h"
#include "platform/workbook/workbook_reader.h"
#include "platform/xls_maker.h"
#include "platform/zip_maker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>

#include <cstdio>
#include <optional>
#include <random>

using namespace qm;

namespace {

// Damages seed workbooks at random and reads each result through HeadedSheet, counting how many
// were read and how many refused. main takes the seeds in turn; an .xlsx mostly goes through
// unzipAll, has one member changed by mutate and is zipped again, while other input is mutated as
// raw bytes. One random generator with a fixed start runs through the whole loop, so the same
// arguments and seed files give the same inputs in the same order.
test::ZipMembers unzipAll(const QString &path) {
    test::ZipMembers members;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    // A seed that does not open as a zip gives an empty list; main then skips the mutation and
    // writes a zip without members.
    if (!zip)
        return members;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // Sized from the zip's own entry and filled with zeros, so a short read leaves zeros at
        // the end.
        QByteArray data(static_cast<qsizetype>(info.uncompressed_size), '\0');
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
        unzCloseCurrentFile(zip);
        members << qMakePair(QString::fromUtf8(name), data);
    }
    unzClose(zip);
    return members;
}

// Pieces of sheet XML that changing single bytes would hardly ever form: tags left open or closed
// twice, a cell one row past the last row of a sheet, a string index of -1, numbers near the limit
// of a double, and two bytes that are not UTF-8.
const QByteArray kTokens[] = {"<",
                              ">",
                              "/>",
                              "\"",
                              "<row r=\"0\">",
                              "<c r=\"XFD1048577\" t=\"s\"><v>-1</v></c>",
                              "<v>99999999</v>",
                              "t=\"s\"",
                              "s=\"999\"",
                              "_x0000_",
                              "&#0;",
                              "<is><t>",
                              "</row>",
                              "r=\"A1\"",
                              "<si><rPh>",
                              "numFmtId=\"14\"",
                              "<v>1e308</v>",
                              "<v>-1e308</v>",
                              "\xff\xfe"};

// Record heads that cut texts and tables short or long: SST, CONTINUE,
// LABELSST, FORMULA and STRING with odd lengths.
const QByteArray kRecordTokens[] = {
    QByteArray("\xFC\x00\x08\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 12),
    QByteArray("\x3C\x00\x01\x00\x01", 5),
    QByteArray("\x3C\x00\x00\x00", 4),
    QByteArray("\xFD\x00\x0A\x00\x01\x00\x00\x00\x0F\x00\xFF\xFF\x00\x00", 14),
    QByteArray("\x06\x00\x0E\x00\x01\x00\x00\x00\x0F\x00\x00\x00\x00\x00\x00\x00\xFF\xFF", 18),
    QByteArray("\x07\x02\x03\x00\xFF\xFF\x01", 7),
    QByteArray("\xFF\xFF\x0D", 3),
    QByteArray("\x09\x08\x10\x00\x00\x06\x10\x00", 8),
    QByteArray("\x0A\x00\x00\x00", 4)};

void mutate(QByteArray &data, std::mt19937 &rng, bool records = false) {
    const int edits = 1 + static_cast<int>(rng() % 8);
    // Records keep their places half the time: bytes changed, none moved.
    const unsigned kinds = records && rng() % 2 ? 2 : 6;
    for (int e = 0; e < edits; ++e) {
        if (data.isEmpty()) {
            data = "x";
            continue;
        }
        const qsizetype at = static_cast<qsizetype>(rng() % data.size());
        switch (rng() % kinds) {
        case 0:
            data[at] = static_cast<char>(rng());
            break;
        case 1:
            data[at] = static_cast<char>(data[at] ^ (1 << (rng() % 8)));
            break;
        case 2:
            data.remove(at, static_cast<qsizetype>(rng() % 64));
            break;
        case 3:
            data.insert(at, records ? kRecordTokens[rng() % std::size(kRecordTokens)]
                                    : kTokens[rng() % std::size(kTokens)]);
            break;
        case 4:
            data.truncate(at);
            break;
        case 5: { // repeat a slice
            const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(rng() % 256), data.size() - at);
            data.insert(at, data.mid(at, n));
            break;
        }
        }
    }
}

long ownRead = 0, ownRefused = 0;

void readOwn(const QByteArray &file) {
    try {
        const BiffWorkbook book(file);
        for (int s = 0; s < book.sheets().size(); ++s) {
            book.readRows(s, kMaxSheetColumns, kMaxSheetRows,
                          [](qint64, const QStringList &) { return true; });
            book.textsWithNul(s);
        }
        ++ownRead;
    } catch (const BiffUnreadable &) {
        ++ownRefused;
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_workbook OUTDIR RUNS SEED...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const long runs = std::atol(argv[2]);
    std::mt19937 rng(20261213);
    long refused = 0, read = 0;
    for (long i = 0; i < runs; ++i) {
        const QString seed = QString::fromLocal8Bit(argv[3 + i % (argc - 3)]);
        const QString ext = QFileInfo(seed).suffix();
        const QString path = out + QStringLiteral("/current.") + ext;
        QFile::remove(path);
        if (ext == QLatin1String("xlsx") && rng() % 8) {
            test::ZipMembers members = unzipAll(seed);
            if (!members.isEmpty())
                mutate(members[rng() % members.size()].second, rng);
            test::writeZip(path, members);
        } else {
            QFile in(seed);
            in.open(QIODevice::ReadOnly);
            QByteArray data = in.readAll();
            std::optional<QByteArray> stream;
            try {
                if (rng() % 8)
                    stream = compoundFileStream(data, u"Workbook");
            } catch (const CompoundFileDamaged &) {
            }
            if (stream) {
                mutate(*stream, rng, true);
                data = test::xlsCompoundFile(*stream, rng() % 2);
            } else {
                mutate(data, rng);
            }
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(data);
            f.close();
            readOwn(data);
            // The child of the full reader costs a fork: one input in four.
            if (rng() % 4)
                continue;
        }
        try {
            HeadedSheet sheet = HeadedSheet::open(path);
            sheet.readRows([](const HeadedSheet::Row &) { return true; });
            ++read;
        } catch (const WorkbookError &) {
            ++refused;
        }
    }
    std::printf("%ld runs: %ld read, %ld refused; our .xls reader alone: %ld read, %ld refused; no crash\n",
                runs, read, refused, ownRead, ownRefused);
    return 0;
}
